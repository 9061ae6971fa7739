// The outbox: how soon a queued note goes once its recipient is seen, how fast a full outbox
// drains to a recipient that comes back, and what a look at a large outbox costs (the deliverer
// reads the folder at every back-off step). On loopback, in one process.

#include "net/CListenSocket.h"
#include "notes/NoteStore.h"
#include "outbox/Outbox.h"
#include "outbox/OutboxDelivery.h"

#include "../tests/TestSupport.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const QHostAddress kRecipient{u"127.0.0.6"_s};

NoteRecord noteOf(qsizetype attachmentBytes)
{
    NoteRecord note = NoteRecord::newNote();
    note.setTitleText(u"bench"_s);
    note.body = QByteArrayLiteral("{\\rtf1\\ansi fila}");
    if (attachmentBytes > 0)
        note.attachments.append(
            CMemoryStream::fromBytes(QByteArray(attachmentBytes, 'x'), u"anexo.bin"_s));
    return note;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const TempEnvironment dir;
    const Outbox outbox(dir.filePath(u"Outbox"_s));
    const NoteStore notes(dir.filePath(u"Notes"_s));

    quint16 port = 0;
    {
        QTcpServer probe;
        if (!probe.listen(kRecipient, 0))
            return 1;
        port = probe.serverPort();
    }
    CListenSocket receiver;
    receiver.setListenAddress(kRecipient);
    receiver.setPort(port);
    int received = 0;
    QObject::connect(&receiver, &CListenSocket::noteReceived, &receiver,
                     [&received] { ++received; });
    if (!receiver.Listen().ok())
        return 1;

    OutboxDelivery delivery(outbox, notes);
    int delivered = 0;
    QObject::connect(&delivery, &OutboxDelivery::delivered, &delivery,
                     [&delivered] { ++delivered; });

    // 1. One small note, from "seen" to delivered, 20 times.
    QList<double> latencies;
    for (int i = 0; i < 20; ++i) {
        if (!outbox.queue(noteOf(0), kRecipient.toString(), port, QString(), 1, u"x"_s).ok())
            return 1;
        const int before = delivered;
        QElapsedTimer clock;
        clock.start();
        delivery.recipientSeen(kRecipient, port);
        if (!bench::waitFor([&] { return delivered > before; }, 10000))
            return 1;
        latencies.append(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("outbox: seen -> delivered, small note: median %.1f ms, max %.1f ms (20 runs)\n",
                latencies.at(latencies.size() / 2), latencies.last());

    // 2. A full outbox drains once the recipient is seen.
    constexpr int kNotes = 50;
    constexpr qsizetype kAttachment = 1 << 20;
    for (int i = 0; i < kNotes; ++i) {
        if (!outbox.queue(noteOf(kAttachment), kRecipient.toString(), port, QString(), 1, u"x"_s)
                 .ok())
            return 1;
    }
    const int before = delivered;
    QElapsedTimer clock;
    clock.start();
    delivery.recipientSeen(kRecipient, port);
    if (!bench::waitFor([&] { return delivered - before == kNotes; }, 120000))
        return 1;
    const qint64 ns = clock.nsecsElapsed();
    std::printf("outbox: %d queued notes of 1 MiB drained in %.2f s (%.1f MiB/s, %.1f ms each)\n",
                kNotes, double(ns) / 1e9, bench::mbPerSecond(qint64(kNotes) * kAttachment, ns),
                double(ns) / 1e6 / kNotes);

    // 3. Listing an outbox of 1000 entries (what each back-off step reads).
    for (int i = 0; i < 1000; ++i) {
        if (!outbox.queue(noteOf(0), u"10.0.0.7"_s, port, QString(), 1, u"x"_s).ok())
            return 1;
    }
    clock.restart();
    constexpr int kLists = 10;
    qsizetype listed = 0;
    for (int i = 0; i < kLists; ++i)
        listed += outbox.entries().size();
    std::printf("outbox: listing %lld entries: %.1f ms\n", (long long)(listed / kLists),
                double(clock.nsecsElapsed()) / 1e6 / kLists);
    return received == delivered ? 0 : 1;
}
