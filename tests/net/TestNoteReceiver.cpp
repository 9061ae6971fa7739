#include "contacts/CListaContatos.h"
#include "net/CEnviaNote.h"
#include "net/CListenSocket.h"
#include "net/NoteReceiver.h"
#include "notes/NoteCodec.h"
#include "notes/StorageWorker.h"

#include "TransferFixture.h"
#include "Wine.h"

#include <QDir>
#include <QSemaphore>
#include <QSignalSpy>

#include <atomic>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(NoteReceiver::Arrival)

// The receiver on 127.0.0.2, with a real storage thread; senders on 127.0.0.3 and .4.
class TestNoteReceiver : public QObject
{
    Q_OBJECT

    const QHostAddress kReceiver{u"127.0.0.2"_s};
    std::unique_ptr<IsolatedEnvironment> m_env;

    QString folder(const QString& name) const
    {
        const QString path = m_env->path() + u'/' + name + u'/';
        QDir().mkpath(path);
        return path;
    }
    // Listening on a free port, arriving notes written in incoming/ and named in notes/ (or
    // where the store says).
    void start(NoteReceiver& receiver, bool ownThread)
    {
        receiver.listener()->setListenAddress(kReceiver);
        receiver.listener()->setPort(0);
        receiver.listener()->setHostName(u"RECEIVER"_s);
        const Status listening = receiver.listen();
        QVERIFY2(listening.ok(), qPrintable(listening.error()));
        receiver.setNotesFolder(folder(u"incoming"_s));
        if (ownThread)
            receiver.runOnOwnThread();
    }
    // Sends a note from 127.0.0.3 and gives the sender's exit code (0 delivered), or -1 when it
    // did not finish in time.
    static int send(quint16 port, const NoteRecord& note, int timeoutMs = 10000)
    {
        CEnviaNote sender;
        sender.setPort(port);
        sender.setLocalAddress(QHostAddress(u"127.0.0.3"_s));
        sender.setLocalHostName(u"SENDER"_s);
        sender.setTimeouts(1000, 800, 2000);
        int code = -1;
        QObject::connect(&sender, &CEnviaNote::finished, &sender, [&code](int c) { code = c; });
        sender.SendNote(note, {u"127.0.0.2"_s}, false);
        (void)QTest::qWaitFor([&code] { return code >= 0; }, timeoutMs);
        sender.WaitForSend();
        return code;
    }

private Q_SLOTS:
    void init()
    {
        qRegisterMetaType<NoteReceiver::Arrival>();
        m_env = std::make_unique<IsolatedEnvironment>();
        m_env->setDword(u"TempoLimiteLeitura"_s, 2000);
        m_env->setDword(u"TempoEsperaNome"_s, 200);
    }
    void cleanup() { m_env.reset(); }

    void storedNoteIsConfirmed_data()
    {
        QTest::addColumn<bool>("ownThread");
        QTest::newRow("listener on this thread (headless)") << false;
        QTest::newRow("listener on its own thread (desktop)") << true;
    }
    // The note is named in the notes folder and its sender told it was delivered; what is told
    // of it names the peer, the title and the size.
    void storedNoteIsConfirmed()
    {
        QFETCH(bool, ownThread);
        const QString notes = folder(u"notes"_s);
        StorageWorker storage{NoteStore(notes)};
        NoteReceiver receiver(storage);
        connect(&storage, &StorageWorker::outcomesReady, &receiver, &NoteReceiver::takeOutcomes);
        QSignalSpy arrived(&receiver, &NoteReceiver::noteArrived);
        QSignalSpy stored(&receiver, &NoteReceiver::noteStored);
        QSignalSpy failed(&receiver, &NoteReceiver::noteNotStored);
        start(receiver, ownThread);
        const NoteRecord note = makeNote(u"Olá"_s, {{u"a.bin"_s, randomBytes(5000, 1)}});
        QCOMPARE(send(receiver.listener()->port(), note), 0);
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(stored.size(), 1);
        QVERIFY(failed.isEmpty());
        const auto arrival = stored.at(0).at(0).value<NoteReceiver::Arrival>();
        QCOMPARE(arrival.job, arrived.at(0).at(3).toULongLong());
        QCOMPARE(ipv4ToString(arrival.peer), u"127.0.0.3"_s);
        QCOMPARE(arrival.peerName, u"SENDER"_s);
        QCOMPARE(arrival.title, u"Olá"_s);
        QCOMPARE(arrival.attachments, 1);
        const QString path = stored.at(0).at(1).toString();
        QCOMPARE(path, notes + u"Note0001.note"_s);
        QCOMPARE(arrival.size, QFileInfo(path).size());
        const Result<NoteRecord> back = NoteCodec::decode(readFile(path));
        QVERIFY(back && sameNoteContent(*back, note));
        QVERIFY(!receiver.isStoring());
    }

