/*
 * Receives notes without a display. It parses the options, sets up a CListenSocket, and stores
 * each arriving note before the sender is told it was delivered, reporting every note or failure
 * as one line. A termination signal ends the event loop. Exit code 2 means bad arguments, 1 means
 * the folder could not be made or listening failed, and otherwise the loop's code is returned.
 */
#include "app/HeadlessReceiver.h"

#include "app/CliOutput.h"

#include "contacts/CListaContatos.h"
#include "net/CListenSocket.h"
#include "notes/NoteCodec.h"
#include "notes/NoteStore.h"
#include "platform/AtomicFile.h"
#include "platform/TerminationSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

using namespace Qt::StringLiterals;

using Cli::say;

int cliHeadless(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption port(u"port"_s, u"Porta em que escutar."_s, u"P"_s);
    const QCommandLineOption bind(u"bind"_s, u"Endereço IPv4 em que escutar."_s, u"ADDRESS"_s);
    const QCommandLineOption notesDir(u"notes-dir"_s, u"Pasta das notas."_s, u"DIR"_s);
    parser.addOptions({port, bind, notesDir});
    // QCommandLineParser takes the first element as the program name and skips it, so one is put
    // in front.
    if (!parser.parse(QStringList{u"quillpost --headless"_s} + arguments)) {
        say(stderr, parser.errorText());
        return 2;
    }
    if (!parser.positionalArguments().isEmpty()) {
        say(stderr, u"Argumento inesperado: %1"_s.arg(parser.positionalArguments().first()));
        return 2;
    }

    // Port and address are set only when given; otherwise the listener keeps its own.
    CListenSocket listener;
    if (parser.isSet(port)) {
        const Result<quint16> p = Cli::parsePort(parser.value(port));
        if (!p) {
            say(stderr, p.error());
            return 2;
        }
        listener.setPort(p.value());
    }
    if (parser.isSet(bind)) {
        const Result<QHostAddress> address = Cli::parseIpv4(parser.value(bind));
        if (!address) {
            say(stderr, address.error());
            return 2;
        }
        listener.setListenAddress(address.value());
    }
    // mkpath succeeds on a folder that already exists, so only a failed creation stops here.
    if (parser.isSet(notesDir) && !QDir().mkpath(parser.value(notesDir))) {
        say(stderr, u"Não foi possível criar a pasta %1"_s.arg(parser.value(notesDir)));
        return 1;
    }
    const NoteStore store(parser.value(notesDir));
    // What an earlier run killed half-way through a write left behind.
    store.removeLeftovers();
    // Leftovers are cleared in the contacts file's folder too.
    platform::removeLeftoverFiles(QFileInfo(CListaContatos().GetPath()).absolutePath());

    platform::TerminationSignals termination;
    // Exiting with 0 lets exec() return, so "Encerrado." is still printed.
    QObject::connect(&termination, &platform::TerminationSignals::terminationRequested,
                     QCoreApplication::instance(), [] { QCoreApplication::exit(0); });

    // The sender hears of delivery only once the note is on disk.
    listener.setStoreConfirmation(true);
    // The lambda captures store and listener by reference; both outlive the event loop that calls
    // it.
    QObject::connect(&listener, &CListenSocket::noteReceived, &listener,
                     [&store, &listener](const NoteRecord& note, const Ipv4Bytes& peer,
                                         const QString& peerName, quint64 delivery) {
                         // Stored at once: nothing received is held only in memory.
                         const Result<QString> path = store.SaveNote(note);
                         // The delivery number ties this answer to the note just received, and a
                         // failed write is confirmed as not stored.
                         listener.confirmStored(delivery, path.ok());
                         if (!path) {
                             say(stderr, Cli::printable(u"Erro: nota de %1 não gravada: %2"_s.arg(
                                             ipv4ToString(peer), path.error())));
                             return;
                         }
                         // Title and name come from the peer: escaped, they cannot forge a line.
                         say(stdout,
                             u"%1  de %2 (%3)  \"%4\"  %5 bytes, %6 anexo(s)"_s
                                 .arg(QFileInfo(*path).fileName(), ipv4ToString(peer),
                                      peerName.isEmpty() ? u"sem nome"_s : Cli::printable(peerName),
                                      Cli::printable(note.titleText()))
                                 .arg(NoteCodec::encodedSize(note))
                                 .arg(note.attachments.size()));
                     });
    QObject::connect(&listener, &CListenSocket::requestFailed, &listener,
                     [](const QString& caption, const QString& message) {
                         say(stderr, Cli::printable(u"%1: %2"_s.arg(caption, message)));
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
    // Blocks until a termination signal calls exit.
    const int code = QCoreApplication::exec();
    say(stdout, u"Encerrado."_s);
    return code;
}
