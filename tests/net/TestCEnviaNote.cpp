#include "RefusedPort.h"
#include "ThrottledReceiver.h"
#include "TransferFixture.h"

#include "contacts/CListaContatos.h"
#include "net/CEnviaNote.h"
#include "net/CListenSocket.h"
#include "notes/NoteCodec.h"
#include "notes/NoteLayout.h"
#include "notes/NoteStore.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTcpServer>
#include <QTimer>

#include <sys/socket.h>

namespace {

// Closing such a socket resets the connection.
void setZeroLinger(QTcpSocket& socket)
{
    linger l{1, 0};
    ::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

} // namespace

// What a sender reported, in order, as the GUI thread sees it (queued).
class Recorder : public QObject
{
public:
    explicit Recorder(CEnviaNote* sender)
    {
        connect(sender, &CEnviaNote::progress, this, [this](const QString& n, const QString& a) {
            events << u"progress|%1|%2"_s.arg(n, a);
        });
        connect(sender, &CEnviaNote::result, this,
                [this](const QString& a) { events << u"result|%1"_s.arg(a); });
        connect(sender, &CEnviaNote::finished, this,
                [this](int code) { events << u"finished|%1"_s.arg(code); });
        connect(sender, &CEnviaNote::closeRequested, this, [this] { events << u"close"_s; });
        connect(sender, &CEnviaNote::recipientFailed, this,
                [this](const QString& r, const QString& why) { reasons.insert(r, why); });
    }
    bool waitFinished(int count = 1, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([&] { return finishedCount() >= count; }, timeoutMs);
    }
    int finishedCount() const
    {
        int n = 0;
        for (const QString& e : events)
            n += e.startsWith(u"finished|"_s) ? 1 : 0;
        return n;
    }
    QStringList events;
    QHash<QString, QString> reasons;
};

class TestCEnviaNote : public QObject
{
    Q_OBJECT

private:
    const QHostAddress kResponder{u"127.0.0.4"_s};
    const QHostAddress kSender{u"127.0.0.5"_s};
    std::unique_ptr<IsolatedEnvironment> m_env;
    quint16 m_port = 0; // where this test's responder listens

    QString contactsPath() const { return m_env->path() + u"/contatos.lst"_s; }

