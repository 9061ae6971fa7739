// The outbox and its delivery, on loopback: entries kept on the disk, the back-off, giving up,
// and deliveries started by a recipient seen on the network or connecting to us.

#include "net/CListenSocket.h"
#include "notes/NoteCodec.h"
#include "notes/NoteStore.h"
#include "outbox/Outbox.h"
#include "outbox/OutboxDelivery.h"

#include "net/TransferFixture.h"

#include <QLockFile>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTcpServer>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

class TestOutbox : public QObject
{
    Q_OBJECT

private:
    const QHostAddress kRecipient{u"127.0.0.6"_s};
    std::unique_ptr<IsolatedEnvironment> m_env;

    QString outboxFolder() const { return m_env->path() + u"/Outbox/"_s; }
    QString notesFolder() const { return m_env->path() + u"/Notes/"_s; }

    static NoteRecord noteWithAttachments()
    {
        // One attachment small enough to be read in, one left in its file when loaded.
        return makeNote(u"Reunião às 10h"_s,
                        {{u"small.txt"_s, randomBytes(1000, 1)},
                         {u"large.bin"_s, randomBytes(NoteStore::kAttachmentInMemory + 17, 2)}});
    }

    // A port on which nobody listens.
    quint16 freePort() const
    {
        QTcpServer probe;
        return probe.listen(kRecipient, 0) ? probe.serverPort() : 0;
    }

    // A receiver on the recipient's address; every note it gets is appended to received, as
    // bytes with a sender address of our own.
    std::unique_ptr<CListenSocket> receiver(quint16 port, QList<QByteArray>& received)
    {
        auto r = std::make_unique<CListenSocket>();
        r->setListenAddress(kRecipient);
        r->setPort(port);
        r->setHostName(u"RECIPIENT"_s);
        const Status listening = r->Listen();
        if (!listening) {
            qWarning("%s", qPrintable(listening.error()));
            return nullptr;
        }
        connect(r.get(), &CListenSocket::noteReceived, r.get(),
                [&received](const NoteRecord& note) { received.append(encoded(note)); });
        return r;
    }

    std::unique_ptr<OutboxDelivery> deliverer()
    {
        auto d = std::make_unique<OutboxDelivery>(Outbox(outboxFolder()), NoteStore(notesFolder()));
        d->setTimeouts(1000, 1000, 2000);
        return d;
    }

    // Queued after a failed attempt just now: not due before its back-off.
    OutboxEntry queueWaiting(quint16 port)
    {
        const Result<OutboxEntry> e = Outbox(outboxFolder())
                                          .queue(noteWithAttachments(), kRecipient.toString(), port,
                                                 u"RECIPIENT"_s, 1, u"desligado"_s);
        if (!e)
            qWarning("%s", qPrintable(e.error()));
        return e ? e.value() : OutboxEntry{};
    }

    static QByteArray encoded(const NoteRecord& note)
    {
        return NoteCodec::encode(note, Ipv4Bytes{1, 2, 3, 4});
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<IsolatedEnvironment>();
        qunsetenv("QUILLPOST_OUTBOX_RETRY_MS");
    }
    void cleanup() { m_env.reset(); }

