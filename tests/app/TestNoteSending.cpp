#include "app/CQuillpostDlg.h"
#include "contacts/CListaContatos.h"
#include "net/CEnviaNote.h"
#include "notes/NoteCodec.h"
#include "platform/Settings.h"
#include "ui/MessageBox.h"
#include "ui/dialogs/CSendToDlg.h"
#include "ui/dialogs/CStatusEnvioDlg.h"
#include "ui/dialogs/StatusMarks.h"
#include "ui/note/CNoteButton.h"
#include "ui/note/CNoteDlg.h"
#include "ui/note/CNoteEdit.h"

#include "DesktopStart.h"
#include "RefusedPort.h"
#include "TestSupport.h"
#include "net/FakeDiscovery.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Two instances of the program in this process, each on a loopback address of its own.
const QString kAddressA = u"127.0.0.2"_s;
const QString kAddressB = u"127.0.0.3"_s;
const QString kNobody = u"127.0.0.4"_s; // refuses: the fixture holds the port there
const QString kSilent = u"127.0.0.5"_s; // accepts and never answers
constexpr int kSendWaitMs = 20000;

quint32 ip(const QString& dotted)
{
    const QStringList g = dotted.split(u'.');
    return ipv4ToDword({quint8(g[0].toUInt()), quint8(g[1].toUInt()), quint8(g[2].toUInt()),
                        quint8(g[3].toUInt())});
}

// A port that is free on every address the tests use.
quint16 freePort()
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        QTcpServer first;
        if (!first.listen(QHostAddress(kAddressA), 0))
            return 0;
        const quint16 port = first.serverPort();
        bool free = true;
        for (const QString& a : {kAddressB, kNobody, kSilent}) {
            QTcpServer other;
            free = free && other.listen(QHostAddress(a), port);
        }
        if (free)
            return port;
    }
    return 0;
}

struct Fixture
{
    Fixture()
    {
        MessageBox::setRecording(true);
        for (const QString* folder : {&folderA, &folderB})
            QDir().mkpath(*folder);
        // kNobody's port is held by the fixture, so that nothing else listens there meanwhile.
        for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
            port = freePort();
            nobody = std::make_unique<RefusedPort>(QHostAddress(kNobody), port);
            if (!nobody->isValid())
                port = 0;
        }
        platform::Settings settings;
        settings.setDword(u"Porta"_s, port);
        settings.setDword(u"TempoLimiteConexao"_s, 3000);
        settings.setDword(u"TempoLimiteLeitura"_s, 3000);
    }
    ~Fixture() { MessageBox::setRecording(false); }

    // An instance listening on address, with its own notes folder.
    std::unique_ptr<CQuillpostDlg> start(const QString& address, const QString& folder)
    {
        platform::Settings().setString(u"EnderecoEscuta"_s, address);
        auto dlg = std::make_unique<CQuillpostDlg>(NoteStore(folder));
        dlg->setSaveDelay(10);
        if (!startDesktop(*dlg).ok())
            return nullptr;
        return dlg;
    }

    // A new note in instance A, sending from A's address.
    CNoteDlg* newNote(CQuillpostDlg& a, const QString& text)
    {
        CNoteDlg* note = a.NewNote();
        note->noteSender()->setLocalAddress(QHostAddress(kAddressA));
        QTest::keyClicks(note->editor(), text);
        return note;
    }

    TempEnvironment env;
    QString folderA = env.path() + u"/a/"_s;
    QString folderB = env.path() + u"/b/"_s;
    quint16 port = 0;
    std::unique_ptr<RefusedPort> nobody;
};

// Ctrl+Enter in the note's text, as the user sends it.
CSendToDlg* openSendTo(CNoteDlg* note)
{
    QTest::keyClick(note->editor(), Qt::Key_Return, Qt::ControlModifier);
    // It opens once the contact list has been read off the window thread.
    if (!QTest::qWaitFor(
            [note] { return note->sendToDialog() && note->sendToDialog()->isVisible(); }))
        return nullptr;
    return note->sendToDialog();
}

// Types the recipient into "To:" and clicks "Send".
void sendTo(CNoteDlg* note, const QString& recipient)
{
    CSendToDlg* dialog = openSendTo(note);
    QVERIFY(dialog);
    QTest::keyClicks(dialog->toEdit(), recipient);
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
}

