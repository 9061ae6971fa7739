#include "app/HeadlessReceiver.h"

#include "net/CListenSocket.h"
#include "notes/NoteCodec.h"
#include "notes/NoteStore.h"
#include "platform/TerminationSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

// Line-buffered, so that a script or a log sees each arrival when it happens.
void say(FILE* to, const QString& line)
{
    QTextStream out(to);
    out << line << '\n';
    out.flush();
}

} // namespace

int cliHeadless(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption port(u"port"_s, u"Porta em que escutar."_s, u"P"_s);
    const QCommandLineOption bind(u"bind"_s, u"Endereço IPv4 em que escutar."_s, u"ADDRESS"_s);
    const QCommandLineOption notesDir(u"notes-dir"_s, u"Pasta das notas."_s, u"DIR"_s);
    parser.addOptions({port, bind, notesDir});
    if (!parser.parse(QStringList{u"quillpost --headless"_s} + arguments)) {
        say(stderr, parser.errorText());
        return 2;
    }
    if (!parser.positionalArguments().isEmpty()) {
        say(stderr, u"Argumento inesperado: %1"_s.arg(parser.positionalArguments().first()));
        return 2;
    }

    CListenSocket listener;
    if (parser.isSet(port)) {
        bool ok = false;
        const uint p = parser.value(port).toUInt(&ok);
        if (!ok || p == 0 || p > 65535) {
            say(stderr, u"Porta inválida: %1"_s.arg(parser.value(port)));
            return 2;
        }
        listener.setPort(quint16(p));
    }
    if (parser.isSet(bind)) {
        const QHostAddress address(parser.value(bind));
        if (address.protocol() != QAbstractSocket::IPv4Protocol) {
            say(stderr, u"Endereço IPv4 inválido: %1"_s.arg(parser.value(bind)));
            return 2;
        }
        listener.setListenAddress(address);
    }
    if (parser.isSet(notesDir) && !QDir().mkpath(parser.value(notesDir))) {
        say(stderr, u"Não foi possível criar a pasta %1"_s.arg(parser.value(notesDir)));
        return 1;
    }
    const NoteStore store(parser.value(notesDir));

    platform::TerminationSignals termination;
    QObject::connect(&termination, &platform::TerminationSignals::terminationRequested,
                     QCoreApplication::instance(), [] { QCoreApplication::exit(0); });

    QObject::connect(
        &listener, &CListenSocket::noteReceived, &listener,
        [&store](const NoteRecord& note, const Ipv4Bytes& peer, const QString& peerName) {
            // Stored at once: nothing received is held only in memory.
            const Result<QString> path = store.SaveNote(note);
            if (!path) {
                say(stderr,
                    u"Erro: nota de %1 não gravada: %2"_s.arg(ipv4ToString(peer), path.error()));
                return;
            }
            say(stdout, u"%1  de %2 (%3)  \"%4\"  %5 bytes, %6 anexo(s)"_s
                            .arg(QFileInfo(*path).fileName(), ipv4ToString(peer),
                                 peerName.isEmpty() ? u"sem nome"_s : peerName, note.titleText())
                            .arg(NoteCodec::encodedSize(note))
                            .arg(note.attachments.size()));
        });
    QObject::connect(&listener, &CListenSocket::requestFailed, &listener,
                     [](const QString& caption, const QString& message) {
                         say(stderr, u"%1: %2"_s.arg(caption, message));
                     });

    const Status listening = listener.Listen();
    if (!listening) {
        // The texts are the start-up errors a desktop user would see in a box captioned "Erro".
        say(stderr, listening.error());
        return 1;
    }
    say(stdout, u"Recebendo notas em %1:%2; gravando em %3"_s.arg(
                    listener.address().toString(), QString::number(listener.port()),
                    QDir::toNativeSeparators(store.GetNotesFolder())));
    const int code = QCoreApplication::exec();
    say(stdout, u"Encerrado."_s);
    return code;
}