    void queueListLoadCancel()
    {
        const Outbox outbox(outboxFolder());
        const NoteRecord note = noteWithAttachments();
        const QDateTime when =
            QDateTime::fromString(u"2026-03-01T10:00:00.000Z"_s, Qt::ISODateWithMs);
        const Result<OutboxEntry> queued =
            outbox.queue(note, u"10.0.0.7"_s, 4000, u"PC7"_s, 1, u"recusada"_s, when);
        QVERIFY2(queued.ok(), qPrintable(queued.error()));
        QCOMPARE(queued->id.size(), 8);

        // Another reader, as another program would see it.
        const QList<OutboxEntry> listed = Outbox(outboxFolder()).entries();
        QCOMPARE(listed.size(), 1);
        const OutboxEntry& e = listed.first();
        QCOMPARE(e.id, queued->id);
        QCOMPARE(e.address, u"10.0.0.7"_s);
        QCOMPARE(e.port, quint16(4000));
        QCOMPARE(e.name, u"PC7"_s);
        QCOMPARE(e.title, u"Reunião às 10h"_s);
        QCOMPARE(e.attempts, 1);
        QCOMPARE(e.queuedAt, when);
        QCOMPARE(e.lastAttempt, when);
        QCOMPARE(e.lastReason, u"recusada"_s);
        QCOMPARE(e.recipientText(), u"PC7 (10.0.0.7:4000)"_s);

        // The note as queued, byte for byte, in the notes folder's own format. The loaded note
        // reads its large attachment from the file; it goes before the entry is removed, as
        // Windows before version 1903 (and Wine) keeps a removed file's name while it is open.
        {
            const Result<NoteRecord> loaded = outbox.loadNote(e.id);
            QVERIFY2(loaded.ok(), qPrintable(loaded.error()));
            QCOMPARE(encoded(loaded.value()), encoded(note));
        }
        QCOMPARE(readFile(outbox.notePath(e.id)), NoteCodec::encode(note));

        // A second entry lists after the first; cancelling one leaves the other.
        const Result<OutboxEntry> second =
            outbox.queue(note, u"10.0.0.8"_s, 4000, QString(), 0, QString(), when.addSecs(1));
        QVERIFY(second.ok());
        QCOMPARE(outbox.entries().size(), 2);
        QCOMPARE(outbox.entries().last().id, second->id);
        QVERIFY(outbox.remove(e.id).ok());
        QCOMPARE(outbox.entries().size(), 1);
        QCOMPARE(outbox.entries().first().id, second->id);
        QVERIFY(!QFileInfo::exists(outbox.notePath(e.id)));
        QVERIFY(!outbox.entry(e.id).ok());
        QVERIFY(!outbox.remove(e.id).ok());
        QVERIFY(!outbox.remove(u"../../etc"_s).ok());
    }

    // Another program lists the outbox (another sender, `quillpost outbox`) while this one
    // removes a delivered entry: the removal must not fail, or the note is delivered again.
    // On Windows a reader that does not share the file's deletion makes the removal fail.
    void removedWhileAnotherProgramReads()
    {
        const Outbox outbox(outboxFolder());
        std::atomic<bool> stop{false};
        std::atomic<int> listings{0};
        std::thread reader([&] {
            const Outbox other(outboxFolder());
            while (!stop) {
                (void)other.entries();
                ++listings;
            }
        });
        QStringList failures;
        for (int i = 0; i < 100 && failures.isEmpty(); ++i) {
            const Result<OutboxEntry> e =
                outbox.queue(makeNote(u"n%1"_s.arg(i), {}), kRecipient.toString(), 4000, QString(),
                             0, QString());
            if (!e) {
                failures << e.error();
                break;
            }
            if (const Status removed = outbox.remove(e->id); !removed)
                failures << removed.error();
            else if (outbox.entry(e->id))
                failures << u"%1 still an entry after its removal"_s.arg(e->id);
        }
        stop = true;
        reader.join();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
        QVERIFY(listings > 0);
        QVERIFY(outbox.entries().isEmpty());
    }

    // A holder that does not share deletion (on Windows) and lets go soon: the removal waits
    // for it instead of leaving the entry to be delivered again.
    void removedOnceAHolderLetsGo()
    {
        const Outbox outbox(outboxFolder());
        const Result<OutboxEntry> e = outbox.queue(makeNote(u"n"_s, {}), kRecipient.toString(),
                                                   4000, QString(), 0, QString());
        QVERIFY2(e.ok(), qPrintable(e.error()));
        auto holder = std::make_unique<QFile>(outbox.recordPath(e->id));
        QVERIFY(holder->open(QIODevice::ReadOnly));
        std::thread letGo([&holder] {
            QThread::msleep(200);
            holder->close();
        });
        const Status removed = outbox.remove(e->id);
        letGo.join();
        QVERIFY2(removed.ok(), qPrintable(removed.error()));
        QVERIFY(!QFileInfo::exists(outbox.recordPath(e->id)));
        QVERIFY(outbox.entries().isEmpty());
    }