    // A note that cannot be stored (the notes folder is a file) is not confirmed: its sender
    // reports it undelivered, and nothing is left behind.
    void failedStoreIsNotConfirmed()
    {
        const QString blocked = m_env->path() + u"/blocked"_s;
        QVERIFY(writeFile(blocked, "not a folder"));
        StorageWorker storage{NoteStore(blocked + u'/')};
        NoteReceiver receiver(storage);
        connect(&storage, &StorageWorker::outcomesReady, &receiver, &NoteReceiver::takeOutcomes);
        QSignalSpy stored(&receiver, &NoteReceiver::noteStored);
        QSignalSpy failed(&receiver, &NoteReceiver::noteNotStored);
        start(receiver, false);
        const int sent = send(receiver.listener()->port(), makeNote(u"perdida"_s, {}));
        QVERIFY(stored.isEmpty());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).value<NoteReceiver::Arrival>().title, u"perdida"_s);
        QVERIFY(!failed.at(0).at(1).toString().isEmpty());
        QCOMPARE(QDir(folder(u"incoming"_s)).entryList(QDir::Files | QDir::Hidden), QStringList());
        // The peer protocol has no answer to a note: only the way the connection ends tells the
        // sender, and the receiver resets it.
        if (sent == 0 && runsOnWine())
            QSKIP("Wine ends a connection in order although its linger is zero: the receiver's "
                  "reset, and so the sender's \"not delivered\", shows on a real Windows only");
        QCOMPARE(sent, 2);
    }

    void slowDiskStallsNoOtherConnection_data()
    {
        QTest::addColumn<bool>("ownThread");
        QTest::newRow("listener on this thread (headless)") << false;
        QTest::newRow("listener on its own thread (desktop)") << true;
    }
    // While the storage thread is held in a note's flush, another peer still gets the key
    // exchange and its name answered at once; the held note's sender waits for the disk and is
    // confirmed once it is through.
    void slowDiskStallsNoOtherConnection()
    {
        QFETCH(bool, ownThread);
        QSemaphore entered, gate;
        std::atomic<bool> hold{true};
        StorageWorker storage{NoteStore(folder(u"notes"_s))};
        storage.setJobHook([&](quint64) {
            if (!hold.exchange(false))
                return;
            entered.release();
            gate.acquire();
        });
        NoteReceiver receiver(storage);
        connect(&storage, &StorageWorker::outcomesReady, &receiver, &NoteReceiver::takeOutcomes);
        start(receiver, ownThread);
        const quint16 port = receiver.listener()->port();

        // The first note, by hand, so that the test thread stays free while it waits.
        RawPeer first(QHostAddress(u"127.0.0.3"_s), kReceiver, port);
        QVERIFY(first.connected());
        std::unique_ptr<CCrypt> crypt = exchangeKeys(first);
        QVERIFY(crypt);
        const QByteArray plain = NoteCodec::encode(makeNote(u"lenta"_s, {}));
        first.send(lengthBytes(quint32(plain.size())) + crypt->Encrypt(plain)->bytes());
        // Its store is under way, and held; the event loop runs meanwhile for the listener.
        QVERIFY(QTest::qWaitFor([&entered] { return entered.tryAcquire(); }, 5000));

        RawPeer second(QHostAddress(u"127.0.0.4"_s), kReceiver, port);
        QVERIFY(second.connected());
        second.send("id  PC4");
        QCOMPARE(second.readUntilNul(2000), QByteArray("RECEIVER\0", 9));
        QVERIFY(exchangeKeys(second) != nullptr);
        // Not confirmed while the disk holds it.
        QCOMPARE(first.socket().state(), QAbstractSocket::ConnectedState);
        QVERIFY(receiver.isStoring());

        gate.release();
        QVERIFY(first.closedByPeer());
        QCOMPARE(first.socket().error(), QAbstractSocket::RemoteHostClosedError);
        QTRY_VERIFY(!receiver.isStoring());
        QVERIFY(QFileInfo::exists(folder(u"notes"_s) + u"Note0001.note"_s));
    }

    // Identifications and senders' names end in the contact list, merged on the storage
    // thread, and the last of them is written as the receiver goes.
    void contactsAreMerged()
    {
        const QString contacts = m_env->path() + u"/contatos.lst"_s;
        {
            StorageWorker storage{NoteStore(folder(u"notes"_s))};
            std::atomic<int> jobs{0};
            storage.setJobHook([&jobs](quint64) { ++jobs; });
            NoteReceiver receiver(storage);
            connect(&storage, &StorageWorker::outcomesReady, &receiver,
                    &NoteReceiver::takeOutcomes);
            start(receiver, true);
            QCOMPARE(send(receiver.listener()->port(), makeNote(u"a"_s, {})), 0);
            RawPeer other(QHostAddress(u"127.0.0.4"_s), kReceiver, receiver.listener()->port());
            QVERIFY(other.connected());
            other.send("id  PC4");
            QCOMPARE(other.readUntilNul(), QByteArray("RECEIVER\0", 9));
            QTRY_VERIFY(CListaContatos(contacts).GetName(ipv4ToDword({127, 0, 0, 3})) ==
                        u"SENDER"_s);
            // The merge was a job of the storage thread: the note's claim and at least one more.
            QVERIFY(jobs >= 2);
        }
        CListaContatos list(contacts);
        QCOMPARE(list.GetName(ipv4ToDword({127, 0, 0, 3})), u"SENDER"_s);
        QCOMPARE(list.GetName(ipv4ToDword({127, 0, 0, 4})), u"PC4"_s);
    }
};

QTEST_GUILESS_MAIN(TestNoteReceiver)
#include "TestNoteReceiver.moc"