// Stands between a sender and a receiver and passes the sender's bytes on slowly, so that a
// send stays in its payload for as long as a large note takes on a slow network. Closes and
// resets pass through as they come, so that the sender hears what the receiver says. One
// connection, on a thread of its own.
class ThrottledProxy
{
public:
    ThrottledProxy(const QString& at, quint16 port, const QString& to, qint64 bytesPerSecond)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in local = address(at, port);
        m_listening = ::bind(m_listener, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                      ::listen(m_listener, 1) == 0;
        m_thread = std::thread(
            [this, to, port, bytesPerSecond] { relay(address(to, port), bytesPerSecond); });
    }
    ~ThrottledProxy()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    bool isListening() const { return m_listening; }

private:
    static sockaddr_in address(const QString& dotted, quint16 port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, dotted.toLatin1().constData(), &a.sin_addr);
        return a;
    }
    static void resetAndClose(int fd)
    {
        linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(fd);
    }
    void relay(sockaddr_in to, qint64 bytesPerSecond)
    {
        pollfd waiting{m_listener, POLLIN, 0};
        while (!m_stop && ::poll(&waiting, 1, 20) <= 0) {
        }
        if (m_stop)
            return;
        const int in = ::accept(m_listener, nullptr, nullptr);
        const int out = ::socket(AF_INET, SOCK_STREAM, 0);
        if (in < 0 || ::connect(out, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(in);
            ::close(out);
            return;
        }
        QByteArray backlog;
        bool inEnded = false;
        QElapsedTimer clock;
        clock.start();
        qint64 passed = 0;
        char buffer[65536];
        while (!m_stop) {
            pollfd fds[2] = {{in, short(backlog.size() < (1 << 20) && !inEnded ? POLLIN : 0), 0},
                             {out, POLLIN, 0}};
            ::poll(fds, 2, 10);
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(in, buffer, sizeof buffer, 0);
                if (n > 0)
                    backlog.append(buffer, n);
                else
                    inEnded = true;
            }
            // What the receiver says goes back at once; its end ends the sender's connection the
            // same way.
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(out, buffer, sizeof buffer, 0);
                if (n > 0) {
                    ::send(in, buffer, size_t(n), MSG_NOSIGNAL);
                } else {
                    if (n == 0)
                        ::close(in);
                    else
                        resetAndClose(in);
                    ::close(out);
                    return;
                }
            }
            const qint64 allowed = bytesPerSecond * clock.elapsed() / 1000 - passed;
            if (allowed > 0 && !backlog.isEmpty()) {
                const ssize_t n = ::send(out, backlog.constData(),
                                         size_t(std::min<qint64>(allowed, backlog.size())),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) {
                    backlog.remove(0, n);
                    passed += n;
                }
            }
            if (inEnded && backlog.isEmpty())
                ::shutdown(out, SHUT_WR);
        }
        ::close(in);
        ::close(out);
    }

    int m_listener = -1;
    bool m_listening = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

int rowOf(CStatusEnvioDlg* status, const QString& address)
{
    for (int row = 0; row < status->rowCount(); ++row) {
        if (status->addressAt(row) == address)
            return row;
    }
    return -1;
}

void addContacts(const QStringList& addresses)
{
    CListaContatos contacts;
    for (const QString& a : addresses)
        contacts.AddOrUpdate(ip(a), QString());
    QVERIFY(contacts.Save().ok());
}

} // namespace

class TestNoteSending : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fullSendHidesTheIndicator();
    void missedRecipientTurnsTheIndicatorRed();
    void closeAtSend_data();
    void closeAtSend();
    void neverWaitsForARunningSend();
    void endOfRunEndsAReleasedSend();
    void indicatorBlinksThroughALongSend();
    void discoveredComputerGetsTheNote();
};