    // What a writer killed at any point can leave: never an entry that is listed, and the next
    // start clears it.
    void killedWriterLeavesNoEntry_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("leftovers");
        QTest::newRow("temporary file of the note") << QStringList{u".quillpost-abc123"_s} << 1;
        QTest::newRow("note without its record") << QStringList{u"0badc0de.note"_s} << 1;
        QTest::newRow("note and temporary record")
            << QStringList{u"0badc0de.note"_s, u".quillpost-xyz789"_s} << 2;
        QTest::newRow("record without its note") << QStringList{u"0badc0de.fila"_s} << 0;
        QTest::newRow("half a record") << QStringList{u"0badc0de.note"_s, u"0badc0de.fila"_s} << 0;
    }
    void killedWriterLeavesNoEntry()
    {
        QFETCH(QStringList, files);
        QFETCH(int, leftovers);
        QVERIFY(QDir().mkpath(outboxFolder()));
        for (const QString& name : files) {
            QByteArray bytes = NoteCodec::encode(noteWithAttachments());
            if (name.endsWith(u".fila"_s))
                bytes = QByteArrayLiteral("{\"versao\": 1, \"endereco\": \"10.0");
            QVERIFY(writeFile(outboxFolder() + name, bytes));
        }
        const Outbox outbox(outboxFolder());
        QVERIFY(outbox.entries().isEmpty());
        QCOMPARE(outbox.removeLeftovers(), leftovers);
        QVERIFY(outbox.entries().isEmpty());
    }

    // An entry being written (its lock held) is not a leftover.
    void liveWriterIsSpared()
    {
        const Outbox outbox(outboxFolder());
        QVERIFY(QDir().mkpath(outboxFolder()));
        QVERIFY(writeFile(outbox.notePath(u"0badc0de"_s), NoteCodec::encode(makeNote(u"x"_s, {}))));
        {
            const std::unique_ptr<QLockFile> held = outbox.lock(u"0badc0de"_s);
            QVERIFY(held);
            QVERIFY(!outbox.lock(u"0badc0de"_s)); // held here, not stale
            QCOMPARE(outbox.removeLeftovers(), 0);
        }
        QCOMPARE(outbox.removeLeftovers(), 1);
    }

    // A lock whose program died is taken over.
    void staleLockIsTakenOver()
    {
#ifndef Q_OS_UNIX
        QSKIP("the lock file's contents and a dead process id are those of Unix here");
#endif
        QProcess gone;
        gone.start(u"sleep"_s, {u"30"_s});
        QVERIFY(gone.waitForStarted(5000));
        const qint64 deadPid = gone.processId();
        stopProcess(gone);
        const Outbox outbox(outboxFolder());
        QVERIFY(QDir().mkpath(outboxFolder()));
        QVERIFY(writeFile(outboxFolder() + u"0badc0de.lock"_s,
                          QByteArray::number(deadPid) + "\ntrue\n" +
                              QSysInfo::machineHostName().toUtf8() + '\n'));
        QVERIFY(outbox.lock(u"0badc0de"_s));
    }

    void backoff_data()
    {
        QTest::addColumn<int>("attempts");
        QTest::addColumn<qint64>("delayMs");
        QTest::newRow("never tried") << 0 << qint64(0);
        QTest::newRow("1") << 1 << qint64(30'000);
        QTest::newRow("2") << 2 << qint64(60'000);
        QTest::newRow("3") << 3 << qint64(120'000);
        QTest::newRow("4") << 4 << qint64(240'000);
        QTest::newRow("5") << 5 << qint64(480'000);
        QTest::newRow("6 capped") << 6 << qint64(900'000);
        QTest::newRow("40 capped") << 40 << qint64(900'000);
        QTest::newRow("huge capped") << 1'000'000 << qint64(900'000);
    }
    void backoff()
    {
        QFETCH(int, attempts);
        QFETCH(qint64, delayMs);
        QCOMPARE(Outbox::retryDelayMs(attempts), delayMs);

        // Kept on the disk: a new program reads the same next attempt.
        const QDateTime last =
            QDateTime::fromString(u"2026-03-01T10:00:00.000Z"_s, Qt::ISODateWithMs);
        const Outbox outbox(outboxFolder());
        Result<OutboxEntry> e = outbox.queue(makeNote(u"x"_s, {}), u"10.0.0.7"_s, 4000, QString(),
                                             0, QString(), last.addDays(-1));
        QVERIFY(e.ok());
        OutboxEntry tried = e.value();
        tried.attempts = attempts;
        tried.lastAttempt = last;
        QVERIFY(outbox.update(tried).ok());
        const Result<OutboxEntry> reloaded = Outbox(outboxFolder()).entry(tried.id);
        QVERIFY(reloaded.ok());
        QCOMPARE(reloaded->nextAttempt(),
                 attempts == 0 ? last.addDays(-1) : last.addMSecs(delayMs));
    }

    // Without a recipient, the back-off itself brings the next attempt, recorded on the disk.
    void failedAttemptIsRecorded()
    {
        qputenv("QUILLPOST_OUTBOX_RETRY_MS", "100");
        const OutboxEntry e = queueWaiting(freePort());
        QVERIFY(!e.id.isEmpty());
        auto d = deliverer();
        QSignalSpy failed(d.get(), &OutboxDelivery::attemptFailed);
        d->start();
        QVERIFY(failed.wait(5000));
        const Result<OutboxEntry> after = Outbox(outboxFolder()).entry(e.id);
        QVERIFY(after.ok());
        QCOMPARE(after->attempts, 2);
        QVERIFY(after->lastReason.contains(u"recusada"_s));
        QVERIFY(after->lastAttempt > e.lastAttempt);
    }

    void expiry_data()
    {
        QTest::addColumn<int>("validityDays");
        QTest::addColumn<int>("ageDays");
        QTest::addColumn<bool>("givenUp");
        QTest::newRow("default, a day old") << 0 << 1 << false;
        QTest::newRow("default, 6 days old") << 0 << 6 << false;
        QTest::newRow("default, 7 days old") << 0 << 7 << true;
        QTest::newRow("two days, three old") << 2 << 3 << true;
        QTest::newRow("thirty days, ten old") << 30 << 10 << false;
    }
    void expiry()
    {
        QFETCH(int, validityDays);
        QFETCH(int, ageDays);
        QFETCH(bool, givenUp);
        if (validityDays)
            m_env->setDword(u"ValidadeFila"_s, quint32(validityDays));
        const OutboxEntry e = queueWaiting(freePort());
        auto d = deliverer();
        const QDateTime later = e.queuedAt.addDays(ageDays).addSecs(1);
        // Not due yet on its back-off, so that only its age decides.
        OutboxEntry waiting = e;
        waiting.lastAttempt = later;
        QVERIFY(Outbox(outboxFolder()).update(waiting).ok());
        d->setClock([later] { return later; });
        QSignalSpy gaveUp(d.get(), &OutboxDelivery::givenUp);
        QSignalSpy idle(d.get(), &OutboxDelivery::idle);
        d->start();
        QCOMPARE(idle.size(), 1);
        QCOMPARE(gaveUp.size(), givenUp ? 1 : 0);
        const QStringList notes = NoteStore(notesFolder()).noteFiles();
        QCOMPARE(notes.size(), givenUp ? 1 : 0);
        QCOMPARE(Outbox(outboxFolder()).entries().size(), givenUp ? 0 : 1);
        if (givenUp) {
            QCOMPARE(gaveUp.first().at(2).toString(), notes.first());
            QCOMPARE(gaveUp.first().at(0).value<OutboxEntry>().id, e.id);
            QCOMPARE(readFile(notes.first()), NoteCodec::encode(noteWithAttachments()));
        }
    }

    // Seen on the network: delivered at once, whatever its back-off, byte for byte.
    void recipientSeenDeliversAtOnce()
    {
        const quint16 port = freePort();
        const OutboxEntry e = queueWaiting(port);
        auto d = deliverer();
        QSignalSpy idle(d.get(), &OutboxDelivery::idle);
        QSignalSpy delivered(d.get(), &OutboxDelivery::delivered);
        d->start();
        QCOMPARE(idle.size(), 1); // nothing due: it waits for its back-off of 30 s
        QList<QByteArray> received;
        const auto r = receiver(port, received);
        QVERIFY(r);
        d->recipientSeen(QHostAddress(u"127.0.0.7"_s), port); // somebody else
        QVERIFY(!d->isSending());
        d->recipientSeen(kRecipient, quint16(port + 1)); // another program there
        QVERIFY(!d->isSending());
        d->recipientSeen(kRecipient, port);
        QVERIFY(d->isSending());
        QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 1, 10000);
        QCOMPARE(delivered.first().at(1).toString(), u"RECIPIENT"_s);
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first(), encoded(noteWithAttachments()));
        QVERIFY(Outbox(outboxFolder()).entries().isEmpty());
        QVERIFY(!QFileInfo::exists(Outbox(outboxFolder()).notePath(e.id)));
    }

    // The recipient connects to our listener: that is a sign it is up too.
    void connectionFromRecipientDelivers()
    {
        const quint16 port = freePort();
        queueWaiting(port);
        auto d = deliverer();
        QSignalSpy delivered(d.get(), &OutboxDelivery::delivered);
        d->start();
        QList<QByteArray> received;
        const auto r = receiver(port, received);
        QVERIFY(r);

        CListenSocket ours;
        ours.setListenAddress(QHostAddress(u"127.0.0.1"_s));
        ours.setPort(0);
        QVERIFY(ours.Listen().ok());
        connect(&ours, &CListenSocket::peerConnected, d.get(), &OutboxDelivery::peerConnected);
        QTcpSocket visitor;
        QVERIFY(visitor.bind(kRecipient, 0));
        visitor.connectToHost(QHostAddress(u"127.0.0.1"_s), ours.port());
        QVERIFY(visitor.waitForConnected(5000));
        QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 1, 10000);
        QCOMPARE(received.size(), 1);
        QVERIFY(Outbox(outboxFolder()).entries().isEmpty());
    }

    // Two programs over one outbox: the lock lets one send, the other skips it, and once it is
    // delivered nobody sends it again.
    void twoDeliverersSendOnce()
    {
        const quint16 port = freePort();
        queueWaiting(port);
        auto first = deliverer();
        auto second = deliverer();
        QList<QByteArray> received;
        const auto r = receiver(port, received);
        QVERIFY(r);
        QSignalSpy firstDelivered(first.get(), &OutboxDelivery::delivered);
        QSignalSpy secondIdle(second.get(), &OutboxDelivery::idle);
        first->recipientSeen(kRecipient, port);
        QVERIFY(first->isSending());
        second->recipientSeen(kRecipient, port);
        QVERIFY(!second->isSending());
        QCOMPARE(secondIdle.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(firstDelivered.size(), 1, 10000);
        second->recipientSeen(kRecipient, port);
        second->sendNow(firstDelivered.first().at(0).value<OutboxEntry>().id);
        QVERIFY(!second->isSending());
        QTest::qWait(200);
        QCOMPARE(received.size(), 1);
    }

    void sendNowAndCancel()
    {
        const quint16 port = freePort();
        const OutboxEntry kept = queueWaiting(port);
        const OutboxEntry cancelled = queueWaiting(port);
        auto d = deliverer();
        QSignalSpy changed(d.get(), &OutboxDelivery::entriesChanged);
        QSignalSpy failed(d.get(), &OutboxDelivery::failed);
        d->cancel(cancelled.id);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.last().at(0).value<QList<OutboxEntry>>().size(), 1);
        QCOMPARE(changed.last().at(0).value<QList<OutboxEntry>>().first().id, kept.id);
        d->cancel(cancelled.id);
        QCOMPARE(failed.size(), 1);
        QVERIFY(failed.first().at(0).toString().contains(cancelled.id));

        QList<QByteArray> received;
        const auto r = receiver(port, received);
        QVERIFY(r);
        QSignalSpy delivered(d.get(), &OutboxDelivery::delivered);
        d->sendNow(kept.id);
        QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 1, 10000);
        QCOMPARE(received.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestOutbox)
#include "TestOutbox.moc"
