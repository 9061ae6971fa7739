#include "TransferFixture.h"

#include "contacts/CListaContatos.h"
#include "net/CListenSocket.h"
#include "notes/NoteCodec.h"
#include "notes/NoteLayout.h"
#include "notes/StorageWorker.h"
#include "platform/AtomicFile.h"
#include "platform/Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// The responder against raw peers on loopback: the responder on 127.0.0.2, peers on 127.0.0.3.
class TestCListenSocket : public QObject
{
    Q_OBJECT

private:
    const QHostAddress kResponder{u"127.0.0.2"_s};
    const QHostAddress kPeer{u"127.0.0.3"_s};

    std::unique_ptr<IsolatedEnvironment> m_env;
    std::unique_ptr<CListenSocket> m_listener;

    void startListener()
    {
        m_listener = std::make_unique<CListenSocket>();
        m_listener->setListenAddress(kResponder);
        m_listener->setPort(0); // a free port of its own
        m_listener->setHostName(u"RESPONDER"_s);
        m_listener->setIncomingFolder(incomingFolder());
        const Status listening = m_listener->Listen();
        QVERIFY2(listening.ok(), qPrintable(listening.error()));
    }
    QString contactsPath() const { return m_env->path() + u"/contatos.lst"_s; }
    QString incomingFolder() const
    {
        const QString folder = m_env->path() + u"/incoming"_s;
        QDir().mkpath(folder);
        return folder;
    }
    // The files notes on their way in are being written to.
    QFileInfoList incomingFiles() const
    {
        return QDir(incomingFolder()).entryInfoList(QDir::Files | QDir::Hidden);
    }
    RawPeer* peer(const QHostAddress& from = QHostAddress(u"127.0.0.3"_s))
    {
        auto* p = new RawPeer(from, kResponder, m_listener->port());
        m_peers.emplace_back(p);
        return p;
    }
    std::vector<std::unique_ptr<RawPeer>> m_peers;

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<IsolatedEnvironment>();
        // Short waits so that time-outs show within the test.
        m_env->setDword(u"TempoLimiteLeitura"_s, 600);
        m_env->setDword(u"TempoEsperaNome"_s, 200);
        startListener();
    }
    void cleanup()
    {
        m_peers.clear();
        m_listener.reset();
        m_env.reset();
    }

    void identification_data()
    {
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::addColumn<QString>("contactName");
        QTest::addColumn<int>("named");
        QTest::newRow("together") << QList<QByteArray>{"id  PC9"} << u"PC9"_s << 1;
        QTest::newRow("request split") << QList<QByteArray>{"i", "d ", " PC9"} << u"PC9"_s << 1;
        QTest::newRow("name later") << QList<QByteArray>{"id  ", "PC9"} << u"PC9"_s << 1;
        QTest::newRow("no name") << QList<QByteArray>{"id  "} << QString() << 0;
        QTest::newRow("40 characters")
            << QList<QByteArray>{"id  " + QByteArray(40, 'n')} << QString(30, u'n') << 1;
        QTest::newRow("name with NUL")
            << QList<QByteArray>{QByteArray("id  PC9\0xyz", 11)} << u"PC9"_s << 1;
    }
    void identification()
    {
        QFETCH(QList<QByteArray>, writes);
        QFETCH(QString, contactName);
        QFETCH(int, named);
        RawPeer* p = peer();
        QVERIFY(p->connected());
        for (const QByteArray& w : writes) {
            p->send(w);
            QTest::qWait(50);
        }
        QCOMPARE(p->readUntilNul(), QByteArray("RESPONDER\0", 10));
        // The connection stays open for the next request.
        QCOMPARE(p->socket().state(), QAbstractSocket::ConnectedState);
        QCOMPARE(m_listener->connectionCount(), 1);
        // Written a moment later, with whatever else arrived meanwhile.
        QTRY_VERIFY(QFileInfo::exists(contactsPath()));
        CListaContatos contacts(contactsPath());
        const int at = contacts.FindByAddress(ipv4ToDword({127, 0, 0, 3}));
        QVERIFY(at >= 0);
        QCOMPARE(contacts.GetName(ipv4ToDword({127, 0, 0, 3})), contactName);
        QCOMPARE(int(contacts.GetAt(at).bNamed), named);
    }

    // A request that cannot be read is reported ("Ocorreu um erro" under the program's name)
    // and its connection closed; a peer that simply closes is not an error.
    void requestReadFailure_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("fails");
        QTest::newRow("first request") << QByteArray() << true;
        QTest::newRow("after the identification") << QByteArray("id  PC9") << true;
        QTest::newRow("orderly close") << QByteArray() << false;
    }
    void requestReadFailure()
    {
        QFETCH(QByteArray, before);
        QFETCH(bool, fails);
        QSignalSpy failed(m_listener.get(), &CListenSocket::requestFailed);
        RawPeer* p = peer();
        QVERIFY(p->connected());
        QTRY_COMPARE(m_listener->connectionCount(), 1);
        if (!before.isEmpty()) {
            p->send(before);
            QCOMPARE(p->readUntilNul(), QByteArray("RESPONDER\0", 10));
        }
        const QList<QTcpSocket*> sockets = m_listener->findChildren<QTcpSocket*>();
        QCOMPARE(sockets.size(), 1);
        if (fails) {
            // What the socket layer says when a read fails for a reason other than the end.
            Q_EMIT sockets.first()->errorOccurred(QAbstractSocket::NetworkError);
        } else {
            p->socket().disconnectFromHost();
        }
        QTRY_COMPARE(m_listener->connectionCount(), 0);
        if (fails) {
            QCOMPARE(failed.size(), 1);
            QCOMPARE(failed.first().at(0).toString(), QCoreApplication::applicationName());
            QCOMPARE(failed.first().at(1).toString(), u"Ocorreu um erro"_s);
            QTRY_COMPARE(p->socket().state(), QAbstractSocket::UnconnectedState);
        } else {
            QCOMPARE(failed.size(), 0);
        }
    }

    // A flood of identifications costs one write, and repeating what the file says costs none.
    void identificationFloodIsCoalesced()
    {
        const auto identifyMany = [this](const QHostAddress& from, const QByteArray& name,
                                         int times) {
            RawPeer* p = peer(from);
            QVERIFY(p->connected());
            for (int i = 0; i < times; ++i) {
                p->send("id  " + name);
                QCOMPARE(p->readUntilNul(), QByteArray("RESPONDER\0", 10));
            }
        };
        identifyMany(kPeer, "PC3", 8); // at most 8 requests on one connection
        identifyMany(QHostAddress(u"127.0.0.4"_s), "PC4", 8);
        QTRY_VERIFY(QFileInfo::exists(contactsPath()));
        QTest::qWait(1200); // one write for both peers
        QCOMPARE(QFileInfo(contactsPath()).size(), 72);
        // The file is replaced whole on every write, so its inode tells writes apart.
        const auto inode = [this] {
            struct stat st
            {
            };
            return ::stat(QFile::encodeName(contactsPath()).constData(), &st) == 0 ? st.st_ino
                                                                                   : ino_t(0);
        };
        const ino_t written = inode();
        for (int round = 0; round < 4; ++round)
            identifyMany(kPeer, "PC3", 8);
        QTest::qWait(1300);
        // Nothing new: the file was not replaced.
        QCOMPARE(inode(), written);
        // A new name is written.
        identifyMany(kPeer, "NOVO", 1);
        QTRY_COMPARE(CListaContatos(contactsPath()).GetName(ipv4ToDword({127, 0, 0, 3})),
                     u"NOVO"_s);
        QCOMPARE(CListaContatos(contactsPath()).GetName(ipv4ToDword({127, 0, 0, 4})), u"PC4"_s);
    }

    // The contact file's lock held by another program keeps the merge waiting on the storage
    // thread, not the listener's: identifications are answered and timers fire meanwhile.
    void contactMergeWaitsOffTheListenersThread()
    {
        auto storage = std::make_unique<StorageWorker>(NoteStore(m_env->path()));
        m_listener->setStorage(storage.get());
        // The listener goes before its storage thread, however the test ends.
        auto listenerFirst = qScopeGuard([this] {
            m_peers.clear();
            m_listener.reset();
        });
        QLockFile held(contactsPath() + u".lock"_s);
        QVERIFY(held.lock());
        RawPeer* p = peer();
        QVERIFY(p->connected());
        p->send("id  PC3");
        QCOMPARE(p->readUntilNul(), QByteArray("RESPONDER\0", 10));
        int ticks = 0;
        QTimer timer;
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start();
        QTest::qWait(300);
        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
        // A second peer is served while the merge still waits.
        RawPeer* second = peer(QHostAddress(u"127.0.0.4"_s));
        QVERIFY(second->connected());
        second->send("id  PC4");
        QCOMPARE(second->readUntilNul(), QByteArray("RESPONDER\0", 10));
        QVERIFY(!storage->isIdle());
        QVERIFY(!QFileInfo::exists(contactsPath()));
        held.unlock();
        QTRY_COMPARE(CListaContatos(contactsPath()).GetName(ipv4ToDword({127, 0, 0, 3})), u"PC3"_s);
        // The listener's last batch is finished before the thread goes.
        listenerFirst.dismiss();
        m_peers.clear();
        m_listener.reset();
        storage.reset();
        QCOMPARE(CListaContatos(contactsPath()).GetName(ipv4ToDword({127, 0, 0, 4})), u"PC4"_s);
    }

    // The answer with its 0 byte fits the 15 bytes that senders read.
    void answeredNameFitsFifteenBytes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("short") << u"PC7"_s << QByteArray("PC7");
        QTest::newRow("14 bytes") << u"fourteen-bytes"_s << QByteArray("fourteen-bytes");
        QTest::newRow("15 bytes") << u"fifteen-bytes-x"_s << QByteArray("fifteen-bytes-");
        QTest::newRow("40 bytes") << QString(40, u'n') << QByteArray(14, 'n');
        QTest::newRow("accented") << u"estação-de-trabalho"_s << QByteArray("esta\xe7\xe3o-de-tra");
    }
    void answeredNameFitsFifteenBytes()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, answer);
        m_listener->setHostName(name);
        RawPeer* p = peer();
        QVERIFY(p->connected());
        p->send("id  PC9");
        QCOMPARE(p->readUntilNul(), answer + '\0');
        // Nothing else follows: the next bytes are the public key.
        p->send("puk");
        QCOMPARE(p->read(68).left(2), QByteArray::fromHex("0602"));
    }

    void completeTransfer_data()
    {
        QTest::addColumn<qint64>("payloadSize");
        QTest::newRow("small") << qint64(0);
        // Lengths whose little-endian bytes spell the two requests are still lengths.
        QTest::newRow("length spells id") << qint64(0x6469);
        QTest::newRow("length spells puk") << qint64(0x6B7570);
    }
    void completeTransfer()
    {
        QFETCH(qint64, payloadSize);
        NoteRecord note = makeNote(
            u"Título"_s, {{u"a.bin"_s, randomBytes(3000, 1)}, {u"empty.txt"_s, QByteArray()}});
        if (payloadSize > 0) {
            // Pad with a third attachment to the exact size wanted.
            const qint64 now = NoteCodec::encodedSize(note);
            const qint64 pad = payloadSize - now - qint64(QByteArray("pad").size() + 1 + 4);
            QVERIFY(pad >= 0);
            note.attachments.append(CMemoryStream::fromBytes(randomBytes(pad, 2), u"pad"_s));
            QCOMPARE(NoteCodec::encodedSize(note), payloadSize);
        }
        QSignalSpy received(m_listener.get(), &CListenSocket::noteReceived);
        QSignalSpy failed(m_listener.get(), &CListenSocket::requestFailed);

        RawPeer* p = peer();
        QVERIFY(p->connected());
        p->send("id  SENDER");
        QCOMPARE(p->readUntilNul(), QByteArray("RESPONDER\0", 10));
        std::unique_ptr<CCrypt> crypt = exchangeKeys(*p);
        QVERIFY(crypt);
        const QByteArray plain = NoteCodec::encode(note, Ipv4Bytes{127, 0, 0, 3});
        Result<CMemoryStream> cipher = crypt->Encrypt(plain);
        QVERIFY(cipher.ok());
        p->send(lengthBytes(quint32(plain.size())));
        // In pieces, as a network would deliver it.
        const QByteArray& c = cipher->bytes();
        for (qsizetype at = 0; at < c.size(); at += 100000)
            p->send(c.mid(at, 100000));
        QVERIFY(received.wait(10000) || received.size() == 1);
        QCOMPARE(received.size(), 1);
        QVERIFY(failed.isEmpty());
        const NoteRecord got = received.at(0).at(0).value<NoteRecord>();
        QVERIFY(sameNoteContent(got, note));
        QCOMPARE(received.at(0).at(1).value<Ipv4Bytes>(), (Ipv4Bytes{127, 0, 0, 3}));
        QCOMPARE(received.at(0).at(2).toString(), u"SENDER"_s);
        QCOMPARE(got.senderAddress, (Ipv4Bytes{127, 0, 0, 3}));
        // The file handed over holds the payload exactly, still unnamed in the incoming folder.
        const auto file = received.at(0).at(4).value<std::shared_ptr<platform::PendingFile>>();
        QVERIFY(file);
        QCOMPARE(QFileInfo(file->fileName()).absolutePath(), incomingFolder());
        QVERIFY(readFile(file->fileName()) == plain);
        // Finished connections go at once.
        QVERIFY(p->closedByPeer());
        QCOMPARE(m_listener->connectionCount(), 0);
    }

    void payloadBeforeKey()
    {
        QSignalSpy received(m_listener.get(), &CListenSocket::noteReceived);
        QSignalSpy failed(m_listener.get(), &CListenSocket::requestFailed);
        RawPeer* p = peer();
        QVERIFY(p->connected());
        p->send(lengthBytes(1000) + randomBytes(1000, 3));
        QVERIFY(failed.wait(3000));
        QCOMPARE(failed.at(0).at(0).toString(), u"Erro de criptografia"_s);
        QVERIFY(failed.at(0).at(1).toString().startsWith(CCrypt::msgDecrypt() + u"\n"_s));
        QVERIFY(p->closedByPeer());
        QVERIFY(received.isEmpty());
        QCOMPARE(m_listener->connectionCount(), 0);
    }

    void garbageSessionBlob()
    {
        QSignalSpy failed(m_listener.get(), &CListenSocket::requestFailed);
        RawPeer* p = peer();
        QVERIFY(p->connected());
        p->send("puk");
        QCOMPARE(p->read(68).size(), 68);
        p->send(randomBytes(60, 4));
        QVERIFY(failed.wait(3000));
        QCOMPARE(failed.at(0).at(0).toString(), u"Erro de criptografia"_s);
        QVERIFY(failed.at(0).at(1).toString().contains(u"Código do Erro: "_s));
        // No "1": the sender learns that its key was not taken.
        QVERIFY(p->closedByPeer());
        QCOMPARE(p->socket().bytesAvailable(), 0);
        QCOMPARE(m_listener->connectionCount(), 0);
    }

    void stalledPayloadStaysResponsive()
    {
        QSignalSpy failed(m_listener.get(), &CListenSocket::requestFailed);
        RawPeer* slow = peer();
        QVERIFY(slow->connected());
        std::unique_ptr<CCrypt> crypt = exchangeKeys(*slow);
        QVERIFY(crypt);
        slow->send(lengthBytes(1000) + randomBytes(100, 5));

        // Another sender is served meanwhile.
        RawPeer* other = peer();
        QVERIFY(other->connected());
        other->send("id  OTHER");
        QCOMPARE(other->readUntilNul(1000), QByteArray("RESPONDER\0", 10));
        QVERIFY(failed.isEmpty());

        QVERIFY(slow->closedByPeer(3000));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), u"Erro"_s);
        // Silent, and so below its rate: whichever is seen first, it is told with what came.
        QVERIFY2(failed.at(0).at(1).toString().contains(u"100 de 1000 bytes"_s),
                 qPrintable(failed.at(0).at(1).toString()));
    }

    void oversizeLength()
    {
        QSignalSpy failed(m_listener.get(), &CListenSocket::requestFailed);
        RawPeer* p = peer();
        QVERIFY(p->connected());
        QVERIFY(exchangeKeys(*p));
        QElapsedTimer clock;
        clock.start();
        p->send(lengthBytes(0xFFFFFFF0u));
        QVERIFY(p->closedByPeer(3000));
        // Refused at once, not after the read time-out.
        QVERIFY(clock.elapsed() < 500);
        QCOMPARE(failed.size(), 1);
        QVERIFY(failed.at(0).at(1).toString().contains(u"4294967280"_s));
    }

    void configuredLimit()
    {
        m_listener.reset();
        m_env->setDword(u"TamanhoMaximoNota"_s, 5000);
        startListener();
        QSignalSpy failed(m_listener.get(), &CListenSocket::requestFailed);
        RawPeer* p = peer();
        QVERIFY(p->connected());
        QVERIFY(exchangeKeys(*p));
        p->send(lengthBytes(5001));
        QVERIFY(p->closedByPeer(3000));
        QCOMPARE(failed.size(), 1);
        QVERIFY(failed.at(0).at(1).toString().contains(u"5000"_s));
    }

    void truncatedPayload()
    {
        QSignalSpy received(m_listener.get(), &CListenSocket::noteReceived);
        QSignalSpy failed(m_listener.get(), &CListenSocket::requestFailed);
        RawPeer* p = peer();
        QVERIFY(p->connected());
        std::unique_ptr<CCrypt> crypt = exchangeKeys(*p);
        QVERIFY(crypt);
        const QByteArray plain = NoteCodec::encode(makeNote(u"t"_s, {}));
        const QByteArray cipher = crypt->Encrypt(plain)->bytes();
        p->send(lengthBytes(quint32(plain.size())) + cipher.left(100));
        p->socket().disconnectFromHost();
        QVERIFY(failed.wait(3000));
        QVERIFY(failed.at(0).at(1).toString().contains(
            u"chegaram 100 de %1 bytes"_s.arg(plain.size())));
        QVERIFY(received.isEmpty());
        QTRY_COMPARE(m_listener->connectionCount(), 0);
        QTRY_VERIFY(incomingFiles().isEmpty());
    }

    // A payload cut anywhere leaves nothing behind, and the next sender is served.
    void payloadCutAtEveryStage_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("header") << u"header"_s;
        QTest::newRow("title") << u"title"_s;
        QTest::newRow("body") << u"body"_s;
        QTest::newRow("attachment name") << u"name"_s;
        QTest::newRow("attachment length") << u"length"_s;
        QTest::newRow("attachment data") << u"data"_s;
        QTest::newRow("last byte") << u"last"_s;
    }
    void payloadCutAtEveryStage()
    {
        QFETCH(QString, where);
        const NoteRecord note = makeNote(u"Título"_s, {{u"anexo.bin"_s, randomBytes(300000, 4)}});
        const QByteArray plain = NoteCodec::encode(note);
        const qsizetype title = NoteLayout::kHeaderSize;
        const qsizetype body = title + note.title.size();
        const qsizetype name = plain.indexOf("anexo.bin");
        const QHash<QString, qsizetype> cuts{
            {u"header"_s, 100},           {u"title"_s, title + 3},  {u"body"_s, body + 5},
            {u"name"_s, name + 4},        {u"length"_s, name + 12}, {u"data"_s, name + 14 + 150000},
            {u"last"_s, plain.size() - 1}};
        const qsizetype cut = cuts.value(where);
        QVERIFY(cut > 0 && cut < plain.size());

        QSignalSpy received(m_listener.get(), &CListenSocket::noteReceived);
        QSignalSpy failed(m_listener.get(), &CListenSocket::requestFailed);
        RawPeer* p = peer();
        QVERIFY(p->connected());
        std::unique_ptr<CCrypt> crypt = exchangeKeys(*p);
        QVERIFY(crypt);
        const QByteArray cipher = crypt->Encrypt(plain)->bytes();
        p->send(lengthBytes(quint32(plain.size())) + cipher.left(cut));
        p->socket().disconnectFromHost();
        QVERIFY(failed.wait(3000) || failed.size() == 1);
        QVERIFY2(failed.at(0).at(1).toString().contains(
                     u"chegaram %1 de %2 bytes"_s.arg(cut).arg(plain.size())),
                 qPrintable(failed.at(0).at(1).toString()));
        QTRY_COMPARE(m_listener->connectionCount(), 0);
        QTRY_VERIFY(incomingFiles().isEmpty());
        QVERIFY(received.isEmpty());

        RawPeer* next = peer(QHostAddress(u"127.0.0.50"_s));
        QVERIFY(next->connected());
        std::unique_ptr<CCrypt> crypt2 = exchangeKeys(*next);
        QVERIFY(crypt2);
        next->send(lengthBytes(quint32(plain.size())) + crypt2->Encrypt(plain)->bytes());
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 5000);
        QVERIFY(sameNoteContent(received.at(0).at(0).value<NoteRecord>(), note));
    }

    void undecodablePayload_data()
    {
        QTest::addColumn<QByteArray>("plain");
        const QByteArray note = NoteCodec::encode(makeNote(u"t"_s, {}));
        QByteArray longBody = note;
        qToLittleEndian<quint32>(1'000'000, longBody.data() + 236);
        QTest::newRow("body past the payload") << longBody;
        QByteArray noNul = note;
        qToLittleEndian<quint16>(1, noNul.data() + 240);
        noNul += QByteArray(300, 'n');
        QTest::newRow("attachment name without NUL") << noNul;
        QByteArray bigAttachment = note;
        qToLittleEndian<quint16>(1, bigAttachment.data() + 240);
        bigAttachment += QByteArray("a\0", 2) + lengthBytes(5000) + QByteArray(100, 'x');
        QTest::newRow("attachment past the payload") << bigAttachment;
        QByteArray badMonth = note;
        qToLittleEndian<quint16>(13, badMonth.data() + 34);
        QTest::newRow("month 13") << badMonth;
        QTest::newRow("short header") << note.left(100);
        QTest::newRow("empty") << QByteArray();
    }
    void undecodablePayload()
    {
        QFETCH(QByteArray, plain);
        QSignalSpy received(m_listener.get(), &CListenSocket::noteReceived);
        QSignalSpy failed(m_listener.get(), &CListenSocket::requestFailed);
        RawPeer* p = peer();
        QVERIFY(p->connected());
        std::unique_ptr<CCrypt> crypt = exchangeKeys(*p);
        QVERIFY(crypt);
        p->send(lengthBytes(quint32(plain.size())) +
                (plain.isEmpty() ? QByteArray() : crypt->Encrypt(plain)->bytes()));
        QVERIFY(failed.wait(3000));
        QCOMPARE(failed.at(0).at(0).toString(), u"Erro"_s);
        QVERIFY(failed.at(0).at(1).toString().startsWith(u"Nota de 127.0.0.3 descartada: "_s));
        QVERIFY(received.isEmpty());
        QVERIFY(p->closedByPeer());
        QTRY_VERIFY(incomingFiles().isEmpty());
    }

    void bytesAfterTheRecordIgnored()
    {
        QSignalSpy received(m_listener.get(), &CListenSocket::noteReceived);
        RawPeer* p = peer();
        QVERIFY(p->connected());
        std::unique_ptr<CCrypt> crypt = exchangeKeys(*p);
        QVERIFY(crypt);
        const NoteRecord note = makeNote(u"t"_s, {{u"x"_s, "data"}});
        const QByteArray plain = NoteCodec::encode(note) + QByteArray(50, 'z');
        p->send(lengthBytes(quint32(plain.size())) + crypt->Encrypt(plain)->bytes());
        QVERIFY(received.wait(3000));
        QVERIFY(sameNoteContent(received.at(0).at(0).value<NoteRecord>(), note));
    }

    void silentPeerDropped()
    {
        QSignalSpy failed(m_listener.get(), &CListenSocket::requestFailed);
        RawPeer* p = peer();
        QVERIFY(p->connected());
        QTRY_COMPARE(m_listener->connectionCount(), 1);
        QVERIFY(p->closedByPeer(3000));
        QCOMPARE(m_listener->connectionCount(), 0);
        QVERIFY(failed.isEmpty()); // nothing was lost, nothing to tell
    }

    void repeatedRequestsBounded()
    {
        RawPeer* p = peer();
        QVERIFY(p->connected());
        int answers = 0;
        for (int i = 0; i < 20 && p->socket().state() == QAbstractSocket::ConnectedState; ++i) {
            p->send("id  X");
            if (p->readUntilNul(1000).isEmpty())
                break;
            ++answers;
        }
        QVERIFY(answers >= 2);
        QVERIFY(answers < 20);
        QVERIFY(p->closedByPeer());
    }

    // Bytes that keep coming, one at a time, never reset the whole step's deadline.
    void tricklingHandshakeDropped()
    {
        RawPeer* p = peer();
        QVERIFY(p->connected());
        QElapsedTimer clock;
        clock.start();
        p->send("puk");
        QCOMPARE(p->read(68).size(), 68);
        bool closed = false;
        // The 60 bytes of a session key, one every 150 ms: 9 s in all, never silent for the
        // read time-out of 600 ms.
        for (int i = 0; i < 60 && !closed; ++i) {
            p->send(QByteArray(1, 'k'));
            closed = p->closedByPeer(150);
        }
        QVERIFY(closed);
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    }

    // The rate is measured on what arrives, in every window of the read time-out (600 ms
    // here), not derived from the announced length: a peer that sends most of its note fast
    // and then trickles is dropped within a window, as is one that is slow from the start.
    void rateMeasuredOnArrival_data()
    {
        QTest::addColumn<int>("burst");   // bytes sent at once after the length
        QTest::addColumn<int>("step");    // then this many bytes at a time
        QTest::addColumn<int>("pauseMs"); // every this many milliseconds
        QTest::addColumn<bool>("stored");
        // 1000 bytes per second at least; a note of about 100 KB.
        QTest::newRow("slow from the start") << 0 << 100 << 200 << false;
        QTest::newRow("fast, then a byte now and then") << 90000 << 1 << 100 << false;
        QTest::newRow("at twice the rate") << 0 << 1000 << 500 << true;
    }
    void rateMeasuredOnArrival()
    {
        QFETCH(int, burst);
        QFETCH(int, step);
        QFETCH(int, pauseMs);
        QFETCH(bool, stored);
        m_listener.reset();
        m_env->setDword(u"TaxaMinimaNota"_s, 1000); // bytes per second
        startListener();
        QSignalSpy failed(m_listener.get(), &CListenSocket::requestFailed);
        QSignalSpy received(m_listener.get(), &CListenSocket::noteReceived);
        RawPeer* p = peer();
        QVERIFY(p->connected());
        std::unique_ptr<CCrypt> crypt = exchangeKeys(*p);
        QVERIFY(crypt);
        const qsizetype size = stored ? 2000 : 100000;
        const QByteArray plain =
            NoteCodec::encode(makeNote(u"t"_s, {{u"a"_s, randomBytes(size, 4)}}));
        const QByteArray cipher = crypt->Encrypt(plain)->bytes();
        p->send(lengthBytes(quint32(cipher.size())) + cipher.left(burst));
        QElapsedTimer clock;
        clock.start();
        bool closed = false;
        for (qsizetype at = burst; at < cipher.size() && !closed; at += step) {
            p->send(cipher.mid(at, step));
            closed = p->closedByPeer(pauseMs);
        }
        if (stored) {
            QTRY_COMPARE(received.size(), 1);
            QVERIFY(failed.isEmpty());
            return;
        }
        QVERIFY(closed);
        // Within a window and a tenth of one after the bytes fell behind; the old deadline from
        // the announced length would have waited 100 s.
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.at(0).at(1).toString().contains(u"abaixo da taxa mínima de 1000 bytes/s"_s),
                 qPrintable(failed.at(0).at(1).toString()));
        QVERIFY(received.isEmpty());
        QTRY_VERIFY(incomingFiles().isEmpty());
    }

    // The first `sent` bytes of a note whose one attachment announces `announced` bytes, as
    // the peer's key encrypts them; *length is the whole payload's length.
    static QByteArray partialPayload(CCrypt& crypt, qsizetype sent, quint32 announced,
                                     quint32* length)
    {
        QByteArray plain = NoteCodec::encode(makeNote(u"t"_s, {{u"a"_s, randomBytes(sent, 7)}}));
        qToLittleEndian<quint32>(announced, plain.data() + plain.size() - sent - 4);
        *length = quint32(plain.size() - sent) + announced;
        return crypt.Encrypt(plain)->bytes();
    }

    // The same with a body of `sent` bytes that announces `announced`.
    static QByteArray partialBody(CCrypt& crypt, qsizetype sent, quint32 announced, quint32* length)
    {
        NoteRecord note = makeNote(u"t"_s, {});
        note.body = randomBytes(sent, 9);
        QByteArray plain = NoteCodec::encode(note);
        qToLittleEndian<quint32>(announced, plain.data() + NoteLayout::kBodyLength);
        *length = quint32(plain.size() - sent) + announced;
        return crypt.Encrypt(plain)->bytes();
    }

    // A peer that announces a large attachment and stalls holds no memory for it: its bytes
    // are on the disk, in a file that goes with the connection.
    void stalledPeerHoldsOnlyWhatArrived()
    {
        m_listener.reset();
        // Long enough for a sanitizer build to take the 3 MiB before the peer counts as silent.
        m_env->setDword(u"TempoLimiteLeitura"_s, 3000);
        startListener();
        RawPeer* p = peer();
        QVERIFY(p->connected());
        std::unique_ptr<CCrypt> crypt = exchangeKeys(*p);
        QVERIFY(crypt);
        quint32 length = 0;
        const QByteArray cipher = partialPayload(*crypt, 3 << 20, 200u << 20, &length);
        p->send(lengthBytes(length) + cipher);
        const auto written = [this] {
            const QFileInfoList files = incomingFiles();
            return files.isEmpty() ? qint64(-1) : files.first().size();
        };
        // All of it on the disk, but what the file's own small buffer may still hold.
        QTRY_VERIFY_WITH_TIMEOUT(written() >= cipher.size() - (64 << 10), 10000);
        QVERIFY2(m_listener->memoryInUse() < 64 * 1024,
                 qPrintable(QString::number(m_listener->memoryInUse())));
        QVERIFY2(m_listener->bufferedBytes() < (4 << 20),
                 qPrintable(QString::number(m_listener->bufferedBytes())));
        QCOMPARE(m_listener->connectionCount(), 1);
        // Dropped for silence: nothing of it is left behind.
        QVERIFY(p->closedByPeer(10000));
        QTRY_VERIFY(incomingFiles().isEmpty());
    }

    // Stalled peers share one memory budget for what is kept in memory (titles and bodies),
    // counted in the bytes that arrived: when a newcomer would pass it, the one that has held
    // it longest for the fewest bytes gives way, and once they are gone their memory is free
    // again.
    void stalledPeersShareOneBudget()
    {
        m_listener.reset();
        m_env->setDword(u"TempoLimiteLeitura"_s, 1500);
        m_env->setDword(u"MemoriaMaximaRecepcao"_s, 4 << 20);
        startListener();
        QSignalSpy failed(m_listener.get(), &CListenSocket::requestFailed);
        const qsizetype each = 1536 * 1024;
        std::vector<RawPeer*> stalled;
        for (int i = 0; i < 3; ++i) {
            RawPeer* p = peer(QHostAddress(u"127.0.0.%1"_s.arg(20 + i)));
            QVERIFY(p->connected());
            std::unique_ptr<CCrypt> crypt = exchangeKeys(*p);
            QVERIFY(crypt);
            quint32 length = 0;
            const QByteArray cipher = partialBody(*crypt, each, 10u << 20, &length);
            p->send(lengthBytes(length) + cipher);
            stalled.push_back(p);
            if (i < 2) {
                QTRY_VERIFY(m_listener->memoryInUse() >= (i + 1) * each);
                // What arrived, not the capacity of the buffers that hold it.
                QVERIFY2(m_listener->memoryInUse() < (i + 1) * (each + 1024),
                         qPrintable(QString::number(m_listener->memoryInUse())));
            }
        }
        // The third would pass 4 MiB: the first gives way at once, the others stay.
        QVERIFY(stalled[0]->closedByPeer(1000));
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.at(0).at(1).toString().contains(
                     u"a memória para notas em recepção estava cheia"_s),
                 qPrintable(failed.at(0).at(1).toString()));
        QTRY_VERIFY(m_listener->memoryInUse() >= 2 * each);
        QCOMPARE(m_listener->connectionCount(), 2);
        QVERIFY(m_listener->memoryInUse() <= (4 << 20));
        // Dropped for falling behind, the stalled ones give their memory back.
        QVERIFY(stalled[1]->closedByPeer(5000));
        QVERIFY(stalled[2]->closedByPeer(5000));
        QTRY_COMPARE(m_listener->memoryInUse(), 0);
        // And a note with 3 MiB attached comes through, which memory never bounded.
        QSignalSpy received(m_listener.get(), &CListenSocket::noteReceived);
        RawPeer* p = peer(QHostAddress(u"127.0.0.30"_s));
        QVERIFY(p->connected());
        std::unique_ptr<CCrypt> crypt = exchangeKeys(*p);
        QVERIFY(crypt);
        const QByteArray plain =
            NoteCodec::encode(makeNote(u"t"_s, {{u"a"_s, randomBytes(5 << 20, 8)}}));
        p->send(lengthBytes(quint32(plain.size())) + crypt->Encrypt(plain)->bytes());
        QVERIFY(received.wait(5000) || received.size() == 1);
        QVERIFY(p->closedByPeer());
        QTRY_COMPARE(m_listener->memoryInUse(), 0);
    }

    // A note that would leave the disk without its margin is refused before a byte of it is
    // written; notes under way count against the room they announced.
    void refusedForLackOfDiskSpace()
    {
        m_listener.reset();
        m_env->setDword(u"TempoLimiteLeitura"_s, 3000);
        startListener();
        const qint64 margin = m_listener->diskReservation().margin();
        // 10 MiB free, less what the notes under way have written.
        m_listener->diskReservation().setFreeSpaceProbe([this, margin](const QString&) {
            qint64 free = margin + (10 << 20);
            for (const QFileInfo& file : incomingFiles())
                free -= file.size();
            return free;
        });
        QSignalSpy failed(m_listener.get(), &CListenSocket::requestFailed);

        // 6 MiB announced and stalled after 1 MiB: it holds 6 of the 10 MiB, 1 written and 5
        // reserved.
        RawPeer* first = peer();
        QVERIFY(first->connected());
        std::unique_ptr<CCrypt> crypt = exchangeKeys(*first);
        QVERIFY(crypt);
        quint32 length = 0;
        const QByteArray cipher = partialPayload(*crypt, 1 << 20, 6u << 20, &length);
        first->send(lengthBytes(length) + cipher);
        QTRY_COMPARE(incomingFiles().size(), 1);

        // 11 MiB could not fit even in place of the first: refused at once, the first stays,
        // and no file of it appears.
        RawPeer* huge = peer(QHostAddress(u"127.0.0.39"_s));
        QVERIFY(huge->connected());
        std::unique_ptr<CCrypt> crypt1 = exchangeKeys(*huge);
        QVERIFY(crypt1);
        huge->send(lengthBytes(11u << 20));
        QVERIFY(huge->closedByPeer(2000));
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY2(failed.at(0).at(1).toString().contains(u"espaço livre"_s),
                 qPrintable(failed.at(0).at(1).toString()));
        QCOMPARE(incomingFiles().size(), 1);
        QCOMPARE(m_listener->connectionCount(), 1);

        // 5 MiB fits only in place of the first, which gives way.
        RawPeer* second = peer(QHostAddress(u"127.0.0.40"_s));
        QVERIFY(second->connected());
        std::unique_ptr<CCrypt> crypt2 = exchangeKeys(*second);
        QVERIFY(crypt2);
        second->send(lengthBytes(5u << 20));
        QVERIFY(first->closedByPeer(2000));
        QTRY_COMPARE(failed.size(), 2);
        QVERIFY2(failed.at(1).at(1).toString().contains(u"espaço reservado no disco"_s),
                 qPrintable(failed.at(1).at(1).toString()));
        QCOMPARE(second->socket().state(), QAbstractSocket::ConnectedState);
        QTRY_COMPARE(incomingFiles().size(), 1); // the second's

        // 3 MiB fits beside the second.
        RawPeer* third = peer(QHostAddress(u"127.0.0.41"_s));
        QVERIFY(third->connected());
        std::unique_ptr<CCrypt> crypt3 = exchangeKeys(*third);
        QVERIFY(crypt3);
        QSignalSpy received(m_listener.get(), &CListenSocket::noteReceived);
        const QByteArray plain =
            NoteCodec::encode(makeNote(u"t"_s, {{u"a"_s, randomBytes(3 << 20, 5)}}));
        QVERIFY(plain.size() < (4 << 20));
        third->send(lengthBytes(quint32(plain.size())) + crypt3->Encrypt(plain)->bytes());
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 5000);
        QCOMPARE(failed.size(), 2);
    }

    void connectionsPerAddressCapped()
    {
        m_listener.reset();
        m_env->setDword(u"MaximoConexoesPorEndereco"_s, 2);
        m_env->setDword(u"TempoLimiteLeitura"_s, 5000); // nobody is dropped for silence here
        startListener();
        RawPeer* a = peer();
        RawPeer* b = peer();
        QVERIFY(a->connected());
        QVERIFY(b->connected());
        QTRY_COMPARE(m_listener->connectionCount(), 2);
        QElapsedTimer clock;
        clock.start();
        RawPeer* third = peer();
        QVERIFY(third->closedByPeer(2000));
        QVERIFY(clock.elapsed() < 1000);
        QCOMPARE(m_listener->connectionCount(), 2);
        // Another computer is served at once.
        RawPeer* other = peer(QHostAddress(u"127.0.0.9"_s));
        QVERIFY(other->connected());
        other->send("id  OTHER");
        QCOMPARE(other->readUntilNul(1000), QByteArray("RESPONDER\0", 10));
    }

    // All places taken, one computer holding most: a newcomer takes one of that computer's.
    void newPeerFindsRoom()
    {
        m_listener.reset();
        m_env->setDword(u"MaximoConexoes"_s, 4);
        m_env->setDword(u"MaximoConexoesPorEndereco"_s, 3);
        m_env->setDword(u"TempoLimiteLeitura"_s, 5000);
        startListener();
        std::vector<RawPeer*> busy;
        for (int i = 0; i < 3; ++i) {
            busy.push_back(peer());
            QVERIFY(busy.back()->connected());
        }
        RawPeer* second = peer(QHostAddress(u"127.0.0.9"_s));
        QVERIFY(second->connected());
        QTRY_COMPARE(m_listener->connectionCount(), 4);
        RawPeer* newcomer = peer(QHostAddress(u"127.0.0.10"_s));
        QVERIFY(newcomer->connected());
        newcomer->send("id  NEW");
        QCOMPARE(newcomer->readUntilNul(1000), QByteArray("RESPONDER\0", 10));
        // The oldest of the busiest computer's connections made the room.
        QVERIFY(busy[0]->closedByPeer(1000));
        QCOMPARE(m_listener->connectionCount(), 4);
        second->send("id  SECOND");
        QCOMPARE(second->readUntilNul(1000), QByteArray("RESPONDER\0", 10));
        // So does a fifth, while one computer holds two places.
        RawPeer* fifth = peer(QHostAddress(u"127.0.0.11"_s));
        QVERIFY(fifth->connected());
        fifth->send("id  FIFTH");
        QCOMPARE(fifth->readUntilNul(1000), QByteArray("RESPONDER\0", 10));
        QVERIFY(busy[1]->closedByPeer(1000));
        // Now no one holds more than one and all keep up: the one open longest for the fewest
        // bytes gives way to a sixth, the last of the busy computer's, which never sent a byte.
        RawPeer* sixth = peer(QHostAddress(u"127.0.0.12"_s));
        QVERIFY(sixth->connected());
        sixth->send("id  SIXTH");
        QCOMPARE(sixth->readUntilNul(1000), QByteArray("RESPONDER\0", 10));
        QVERIFY(busy[2]->closedByPeer(1000));
        QCOMPARE(second->socket().state(), QAbstractSocket::ConnectedState);
        QCOMPARE(m_listener->connectionCount(), 4);
    }

    // Connections that wait for the length (which may take long, see its own wait) hold their
    // places only until a newcomer needs one: the one waiting longest gives way, and its note
    // is told as dropped.
    void waitingForTheLengthGivesWay()
    {
        m_listener.reset();
        m_env->setDword(u"MaximoConexoes"_s, 3);
        m_env->setDword(u"TempoEsperaTamanho"_s, 60000);
        startListener();
        QSignalSpy failed(m_listener.get(), &CListenSocket::requestFailed);
        std::vector<RawPeer*> waiting;
        for (int i = 0; i < 3; ++i) {
            RawPeer* p = peer(QHostAddress(u"127.0.0.%1"_s.arg(70 + i)));
            QVERIFY(p->connected());
            QVERIFY(exchangeKeys(*p));
            waiting.push_back(p);
            QTest::qWait(50);
        }
        QTest::qWait(800); // past the read time-out: only the length's own wait holds them
        QCOMPARE(m_listener->connectionCount(), 3);
        RawPeer* newcomer = peer(QHostAddress(u"127.0.0.80"_s));
        QVERIFY(newcomer->connected());
        newcomer->send("id  NEW");
        QCOMPARE(newcomer->readUntilNul(1000), QByteArray("RESPONDER\0", 10));
        QVERIFY(waiting[0]->closedByPeer(1000));
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY2(failed.at(0).at(1).toString().contains(
                     u"Nota de 127.0.0.70 descartada: todas as conexões estavam ocupadas"_s),
                 qPrintable(failed.at(0).at(1).toString()));
        QCOMPARE(waiting[1]->socket().state(), QAbstractSocket::ConnectedState);
        QCOMPARE(waiting[2]->socket().state(), QAbstractSocket::ConnectedState);
    }

    void connectionLimit()
    {
        m_listener.reset();
        m_env->setDword(u"MaximoConexoes"_s, 3);
        startListener();
        std::vector<RawPeer*> open;
        for (int i = 0; i < 3; ++i) {
            open.push_back(peer());
            QVERIFY(open.back()->connected());
        }
        QTRY_COMPARE(m_listener->connectionCount(), 3);
        RawPeer* extra = peer();
        QVERIFY(extra->closedByPeer(2000));
        QCOMPARE(m_listener->connectionCount(), 3);
        // The open ones are still served.
        open[0]->send("id  A");
        QCOMPARE(open[0]->readUntilNul(), QByteArray("RESPONDER\0", 10));
        // Once one ends, a new one is taken.
        open[1]->socket().disconnectFromHost();
        QTRY_COMPARE(m_listener->connectionCount(), 2);
        RawPeer* later = peer();
        QVERIFY(later->connected());
        later->send("id  B");
        QCOMPARE(later->readUntilNul(), QByteArray("RESPONDER\0", 10));
    }

    // A value the user mistyped is an error at start, not the default in its place.
    void mistypedSettingIsAnError_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("error");
        const QString port =
            u"Valor inválido em \"Porta\": \"%1\" (esperado um número de 1 a 65535)"_s;
        const QString address =
            u"Valor inválido em \"EnderecoEscuta\": \"%1\" (esperado um endereço "
            u"IPv4, ou vazio para todos)"_s;
        QTest::newRow("port with a letter")
            << u"Porta"_s << QVariant(u"3266l"_s) << port.arg(u"3266l"_s);
        QTest::newRow("port 0") << u"Porta"_s << QVariant(0u) << port.arg(0);
        QTest::newRow("port too high") << u"Porta"_s << QVariant(70000u) << port.arg(70000);
        QTest::newRow("address out of range") << u"EnderecoEscuta"_s << QVariant(u"192.168.1.300"_s)
                                              << address.arg(u"192.168.1.300"_s);
        QTest::newRow("address with a comma")
            << u"EnderecoEscuta"_s << QVariant(u"127,0,0,2"_s) << address.arg(u"127,0,0,2"_s);
        // Both are addresses to the system's parser (1.2.0.3; 8 in octal), never what was meant.
        QTest::newRow("address of three groups")
            << u"EnderecoEscuta"_s << QVariant(u"1.2.3"_s) << address.arg(u"1.2.3"_s);
        QTest::newRow("address with a leading zero")
            << u"EnderecoEscuta"_s << QVariant(u"127.0.0.010"_s) << address.arg(u"127.0.0.010"_s);
        QTest::newRow("address empty: every address")
            << u"EnderecoEscuta"_s << QVariant(u""_s) << QString();
    }
    void mistypedSettingIsAnError()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(QString, error);
        m_listener.reset();
        {
            platform::Settings settings;
            if (value.typeId() == QMetaType::QString)
                QVERIFY(settings.setString(name, value.toString()));
            else
                QVERIFY(settings.setDword(name, value.toUInt()));
        }
        CListenSocket fromSettings;
        if (name != u"Porta"_s)
            fromSettings.setPort(0);
        const Status s = fromSettings.Listen();
        QCOMPARE(s.ok() ? QString() : s.error(), error);
        // What the command line sets instead is used.
        CListenSocket overridden;
        overridden.setPort(0);
        overridden.setListenAddress(kResponder);
        QVERIFY(overridden.Listen().ok());
    }

    void secondInstanceCannotBind()
    {
        CListenSocket second;
        second.setListenAddress(kResponder);
        second.setPort(m_listener->port());
        const Status s = second.Listen();
        QVERIFY(!s.ok());
        QCOMPARE(s.error(), u"Erro criando socket para a porta %1\nA porta já está em uso por "
                            u"outro programa."_s.arg(m_listener->port()));
        // The first one still answers.
        RawPeer* p = peer();
        QVERIFY(p->connected());
        p->send("id  X");
        QCOMPARE(p->readUntilNul(), QByteArray("RESPONDER\0", 10));
    }

    void sameKeyForEveryConnection()
    {
        RawPeer* a = peer();
        RawPeer* b = peer();
        QVERIFY(a->connected() && b->connected());
        a->send("puk");
        b->send("puk");
        const QByteArray ka = a->read(68);
        QCOMPARE(ka.size(), 68);
        QCOMPARE(b->read(68), ka);
        QCOMPARE(ka.left(8), QByteArray::fromHex("0602000000a40000"));
    }
    // Every address holds one connection that trickles: a newcomer from another address takes
    // the place of one that falls behind its rate, which is told as a dropped note.
    void newcomerTakesThePlaceOfOneBehind()
    {
        m_listener.reset();
        m_env->setDword(u"MaximoConexoes"_s, 4);
        m_env->setDword(u"TempoLimiteLeitura"_s, 3000);
        startListener();
        QSignalSpy failed(m_listener.get(), &CListenSocket::requestFailed);
        std::vector<RawPeer*> slow;
        std::vector<std::unique_ptr<CCrypt>> keys;
        for (int i = 0; i < 4; ++i) {
            RawPeer* p = peer(QHostAddress(u"127.0.0.%1"_s.arg(50 + i)));
            QVERIFY(p->connected());
            keys.push_back(exchangeKeys(*p));
            QVERIFY(keys.back());
            const QByteArray plain = NoteCodec::encode(makeNote(u"t"_s, {}));
            p->send(lengthBytes(1u << 20) + keys.back()->Encrypt(plain)->bytes());
            slow.push_back(p);
        }
        QTRY_COMPARE(m_listener->connectionCount(), 4);
        QTest::qWait(500); // long enough to be judged, well within a window
        QCOMPARE(m_listener->connectionCount(), 4);
        QVERIFY(failed.isEmpty());

        RawPeer* newcomer = peer(QHostAddress(u"127.0.0.60"_s));
        QVERIFY(newcomer->connected());
        newcomer->send("id  NEW");
        QCOMPARE(newcomer->readUntilNul(1000), QByteArray("RESPONDER\0", 10));
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY2(failed.at(0).at(1).toString().contains(u"abaixo da taxa mínima"_s),
                 qPrintable(failed.at(0).at(1).toString()));
        // Exactly one of the slow ones gave way.
        const auto closed = [&slow] {
            return std::count_if(slow.begin(), slow.end(),
                                 [](RawPeer* p) { return p->closedByPeer(0); });
        };
        QTRY_COMPARE(closed(), 1);
        QCOMPARE(m_listener->connectionCount(), 4);
    }

    // A connection from an address that has all its places is refused with a reset, like
    // every other refusal, not closed in order.
    void refusalAtThePerAddressCapResets()
    {
        m_listener.reset();
        m_env->setDword(u"MaximoConexoesPorEndereco"_s, 1);
        m_env->setDword(u"TempoLimiteLeitura"_s, 5000);
        startListener();
        RawPeer* first = peer();
        QVERIFY(first->connected());
        QTRY_COMPARE(m_listener->connectionCount(), 1);

        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        auto closeFd = qScopeGuard([fd] { ::close(fd); });
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(kPeer.toIPv4Address());
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(m_listener->port());
        remote.sin_addr.s_addr = htonl(kResponder.toIPv4Address());
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote), 0);
        // Nothing sent: even a peer with nothing unread is reset.
        pollfd waitFor{fd, POLLIN, 0};
        QVERIFY(QTest::qWaitFor([&] { return ::poll(&waitFor, 1, 0) > 0; }, 3000));
        char byte = 0;
        errno = 0;
        const ssize_t got = ::recv(fd, &byte, 1, 0);
        QCOMPARE(got, ssize_t(-1)); // 0 would be an orderly close
        QCOMPARE(errno, ECONNRESET);
        QCOMPARE(m_listener->connectionCount(), 1);
    }

    // The length may come long after the key acknowledgement (a sender may encrypt the whole
    // note first): it has a wait of its own, counted from the acknowledgement. Past it the
    // note is dropped, and told.
    void lengthWaitsFromTheKeyAcknowledgement_data()
    {
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<bool>("stored");
        // Read time-out 300 ms, the length's own wait 1500 ms.
        QTest::newRow("pause past the read time-out") << 900 << true;
        QTest::newRow("pause past the length's wait") << 2000 << false;
    }
    void lengthWaitsFromTheKeyAcknowledgement()
    {
        QFETCH(int, pauseMs);
        QFETCH(bool, stored);
        m_listener.reset();
        m_env->setDword(u"TempoLimiteLeitura"_s, 300);
        m_env->setDword(u"TempoEsperaTamanho"_s, 1500);
        startListener();
        QSignalSpy failed(m_listener.get(), &CListenSocket::requestFailed);
        QSignalSpy received(m_listener.get(), &CListenSocket::noteReceived);
        RawPeer* p = peer();
        QVERIFY(p->connected());
        p->send("id  SLOWPC");
        QCOMPARE(p->readUntilNul(), QByteArray("RESPONDER\0", 10));
        std::unique_ptr<CCrypt> crypt = exchangeKeys(*p);
        QVERIFY(crypt);
        const QByteArray plain = NoteCodec::encode(makeNote(u"t"_s, {}));
        const QByteArray cipher = crypt->Encrypt(plain)->bytes();
        const bool closedEarly = p->closedByPeer(pauseMs);
        if (stored) {
            QVERIFY(!closedEarly);
            p->send(lengthBytes(quint32(cipher.size())) + cipher);
            QTRY_COMPARE(received.size(), 1);
            QVERIFY(failed.isEmpty());
            return;
        }
        QVERIFY(closedEarly);
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.at(0).at(1).toString().contains(
                     u"Nota de 127.0.0.3 descartada: o tamanho da nota não chegou a tempo"_s),
                 qPrintable(failed.at(0).at(1).toString()));
        QVERIFY(received.isEmpty());
    }

    // A name that comes after its wait is still the name: before any key nothing can be a
    // payload. The sender goes on with its key request, in the same write or the next.
    void lateNameIsTheName_data()
    {
        QTest::addColumn<bool>("withKeyRequest");
        QTest::newRow("name alone") << false;
        QTest::newRow("name and key request together") << true;
    }
    void lateNameIsTheName()
    {
        QFETCH(bool, withKeyRequest);
        QSignalSpy failed(m_listener.get(), &CListenSocket::requestFailed);
        RawPeer* p = peer();
        QVERIFY(p->connected());
        p->send("id  ");
        // Answered when the name's wait (200 ms) ends.
        QCOMPARE(p->readUntilNul(), QByteArray("RESPONDER\0", 10));
        QTest::qWait(100);
        p->send(withKeyRequest ? QByteArray("LATEPCpuk") : QByteArray("LATEPC"));
        if (!withKeyRequest) {
            QTest::qWait(100);
            p->send("puk");
        }
        QCOMPARE(p->read(68).size(), 68);
        QVERIFY(failed.isEmpty());
        QTRY_COMPARE(CListaContatos(contactsPath()).GetName(ipv4ToDword({127, 0, 0, 3})),
                     u"LATEPC"_s);
    }
    // A note that arrived whole and waits to be stored never gives way: the newcomer is
    // refused while it waits, and the note's sender still sees its orderly close.
    void noteBeingStoredNeverGivesWay()
    {
        m_listener.reset();
        m_env->setDword(u"MaximoConexoes"_s, 1);
        startListener();
        m_listener->setStoreConfirmation(true);
        QSignalSpy received(m_listener.get(), &CListenSocket::noteReceived);
        RawPeer* p = peer();
        QVERIFY(p->connected());
        std::unique_ptr<CCrypt> crypt = exchangeKeys(*p);
        QVERIFY(crypt);
        const QByteArray plain = NoteCodec::encode(makeNote(u"t"_s, {}));
        p->send(lengthBytes(quint32(plain.size())) + crypt->Encrypt(plain)->bytes());
        QTRY_COMPARE(received.size(), 1);
        QTest::qWait(100); // open longest, for few bytes: it would be the first to go

        RawPeer* newcomer = peer(QHostAddress(u"127.0.0.90"_s));
        QVERIFY(newcomer->closedByPeer(2000));
        QCOMPARE(p->socket().state(), QAbstractSocket::ConnectedState);
        m_listener->confirmStored(received.at(0).at(3).toULongLong(), true);
        QVERIFY(p->closedByPeer());
    }
};

QTEST_GUILESS_MAIN(TestCListenSocket)
#include "TestCListenSocket.moc"