// The desktop program announces what it listens on, and its notes' Send To dialog lists the
// computers its discovery sees; choosing one sends there.
void TestNoteSending::discoveredComputerGetsTheNote()
{
    Fixture f;
    QVERIFY(f.port != 0);
    platform::Settings().setString(u"EnderecoEscuta"_s, kAddressA);
    auto a = std::make_unique<CQuillpostDlg>(NoteStore(f.folderA));
    auto owned = std::make_unique<FakeDiscovery>();
    FakeDiscovery* network = owned.get();
    a->setPeerDiscovery(std::move(owned));
    QVERIFY(startDesktop(*a).ok());
    QCOMPARE(network->publishedPort, f.port);
    QCOMPARE(network->publishedAddress, QHostAddress(kAddressA));
    QVERIFY(network->browsing);
    auto b = f.start(kAddressB, f.folderB);
    QVERIFY(b);
    network->see(u"pc-b"_s, kAddressB, f.port);

    CNoteDlg* note = f.newNote(*a, u"Achei voce"_s);
    CSendToDlg* dialog = openSendTo(note);
    QVERIFY(dialog);
    QTreeWidget* list = dialog->list();
    QCOMPARE(list->topLevelItemCount(), 1);
    QTreeWidgetItem* row = list->topLevelItem(0);
    QCOMPARE(row->text(0), u"pc-b"_s);
    QCOMPARE(row->text(1), kAddressB);
    QVERIFY(row->data(0, CSendToDlg::PresentRole).toBool());
    row->setSelected(true);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY(!dialog->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!note->sendRunning(), kSendWaitMs);
    QCOMPARE(b->notes().size(), 1);
    QCOMPARE(b->notes().first()->bodyPlainText(), u"Achei voce"_s);
    QVERIFY(MessageBox::recorded().isEmpty());
}

void TestNoteSending::fullSendHidesTheIndicator()
{
    Fixture f;
    QVERIFY(f.port != 0);
    auto a = f.start(kAddressA, f.folderA);
    auto b = f.start(kAddressB, f.folderB);
    QVERIFY(a && b);
    CNoteDlg* note = f.newNote(*a, u"Ola B"_s);

    sendTo(note, kAddressB);
    QVERIFY(note->sendRunning());
    QVERIFY(note->sendingIndicator()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!note->sendRunning(), kSendWaitMs);
    QVERIFY(note->sendingIndicator()->isHidden());
    // The Sending Status window was hidden, so its rows went at once.
    QCOMPARE(note->statusDialog()->rowCount(), 0);

    QCOMPARE(b->notes().size(), 1);
    CNoteDlg* arrived = b->notes().first();
    QCOMPARE(arrived->bodyPlainText(), u"Ola B"_s);
    QCOMPARE(arrived->GetSenderAddress(), (Ipv4Bytes{127, 0, 0, 2}));
    // The sender's note stays, its text and file untouched by the send.
    QVERIFY(a->notes().contains(note));
    QCOMPARE(note->bodyPlainText(), u"Ola B"_s);
    // The contact list learnt the recipient.
    QVERIFY(CListaContatos().FindByAddress(ip(kAddressB)) >= 0);
    QVERIFY(MessageBox::recorded().isEmpty());
}

