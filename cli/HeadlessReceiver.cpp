#include "cli/HeadlessReceiver.h"

#include "cli/CliArguments.h"
#include "cli/CliOutput.h"

#include "contacts/CListaContatos.h"
#include "net/CListenSocket.h"
#include "net/NoteReceiver.h"
#include "net/PeerDiscovery.h"
#include "notes/NoteStore.h"
#include "notes/StorageWorker.h"
#include "outbox/OutboxDelivery.h"
#include "platform/AtomicFile.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(HeadlessReceiver)
};

} // namespace

using Cli::say;

namespace {

int usageError(const QString& message)
{
    say(stderr, message);
    say(stderr,
        Text::tr("Uso: quillpost --headless [--bind ENDERECO] [--port PORTA] [--notes-dir PASTA]"));
    return 2;
}

} // namespace

int cliHeadless(const QStringList& arguments)
{
    const Result<Cli::Arguments> parsed =
        Cli::Arguments::parse(arguments, {u"port"_s, u"bind"_s, u"notes-dir"_s});
    if (!parsed)
        return usageError(parsed.error());
    if (!parsed->words().isEmpty()) {
        return usageError(
            Text::tr("Argumento inesperado: %1").arg(Cli::printable(parsed->words().first())));
    }
    const QString notesDir = parsed->value(u"notes-dir"_s);

    // Notes are stored, and contacts merged, on a thread of their own: a flush to the disk
    // holds up no connection. Made first, it is gone last, after the receiver's last contacts.
    const NoteStore store(notesDir);
    StorageWorker storage(store);
    NoteReceiver receiver(storage);
    CListenSocket& listener = *receiver.listener();
    if (parsed->isSet(u"port"_s)) {
        const Result<quint16> p = Cli::parsePort(parsed->value(u"port"_s));
        if (!p)
            return usageError(p.error());
        listener.setPort(p.value());
    }
    if (parsed->isSet(u"bind"_s)) {
        const Result<QHostAddress> address = Cli::parseIpv4(parsed->value(u"bind"_s));
        if (!address)
            return usageError(address.error());
        listener.setListenAddress(address.value());
    }
    // The port first: a start that fails on it, or on its settings, leaves no folder and no
    // setting behind.
    const Status listening = receiver.listen();
    if (!listening) {
        // The texts are the start-up errors a desktop user would see in a box captioned "Erro".
        say(stderr, listening.error());
        return 1;
    }
    if (!notesDir.isEmpty() && !QDir().mkpath(notesDir)) {
        say(stderr, Text::tr("Não foi possível criar a pasta %1").arg(Cli::printable(notesDir)));
        return 1;
    }
    // What an earlier run killed half-way through a write left behind.
    store.removeLeftovers();
    platform::removeLeftoverFiles(QFileInfo(CListaContatos().GetPath()).absolutePath());

    platform::TerminationSignals termination;
    QObject::connect(&termination, &platform::TerminationSignals::terminationRequested,
                     QCoreApplication::instance(), [] { QCoreApplication::exit(0); });

    // Notes are written to the notes folder as they arrive and named there once whole; the
    // sender hears of delivery only once the note is on disk.
    receiver.setNotesFolder(store.GetNotesFolder());
    QObject::connect(&storage, &StorageWorker::outcomesReady, &receiver,
                     &NoteReceiver::takeOutcomes);
    QObject::connect(&receiver, &NoteReceiver::noteNotStored, &receiver,
                     [](const NoteReceiver::Arrival& arrival, const QString& error) {
                         say(stderr, Cli::printable(Text::tr("Erro: nota de %1 não gravada: %2")
                                                        .arg(ipv4ToString(arrival.peer), error)));
                     });
    QObject::connect(&receiver, &NoteReceiver::noteStored, &receiver,
                     [](const NoteReceiver::Arrival& arrival, const QString& path) {
                         // Title and name come from the peer: escaped, they cannot forge a line.
                         say(stdout,
                             Text::tr("%1  de %2 (%3)  \"%4\"  %5 bytes, %6 anexo(s)")
                                 .arg(QFileInfo(path).fileName(), ipv4ToString(arrival.peer),
                                      arrival.peerName.isEmpty() ? Text::tr("sem nome")
                                                                 : Cli::printable(arrival.peerName),
                                      Cli::printable(arrival.title), QString::number(arrival.size),
                                      QString::number(arrival.attachments)));
                     });
    QObject::connect(&receiver, &NoteReceiver::requestFailed, &receiver,
                     [](const QString& caption, const QString& message) {
                         say(stderr, Cli::printable(u"%1: %2"_s.arg(caption, message)));
                     });

    // Queued sends go out from here too, on their back-off or as soon as their recipient
    // shows up.
    OutboxDelivery outbox(Outbox(), store);
    QObject::connect(&listener, &CListenSocket::peerConnected, &outbox,
                     &OutboxDelivery::peerConnected);
    QObject::connect(
        &outbox, &OutboxDelivery::delivered, &outbox, [](const OutboxEntry& e, const QString&) {
            say(stderr, Cli::printable(Text::tr("Nota da fila entregue a %1: \"%2\" (%3)")
                                           .arg(e.recipientText(), e.title, e.id)));
        });
    QObject::connect(
        &outbox, &OutboxDelivery::givenUp, &outbox,
        [](const OutboxEntry& e, const NoteRecord&, const QString& path) {
            say(stderr,
                Cli::printable(
                    Text::tr("Nota da fila não entregue a %1 em %2 dias: \"%3\" guardada em %4")
                        .arg(e.recipientText(), QString::number(Outbox::validityDays()), e.title,
                             QDir::toNativeSeparators(path))));
        });
    QObject::connect(&outbox, &OutboxDelivery::failed, &outbox,
                     [](const QString& message) { say(stderr, Cli::printable(message)); });

    say(stdout, Text::tr("Recebendo notas em %1:%2; gravando em %3")
                    .arg(listener.address().toString(), QString::number(listener.port()),
                         QDir::toNativeSeparators(store.GetNotesFolder())));
    // Other Quillposts find this receiver on the network while it listens.
    const std::unique_ptr<PeerDiscovery> discovery = PeerDiscovery::create();
    discovery->reportProblemsOnStandardError();
    // A computer that comes back gets what waits for it in the outbox at once.
    QObject::connect(discovery.get(), &PeerDiscovery::peerSeen, &outbox,
                     &OutboxDelivery::recipientSeen);
    outbox.start();
    discovery->publish(listener.port(), listener.address());
    discovery->startBrowsing();
    const int code = QCoreApplication::exec();
    discovery->withdraw();
    // The notes still being stored are told, and their senders hear, before the end.
    receiver.finishStoring();
    say(stdout, Text::tr("Encerrado."));
    return code;
}