    std::unique_ptr<CListenSocket> responder(const QHostAddress& at, const QString& name)
    {
        auto r = std::make_unique<CListenSocket>();
        r->setListenAddress(at);
        r->setPort(0);
        r->setHostName(name);
        const Status s = r->Listen();
        if (!s.ok())
            qWarning("%s", qPrintable(s.error()));
        m_port = r->port();
        return s.ok() ? std::move(r) : nullptr;
    }
    void configure(CEnviaNote& sender)
    {
        sender.setPort(m_port);
        sender.setLocalAddress(kSender);
        sender.setLocalHostName(u"SENDER"_s);
        sender.setTimeouts(1000, 800, 2000);
    }
    // A port on which nobody listens.
    static quint16 freePort(const QHostAddress& at)
    {
        QTcpServer probe;
        return probe.listen(at, 0) ? probe.serverPort() : 0;
    }

private Q_SLOTS:
    void init() { m_env = std::make_unique<IsolatedEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void dottedAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dotted");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << u"10.0.0.7"_s << true << QByteArray::fromHex("0a000007");
        QTest::newRow("large groups keep low bits")
            << u"999.1.1.1"_s << true << QByteArray::fromHex("e7010101");
        QTest::newRow("two groups") << u"1.2"_s << true << QByteArray::fromHex("01020000");
        QTest::newRow("empty") << QString() << true << QByteArray(4, '\0');
        QTest::newRow("four digits") << u"1234.1.1.1"_s << false << QByteArray(4, '\0');
        QTest::newRow("five groups") << u"1.2.3.4.5"_s << false << QByteArray(4, '\0');
        QTest::newRow("host name") << u"host-1"_s << false << QByteArray(4, '\0');
        QTest::newRow("space") << u"10.0.0.7 "_s << false << QByteArray(4, '\0');
    }
    void dottedAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, dotted);
        QFETCH(QByteArray, bytes);
        QCOMPARE(IsDottedAddress(text), dotted);
        const Ipv4Bytes b = ParseDottedAddress(text);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(b.data()), 4), bytes);
    }

    void completeSend()
    {
        auto r = responder(kResponder, u"PC7"_s);
        QVERIFY(r);
        QSignalSpy received(r.get(), &CListenSocket::noteReceived);
        {
            CListaContatos known(contactsPath());
            known.AddOrUpdate(ipv4ToDword({127, 0, 0, 4}), u"OLDNAME"_s);
        }
        const NoteRecord note = makeNote(u"Com anexos"_s, {{u"one.bin"_s, randomBytes(70000, 7)},
                                                           {u"two.txt"_s, "hello"},
                                                           {u"zero"_s, QByteArray()}});
        CEnviaNote sender;
        configure(sender);
        Recorder rec(&sender);
        sender.SendNote(note, {u"127.0.0.4"_s}, true);
        QVERIFY(rec.waitFinished());
        QCOMPARE(rec.events,
                 (QStringList{u"progress|OLDNAME|127.0.0.4"_s, u"progress|PC7|127.0.0.4"_s,
                              u"result|127.0.0.4"_s, u"finished|0"_s, u"close"_s}));
        QCOMPARE(received.size(), 1);
        const NoteRecord got = received.at(0).at(0).value<NoteRecord>();
        QVERIFY(sameNoteContent(got, note));
        // The payload carries the address of the interface that reached the recipient.
        QCOMPARE(got.senderAddress, (Ipv4Bytes{127, 0, 0, 5}));
        QCOMPARE(received.at(0).at(2).toString(), u"SENDER"_s);
        // Both sides learnt the other.
        CListaContatos contacts(contactsPath());
        QCOMPARE(contacts.GetName(ipv4ToDword({127, 0, 0, 4})), u"PC7"_s);
        QCOMPARE(contacts.GetName(ipv4ToDword({127, 0, 0, 5})), u"SENDER"_s);
    }

    // A note read from its file (its large attachment left on the disk), sent, and stored by
    // the receiver is the same file, byte for byte, but for the sender address.
    void storedNoteTravelsByteForByte()
    {
        const NoteStore here(m_env->path() + u"/here"_s);
        const NoteStore there(m_env->path() + u"/there"_s);
        QVERIFY(QDir().mkpath(here.existingNotesFolder()) &&
                QDir().mkpath(there.existingNotesFolder()));
        NoteRecord note = makeNote(u"Arquivo"_s, {{u"grande.bin"_s, randomBytes(3 << 20, 11)},
                                                  {u"pequeno.txt"_s, "texto"}});
        note.senderAddress = {192, 168, 1, 20};
        const Result<QString> original = here.SaveNote(note);
        QVERIFY(original.ok());
        const Result<NoteRecord> loaded = here.LoadNote(*original);
        QVERIFY(loaded.ok());
        QVERIFY(loaded->attachments[0].isOnDisk());

        auto r = responder(kResponder, u"PC7"_s);
        QVERIFY(r);
        r->setIncomingFolder(there.existingNotesFolder());
        QString stored;
        connect(r.get(), &CListenSocket::noteReceived, this,
                [&](const NoteRecord&, const Ipv4Bytes&, const QString&, quint64,
                    const std::shared_ptr<platform::PendingFile>& file) {
                    const Result<QString> path = there.claimNote(*file);
                    stored = path.ok() ? *path : path.error();
                });
        CEnviaNote sender;
        configure(sender);
        Recorder rec(&sender);
        sender.SendNote(*loaded, {u"127.0.0.4"_s}, false);
        QVERIFY(rec.waitFinished());
        QVERIFY(rec.events.contains(u"finished|0"_s));
        QCOMPARE(stored, there.existingNotesFolder() + u"Note0001.note"_s);
        const QByteArray sent = readFile(*original);
        const QByteArray got = readFile(stored);
        QCOMPARE(got.size(), sent.size());
        const int at = NoteLayout::kSender;
        QCOMPARE(got.mid(at, 4), QByteArray("\x7f\x00\x00\x05", 4));
        QCOMPARE(sent.mid(at, 4), QByteArray("\xc0\xa8\x01\x14", 4));
        QVERIFY(got.left(at) == sent.left(at));
        QVERIFY(got.mid(at + 4) == sent.mid(at + 4));
    }

    void hostNameRecipient()
    {
        // localhost is 127.0.0.1: the second progress names the dotted address.
        auto r = responder(QHostAddress(u"127.0.0.1"_s), u"PC1"_s);
        QVERIFY(r);
        CEnviaNote sender;
        sender.setPort(r->port());
        sender.setLocalHostName(u"SENDER"_s);
        sender.setTimeouts(1000, 800);
        Recorder rec(&sender);
        sender.SendNote(makeNote(u"x"_s, {}), {u"localhost"_s}, false);
        QVERIFY(rec.waitFinished());
        QCOMPARE(rec.events, (QStringList{u"progress||localhost"_s, u"progress|PC1|127.0.0.1"_s,
                                          u"result|127.0.0.1"_s, u"finished|0"_s}));
        CListaContatos contacts(contactsPath());
        QCOMPARE(contacts.GetName(ipv4ToDword({127, 0, 0, 1})), u"PC1"_s);
    }

    // A responder answers at most 14 bytes of its name.
    void longResponderName()
    {
        const QString name40 = u"a-very-long-host-name-of-forty-chars-xyz"_s;
        QCOMPARE(name40.size(), 40);
        auto r = responder(kResponder, name40);
        QVERIFY(r);
        QSignalSpy received(r.get(), &CListenSocket::noteReceived);
        CEnviaNote sender;
        configure(sender);
        Recorder rec(&sender);
        sender.SendNote(makeNote(u"x"_s, {}), {u"127.0.0.4"_s}, false);
        QVERIFY(rec.waitFinished());
        QVERIFY(rec.events.contains(u"progress|%1|127.0.0.4"_s.arg(name40.left(14))));
        QVERIFY(rec.events.contains(u"finished|0"_s));
        QCOMPARE(received.size(), 1);
        CListaContatos contacts(contactsPath());
        QCOMPARE(contacts.GetName(ipv4ToDword({127, 0, 0, 4})), name40.left(14));
    }

    void unreachableRecipients_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("nobody listens") << u"refused"_s;
        QTest::newRow("accepts, never answers") << u"silent"_s;
        QTest::newRow("answers 0 at the key step") << u"zero"_s;
        QTest::newRow("garbage public key") << u"garbage"_s;
        QTest::newRow("closes during the payload") << u"drop"_s;
        QTest::newRow("stops reading, large note") << u"stall"_s;
        // A note that fits the socket buffers: every byte goes out, the close never comes.
        QTest::newRow("never confirms the end") << u"noclose"_s;
        // Takes every byte, then resets instead of closing in order.
        QTest::newRow("resets after the whole payload") << u"reset"_s;
    }
    void unreachableRecipients()
    {
        QFETCH(QString, kind);
        {
            CListaContatos known(contactsPath());
            known.AddOrUpdate(ipv4ToDword({127, 0, 0, 4}), u"KNOWN"_s);
        }
        // A real key pair, so that each fake gets as far as its fault.
        CCrypt keys;
        QVERIFY(keys.GenerateKeyPair().ok());
        const QByteArray publicKey = keys.ExportPublicKey()->bytes();
        QTcpServer fake;
        std::vector<std::unique_ptr<QTcpSocket>> held;
        qint64 payloadBytes = 0;
        // Refused: the test holds the port and never listens on it.
        std::optional<RefusedPort> refused;
        if (kind == u"refused"_s) {
            refused.emplace(kResponder);
            QVERIFY(refused->isValid());
            m_port = refused->port();
        } else {
            m_port = freePort(kResponder);
        }
        if (kind != u"refused"_s) {
            QVERIFY(fake.listen(kResponder, m_port));
            connect(&fake, &QTcpServer::newConnection, this, [&] {
                QTcpSocket* s = fake.nextPendingConnection();
                held.emplace_back(s);
                s->setParent(nullptr);
                connect(s, &QTcpSocket::readyRead, s, [s, kind, publicKey, &payloadBytes] {
                    const QByteArray in = s->readAll();
                    if (kind == u"silent"_s)
                        return;
                    if (s->property("payload").toBool()) {
                        payloadBytes += in.size();
                        if (kind == u"drop"_s)
                            s->abort();
                        return;
                    }
                    if (in.startsWith("id  ")) {
                        s->write(QByteArray("FAKE\0", 5));
                    } else if (in.startsWith("puk")) {
                        if (kind == u"garbage"_s) {
                            QByteArray blob = QByteArray::fromHex("0602000000a4000052534131");
                            blob += lengthBytes(384) + QByteArray(52, 'x');
                            s->write(blob);
                        } else {
                            s->write(publicKey);
                        }
                    } else if (in.size() == 60) {
                        s->write(kind == u"zero"_s ? QByteArray(1, '\0') : QByteArray("1"));
                        s->setProperty("payload", true);
                        // Holding one unread byte, the socket stops reading: it never sees
                        // the end of the stream and never closes.
                        if (kind == u"stall"_s || kind == u"noclose"_s)
                            s->setReadBufferSize(1);
                        // The socket closes when the sender's end of stream comes; with a zero
                        // linger that close is a reset.
                        if (kind == u"reset"_s)
                            setZeroLinger(*s);
                    }
                });
            });
        }
        CEnviaNote sender;
        configure(sender);
        Recorder rec(&sender);
        // Large enough that the payload is still going when "drop" aborts; small enough for the
        // socket buffers when every byte is to go out and only the close is missing.
        const qsizetype size = kind == u"noclose"_s || kind == u"reset"_s ? 3000 : 8 << 20;
        sender.SendNote(makeNote(u"x"_s, {{u"big"_s, randomBytes(size, 9)}}), {u"127.0.0.4"_s},
                        true);
        QVERIFY(rec.waitFinished());
        QVERIFY(rec.events.contains(u"finished|2"_s));
        QVERIFY(!rec.events.contains(u"close"_s));
        QVERIFY(!rec.events.join(u' ').contains(u"result|"_s));
        QVERIFY(!rec.reasons.value(u"127.0.0.4"_s).isEmpty());
        if (kind == u"reset"_s)
            QCOMPARE(payloadBytes, qint64(4) + NoteCodec::encodedSize(makeNote(
                                                   u"x"_s, {{u"big"_s, randomBytes(size, 9)}})));
        if (kind == u"noclose"_s)
            QCOMPARE(rec.reasons.value(u"127.0.0.4"_s),
                     u"o destinatário não confirmou o recebimento da nota"_s);
        if (kind == u"garbage"_s)
            QVERIFY(rec.reasons.value(u"127.0.0.4"_s).startsWith(CCrypt::msgImportPeerKey()));
        // The fake got as far as its fault.
        if (kind == u"drop"_s)
            QVERIFY(payloadBytes > 0);
        // The contact keeps its text but loses its named mark.
        CListaContatos contacts(contactsPath());
        const int at = contacts.FindByAddress(ipv4ToDword({127, 0, 0, 4}));
        QVERIFY(at >= 0);
        QCOMPARE(int(contacts.GetAt(at).bNamed),
                 kind == u"refused"_s || kind == u"silent"_s ? 0 : 1);
    }

    // The sender hears of delivery only once the receiver has the note on disk.
    void deliveryFollowsStorage_data()
    {
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<int>("code");
        QTest::newRow("stored") << u"stored"_s << 0;
        QTest::newRow("could not store") << u"failed"_s << 2;
        QTest::newRow("receiver gone while storing") << u"gone"_s << 2;
        QTest::newRow("over the receiver's size limit") << u"limit"_s << 2;
    }
    void deliveryFollowsStorage()
    {
        QFETCH(QString, receiver);
        QFETCH(int, code);
        if (receiver == u"limit"_s)
            m_env->setDword(u"TamanhoMaximoNota"_s, 1000);
        auto r = responder(kResponder, u"PC7"_s);
        QVERIFY(r);
        r->setStoreConfirmation(true);
        int notes = 0;
        connect(r.get(), &CListenSocket::noteReceived, this,
                [&](const NoteRecord&, const Ipv4Bytes&, const QString&, quint64 delivery) {
                    ++notes;
                    if (receiver == u"gone"_s) // as if the program died before the note was saved
                        QTimer::singleShot(0, this, [&r] { r.reset(); });
                    else
                        r->confirmStored(delivery, receiver == u"stored"_s);
                });
        CEnviaNote sender;
        configure(sender);
        Recorder rec(&sender);
        sender.SendNote(makeNote(u"x"_s, {{u"a"_s, randomBytes(3000, 3)}}), {u"127.0.0.4"_s}, true);
        QVERIFY(rec.waitFinished());
        QCOMPARE(notes, receiver == u"limit"_s ? 0 : 1);
        QVERIFY(rec.events.contains(u"finished|%1"_s.arg(code)));
        QCOMPARE(rec.events.contains(u"result|127.0.0.4"_s), code == 0);
        QCOMPARE(rec.events.contains(u"close"_s), code == 0);
    }

    // A responder whose name cannot be read is still sent the note, under an empty name.
    void unreadableNameGoesOn()
    {
        CCrypt keys;
        QVERIFY(keys.GenerateKeyPair().ok());
        const QByteArray publicKey = keys.ExportPublicKey()->bytes();
        QTcpServer fake;
        QVERIFY(fake.listen(kResponder, 0));
        m_port = fake.serverPort();
        std::unique_ptr<QTcpSocket> held;
        QByteArray in;
        qint64 payloadBytes = -1;
        connect(&fake, &QTcpServer::newConnection, this, [&] {
            held.reset(fake.nextPendingConnection());
            held->setParent(nullptr);
            QTcpSocket* s = held.get();
            connect(s, &QTcpSocket::readyRead, s, [&, s] {
                in += s->readAll();
                if (payloadBytes >= 0) {
                    payloadBytes += std::exchange(in, {}).size();
                } else if (in.startsWith("id  ")) {
                    in.clear(); // no answer at all
                } else if (in == "puk") {
                    in.clear();
                    s->write(publicKey);
                } else if (in.size() == 60) {
                    in.clear();
                    s->write("1");
                    payloadBytes = 0;
                }
            });
        });
        CEnviaNote sender;
        configure(sender);
        Recorder rec(&sender);
        sender.SendNote(makeNote(u"x"_s, {}), {u"127.0.0.4"_s}, false);
        QVERIFY(rec.waitFinished());
        QCOMPARE(rec.events, (QStringList{u"progress||127.0.0.4"_s, u"progress||127.0.0.4"_s,
                                          u"result|127.0.0.4"_s, u"finished|0"_s}));
        QVERIFY(payloadBytes > 0);
    }

    // Peer connections never go through a proxy that the environment names.
    void proxyIgnored()
    {
        qputenv("http_proxy", "http://127.0.0.1:9");
        qputenv("https_proxy", "http://127.0.0.1:9");
        qputenv("all_proxy", "socks5://127.0.0.1:9");
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        const auto restore = qScopeGuard([] {
            QNetworkProxyFactory::setUseSystemConfiguration(false);
            qunsetenv("http_proxy");
            qunsetenv("https_proxy");
            qunsetenv("all_proxy");
        });
        auto r = responder(kResponder, u"PC7"_s);
        QVERIFY(r);
        QSignalSpy received(r.get(), &CListenSocket::noteReceived);
        CEnviaNote sender;
        configure(sender);
        Recorder rec(&sender);
        sender.SendNote(makeNote(u"x"_s, {}), {u"127.0.0.4"_s}, false);
        QVERIFY(rec.waitFinished());
        QVERIFY2(rec.events.contains(u"finished|0"_s),
                 qPrintable(rec.reasons.value(u"127.0.0.4"_s)));
        QCOMPARE(received.size(), 1);
    }

    // A mistyped port is not replaced by the default one.
    void mistypedPortSendsNothing()
    {
        {
            platform::Settings settings;
            QVERIFY(settings.setString(u"Porta"_s, u"3266l"_s));
        }
        CEnviaNote sender;
        sender.setLocalAddress(kSender);
        sender.setTimeouts(1000, 800);
        Recorder rec(&sender);
        sender.SendNote(makeNote(u"x"_s, {}), {u"127.0.0.4"_s}, false);
        QVERIFY(rec.waitFinished());
        // Not even a connection was tried.
        QCOMPARE(rec.events, (QStringList{u"progress||127.0.0.4"_s, u"finished|2"_s}));
        QVERIFY2(rec.reasons.value(u"127.0.0.4"_s).startsWith(u"Valor inválido em \"Porta\""_s),
                 qPrintable(rec.reasons.value(u"127.0.0.4"_s)));
    }

    void failedRecipientDoesNotStopTheOthers()
    {
        auto r = responder(kResponder, u"PC4"_s);
        QVERIFY(r);
        QSignalSpy received(r.get(), &CListenSocket::noteReceived);
        CEnviaNote sender;
        configure(sender);
        Recorder rec(&sender);
        // 127.0.0.6 has nobody listening: the test holds the port there.
        const RefusedPort nobody(QHostAddress(u"127.0.0.6"_s), m_port);
        QVERIFY(nobody.isValid());
        sender.SendNote(makeNote(u"x"_s, {}), {u"127.0.0.6"_s, u"127.0.0.4"_s}, true);
        QVERIFY(rec.waitFinished());
        QCOMPARE(rec.events, (QStringList{u"progress||127.0.0.6"_s, u"progress||127.0.0.4"_s,
                                          u"progress|PC4|127.0.0.4"_s, u"result|127.0.0.4"_s,
                                          u"finished|2"_s}));
        QCOMPARE(received.size(), 1);
        QVERIFY(rec.reasons.contains(u"127.0.0.6"_s));
    }

    void noRecipient()
    {
        CEnviaNote sender;
        Recorder rec(&sender);
        sender.SendNote(makeNote(u"x"_s, {}), {}, true);
        QVERIFY(rec.waitFinished());
        QCOMPARE(rec.events, (QStringList{u"finished|0"_s, u"close"_s}));
    }

    void secondSendWaitsForTheFirst()
    {
        auto r = responder(kResponder, u"PC7"_s);
        QVERIFY(r);
        QSignalSpy received(r.get(), &CListenSocket::noteReceived);
        CEnviaNote sender;
        configure(sender);
        Recorder rec(&sender);
        // The first send needs the event loop (the responder) to finish; the second SendNote
        // must not start before it, so serve the responder until the first has ended.
        sender.SendNote(makeNote(u"first"_s, {}), {u"127.0.0.4"_s}, false);
        QVERIFY(rec.waitFinished(1));
        QVERIFY(QTest::qWaitFor([&] { return !sender.isSending(); }, 5000));
        sender.SendNote(makeNote(u"second"_s, {}), {u"127.0.0.4"_s}, false);
        QVERIFY(rec.waitFinished(2));
        sender.WaitForSend();
        QVERIFY(!sender.isSending());
        QCOMPARE(received.size(), 2);
        QCOMPARE(received.at(0).at(0).value<NoteRecord>().title, QByteArray("first"));
        QCOMPARE(received.at(1).at(0).value<NoteRecord>().title, QByteArray("second"));
    }

    // A receiver that is merely slow gets the note and the sender says so: the sender waits as
    // long as its bytes keep draining toward the receiver, and once the receiver's system holds
    // them all, as long as the confirmation time-out for the close. One that stops taking bytes
    // is given up after the read time-out without progress.
    void slowReceiver_data()
    {
        QTest::addColumn<qint64>("bytesPerSecond");
        QTest::addColumn<qint64>("stopAfter");
        QTest::addColumn<int>("closeDelayMs");
        QTest::addColumn<int>("noteBytes");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        constexpr qint64 all = std::numeric_limits<qint64>::max();
        // Several times the read time-out (800 ms) to drain what the buffers hold.
        QTest::newRow("reads at 1 MiB/s")
            << qint64(1 << 20) << all << 0 << (4 << 20) << 0 << QString();
        QTest::newRow("closes 2.5 s after the last byte")
            << qint64(0) << all << 2500 << 3000 << 0 << QString();
        QTest::newRow("stops reading for good") << qint64(0) << qint64(1 << 20) << 0 << (24 << 20)
                                                << 2 << u"o destinatário não respondeu a tempo"_s;
        QTest::newRow("slow, then stops reading for good")
            << qint64(1 << 20) << qint64(2 << 20) << 0 << (24 << 20) << 2
            << u"o destinatário não respondeu a tempo"_s;
        // Holds every byte and never closes: given up after the confirmation time-out.
        QTest::newRow("never closes") << qint64(0) << all << 60000 << 3000 << 2
                                      << u"o destinatário não confirmou o recebimento da nota"_s;
    }
    void slowReceiver()
    {
        QFETCH(qint64, bytesPerSecond);
        QFETCH(qint64, stopAfter);
        QFETCH(int, closeDelayMs);
        QFETCH(int, noteBytes);
        QFETCH(int, code);
        QFETCH(QString, reason);
        ThrottledReceiver receiver(kResponder, {bytesPerSecond, stopAfter, closeDelayMs});
        QVERIFY(receiver.isListening());
        m_port = receiver.port();
        CEnviaNote sender;
        configure(sender); // 800 ms without progress, 2 s for the confirmation
        sender.setTimeouts(1000, 800, 4000);
        Recorder rec(&sender);
        const NoteRecord note = makeNote(u"slow"_s, {{u"a"_s, randomBytes(noteBytes, 5)}});
        sender.SendNote(note, {u"127.0.0.4"_s}, false);
        QVERIFY(rec.waitFinished(1, 60000));
        QVERIFY2(rec.events.contains(u"finished|%1"_s.arg(code)),
                 qPrintable(rec.events.join(u' ') + u" / "_s + rec.reasons.value(u"127.0.0.4"_s)));
        QCOMPARE(rec.events.contains(u"result|127.0.0.4"_s), code == 0);
        QCOMPARE(rec.reasons.value(u"127.0.0.4"_s), reason);
        if (code == 0) // every byte came, and the end of the stream
            QCOMPARE(receiver.payloadBytes(), 4 + NoteCodec::encodedSize(note));
        QCOMPARE(receiver.sawEndOfStream(), code == 0 || closeDelayMs > 0);
    }

    // The wait for the confirmation comes from the settings unless set.
    void confirmationTimeoutFromSettings()
    {
        m_env->setDword(u"TempoEsperaConfirmacao"_s, 300);
        ThrottledReceiver receiver(kResponder, {0, std::numeric_limits<qint64>::max(), 60000});
        QVERIFY(receiver.isListening());
        m_port = receiver.port();
        CEnviaNote sender;
        sender.setPort(m_port);
        sender.setLocalAddress(kSender);
        sender.setTimeouts(1000, 20000); // far longer: only the setting can end the wait
        Recorder rec(&sender);
        sender.SendNote(makeNote(u"x"_s, {}), {u"127.0.0.4"_s}, false);
        QVERIFY(rec.waitFinished(1, 15000));
        QVERIFY(rec.events.contains(u"finished|2"_s));
        QCOMPARE(rec.reasons.value(u"127.0.0.4"_s),
                 u"o destinatário não confirmou o recebimento da nota"_s);
    }

    // With no name set, a sender goes by the computer's name, and so does a responder (in the
    // first bytes its answer holds); each side files the other under it.
    void computerNameByDefault()
    {
        const QString computer = QSysInfo::machineHostName();
        QVERIFY(!computer.isEmpty());
        CListenSocket r;
        r.setListenAddress(kResponder);
        r.setPort(0);
        QVERIFY(r.Listen().ok());
        QSignalSpy received(&r, &CListenSocket::noteReceived);
        CEnviaNote sender;
        sender.setPort(r.port());
        sender.setLocalAddress(kSender);
        sender.setTimeouts(1000, 800, 2000);
        Recorder rec(&sender);
        sender.SendNote(makeNote(u"x"_s, {}), {u"127.0.0.4"_s}, false);
        QVERIFY(rec.waitFinished());
        QVERIFY(rec.events.contains(u"finished|0"_s));
        const QString answered = computer.left(CListenSocket::kMaxAnsweredNameBytes);
        QVERIFY2(rec.events.contains(u"progress|%1|127.0.0.4"_s.arg(answered)),
                 qPrintable(rec.events.join(u' ')));
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.at(0).at(2).toString(), computer);
        CListaContatos contacts(contactsPath());
        QCOMPARE(contacts.GetName(ipv4ToDword({127, 0, 0, 4})), answered);
        QCOMPARE(contacts.GetName(ipv4ToDword({127, 0, 0, 5})), computer);
    }

    // A sender whose window has gone is deleted once no send runs, never during one; the end
    // of an earlier send still in the queue does not count for a later one.
    void deleteWhenIdle_data()
    {
        QTest::addColumn<int>("sendsBefore"); // sends that ended before the call
        QTest::addColumn<bool>("inFlight");   // a send still running at the call
        QTest::newRow("never sent") << 0 << false;
        QTest::newRow("send ended") << 1 << false;
        QTest::newRow("send in flight") << 0 << true;
        QTest::newRow("in flight, an earlier end still queued") << 1 << true;
    }
    void deleteWhenIdle()
    {
        QFETCH(int, sendsBefore);
        QFETCH(bool, inFlight);
        const auto flush = [] {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        RefusedPort refused(kResponder);
        QVERIFY(refused.isValid());
        QTcpServer silent;
        QVERIFY(silent.listen(kResponder, freePort(kResponder)));
        QPointer<CEnviaNote> sender = new CEnviaNote;
        configure(*sender);
        NoteRecord note;
        note.setTitleText(u"t"_s);
        for (int i = 0; i < sendsBefore; ++i) {
            sender->setPort(refused.port());
            sender->SendNote(note, {kResponder.toString()}, false);
            // Ended, and its end queued but not yet seen.
            sender->WaitForSend();
        }
        if (inFlight) {
            sender->setPort(silent.serverPort());
            sender->SendNote(note, {kResponder.toString()}, false);
            QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 10000);
        }
        sender->deleteWhenIdle();
        flush();
        if (!inFlight) {
            QVERIFY(sender.isNull());
            return;
        }
        QVERIFY(!sender.isNull());
        QVERIFY(sender->isSending());
        // The receiver goes away: the send ends, and its sender with it.
        delete silent.nextPendingConnection();
        QTRY_VERIFY_WITH_TIMEOUT(sender.isNull(), 10000);
    }
};

QTEST_GUILESS_MAIN(TestCEnviaNote)
#include "TestCEnviaNote.moc"