void TestNoteSending::missedRecipientTurnsTheIndicatorRed()
{
    Fixture f;
    QVERIFY(f.port != 0);
    auto a = f.start(kAddressA, f.folderA);
    auto b = f.start(kAddressB, f.folderB);
    QVERIFY(a && b);
    addContacts({kAddressB, kNobody});
    CNoteDlg* note = f.newNote(*a, u"para dois"_s);
    // A note that came from B offers B, with the focus in the list.
    note->SetSenderAddress({127, 0, 0, 3});

    CSendToDlg* dialog = openSendTo(note);
    QVERIFY(dialog);
    QCOMPARE(dialog->focusWidget(), static_cast<QWidget*>(dialog->list()));
    QCOMPARE(dialog->list()->selectedItems().size(), 1);
    QTest::keyClick(dialog->list(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(dialog->list()->selectedItems().size(), 2);
    QTest::keyClick(dialog->list(), Qt::Key_Return);
    QVERIFY(note->sendRunning());

    QTRY_VERIFY_WITH_TIMEOUT(!note->sendRunning(), kSendWaitMs);
    CNoteButton* indicator = note->sendingIndicator();
    QVERIFY(indicator->isVisible());
    QCOMPARE(indicator->bitmap(), int(CNoteDlg::kSendFailed));
    QTest::qWait(3 * CNoteDlg::kBlinkMs);
    QCOMPARE(indicator->bitmap(), int(CNoteDlg::kSendFailed)); // red stays
    QCOMPARE(b->notes().size(), 1);

    // A click on the indicator shows which computer got it.
    CStatusEnvioDlg* status = note->statusDialog();
    QVERIFY(!status->isVisible());
    QTest::mouseClick(indicator, Qt::LeftButton);
    QTRY_VERIFY(status->isVisible());
    QCOMPARE(status->rowCount(), 2);
    QCOMPARE(status->markAt(rowOf(status, kAddressB)), int(StatusMarks::Green));
    QCOMPARE(status->markAt(rowOf(status, kNobody)), int(StatusMarks::Red));

    // A complete send while the window is open keeps the rows until the user closes it.
    sendTo(note, kAddressB);
    QVERIFY(indicator->isVisible());
    QVERIFY(note->sendRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!note->sendRunning(), kSendWaitMs);
    QVERIFY(indicator->isHidden());
    QCOMPARE(b->notes().size(), 2);
    QCOMPARE(status->rowCount(), 2);
    QVERIFY(status->close());
    QCOMPARE(status->rowCount(), 0);
    QVERIFY(MessageBox::recorded().isEmpty());
}

void TestNoteSending::closeAtSend_data()
{
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<bool>("closes");
    QTest::newRow("all served") << kAddressB << true;
    QTest::newRow("recipient down") << kNobody << false;
    // Nobody chosen: nothing is sent, so nothing is closed.
    QTest::newRow("no recipient") << QString() << false;
}

void TestNoteSending::closeAtSend()
{
    QFETCH(QString, recipient);
    QFETCH(bool, closes);
    Fixture f;
    QVERIFY(f.port != 0);
    auto a = f.start(kAddressA, f.folderA);
    auto b = f.start(kAddressB, f.folderB);
    QVERIFY(a && b);
    CNoteDlg* note = f.newNote(*a, u"uma vez"_s);
    note->m_bCloseAtSend = true;
    QTRY_VERIFY(!a->hasPendingSaves());
    const QString file = note->FilePath;
    QVERIFY(QFileInfo::exists(file));
    QPointer<CNoteDlg> watch(note);

    sendTo(note, recipient);
    if (closes) {
        QTRY_VERIFY_WITH_TIMEOUT(watch.isNull(), kSendWaitMs);
        QVERIFY(a->notes().isEmpty());
        // The file leaves the notes folder on the storage thread, after the window has gone.
        QTRY_VERIFY(!QFileInfo::exists(file));
        QCOMPARE(b->notes().size(), recipient.isEmpty() ? 0 : 1);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!note->sendRunning(), kSendWaitMs);
        if (recipient.isEmpty())
            QVERIFY(note->sendingIndicator()->isHidden()); // no send was started
        else
            QCOMPARE(note->sendingIndicator()->bitmap(), int(CNoteDlg::kSendFailed));
        QTest::qWait(100); // a close would have been asked for right after the result
        QVERIFY(!watch.isNull());
        QVERIFY(note->isVisible());
        QVERIFY(a->notes().contains(note));
        QVERIFY(QFileInfo::exists(file));
    }
}

void TestNoteSending::neverWaitsForARunningSend()
{
    Fixture f;
    QVERIFY(f.port != 0);
    auto a = f.start(kAddressA, f.folderA);
    QVERIFY(a);
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress(kSilent), f.port));
    CNoteDlg* note = f.newNote(*a, u"devagar"_s);
    QTRY_VERIFY(!a->hasPendingSaves());
    const QString file = note->FilePath;

    sendTo(note, kSilent);
    QVERIFY(note->sendRunning());
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), kSendWaitMs);
    QTcpSocket* peer = silent.nextPendingConnection();
    QVERIFY(peer);

    // A second send is refused with a message while the first runs; no dialog opens.
    QTest::keyClick(note->editor(), Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(!note->sendToDialog());
    QCOMPARE(MessageBox::recorded().size(), 1);
    QVERIFY(MessageBox::recorded().first().startsWith(u"Erro: "_s));
    QVERIFY(MessageBox::recorded().first().contains(u"ainda está sendo enviada"_s));

    // Closing discards the note at once, while its send still waits for an answer.
    QPointer<CNoteDlg> watch(note);
    QTest::keyClick(note->editor(), Qt::Key_F4, Qt::ControlModifier);
    QVERIFY(!a->notes().contains(note));
    QTRY_VERIFY(!QFileInfo::exists(file));
    const QList<CEnviaNote*> senders = qApp->findChildren<CEnviaNote*>();
    QCOMPARE(senders.size(), 1);
    QVERIFY(senders.first()->isSending());
    QTRY_VERIFY(watch.isNull());
    // The send ends by its time-out and its sender goes with it.
    QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QAbstractSocket::UnconnectedState, kSendWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(qApp->findChildren<CEnviaNote*>().isEmpty(), kSendWaitMs);
}

// The end of the run deletes what the application holds: a closed note's send still in flight
// is given up by its time-outs there, and ends (a hang would stop this test).
void TestNoteSending::endOfRunEndsAReleasedSend()
{
    Fixture f;
    QVERIFY(f.port != 0);
    auto a = f.start(kAddressA, f.folderA);
    QVERIFY(a);
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress(kSilent), f.port));
    CNoteDlg* note = f.newNote(*a, u"no fim"_s);
    sendTo(note, kSilent);
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), kSendWaitMs);
    std::unique_ptr<QTcpSocket> peer(silent.nextPendingConnection());
    QTest::keyClick(note->editor(), Qt::Key_F4, Qt::ControlModifier);
    const QList<CEnviaNote*> senders = qApp->findChildren<CEnviaNote*>();
    QCOMPARE(senders.size(), 1);
    QVERIFY(senders.first()->isSending());
    QSignalSpy gaveUp(senders.first(), &CEnviaNote::finished);
    delete senders.first(); // as the application's end does
    QCOMPARE(gaveUp.size(), 1);
    QCOMPARE(gaveUp.first().first().toInt(), 2); // not served
    QVERIFY(qApp->findChildren<CEnviaNote*>().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QAbstractSocket::UnconnectedState, kSendWaitMs);
}

// A large note on a slow link: the window stays live and its indicator keeps blinking until
// the last byte is through.
void TestNoteSending::indicatorBlinksThroughALongSend()
{
    Fixture f;
    QVERIFY(f.port != 0);
    auto a = f.start(kAddressA, f.folderA);
    auto b = f.start(kAddressB, f.folderB);
    QVERIFY(a && b);
    // About 12 MiB/s: the attachment takes a second.
    ThrottledProxy slowLink(kSilent, f.port, kAddressB, 12 << 20);
    QVERIFY(slowLink.isListening());
    const QString file = f.env.path() + u"/grande.bin"_s;
    QVERIFY(writeFile(file, QByteArray(12 << 20, 'g')));
    CNoteDlg* note = f.newNote(*a, u"com anexo"_s);
    QVERIFY(note->AddDroppedFiles({file}).isEmpty());
    int reports = 0;
    connect(note->noteSender(), &CEnviaNote::payloadProgress, this, [&reports] { ++reports; });

    sendTo(note, kSilent);
    QSet<int> shown;
    int changes = 0;
    int last = -1;
    QElapsedTimer clock;
    clock.start();
    while (note->sendRunning() && clock.elapsed() < kSendWaitMs) {
        QTest::qWait(10);
        const int now = note->sendingIndicator()->bitmap();
        if (note->sendingIndicator()->isVisible() && now != last) {
            shown << now;
            ++changes;
            last = now;
        }
    }
    QVERIFY(!note->sendRunning());
    QVERIFY2(clock.elapsed() > 500, "the link was not slow");
    QVERIFY2(reports >= 3, qPrintable(QString::number(reports)));
    QCOMPARE(shown, (QSet<int>{CNoteDlg::kSendIdle, CNoteDlg::kSendBlink}));
    QVERIFY2(changes >= 4, qPrintable(QString::number(changes)));
    QVERIFY(note->sendingIndicator()->isHidden());
    QTRY_COMPARE(b->notes().size(), 1);
    QCOMPARE(b->notes().first()->record().attachments.size(), 1);
}

QTEST_MAIN(TestNoteSending)
#include "TestNoteSending.moc"
