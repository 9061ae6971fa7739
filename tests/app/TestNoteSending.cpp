#include "app/CQuillpostDlg.h"
#include "contacts/CListaContatos.h"
#include "contacts/ui/CSendToDlg.h"
#include "net/CEnviaNote.h"
#include "notes/NoteCodec.h"
#include "platform/Settings.h"
#include "ui/MessageBox.h"
#include "ui/dialogs/CStatusEnvioDlg.h"
#include "ui/dialogs/StatusMarks.h"
#include "ui/note/CNoteButton.h"
#include "ui/note/CNoteDlg.h"
#include "ui/note/CNoteEdit.h"

#include "RefusedPort.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTreeWidget>

#include <memory>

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
        if (!dlg->initialize().ok())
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
    CSendToDlg* dialog = note->sendToDialog();
    return dialog && dialog->isVisible() ? dialog : nullptr;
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
};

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
    QTest::newRow("no recipient") << QString() << true;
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
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(b->notes().size(), recipient.isEmpty() ? 0 : 1);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!note->sendRunning(), kSendWaitMs);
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
    QVERIFY(MessageBox::recorded().first().contains(u"ainda está sendo enviada"_s));

    // Closing discards the note at once, while its send still waits for an answer.
    QPointer<CNoteDlg> watch(note);
    QTest::keyClick(note->editor(), Qt::Key_F4, Qt::ControlModifier);
    QVERIFY(!a->notes().contains(note));
    QVERIFY(!QFileInfo::exists(file));
    const QList<CEnviaNote*> senders = qApp->findChildren<CEnviaNote*>();
    QCOMPARE(senders.size(), 1);
    QVERIFY(senders.first()->isSending());
    QTRY_VERIFY(watch.isNull());
    // The send ends by its time-out and its sender goes with it.
    QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QAbstractSocket::UnconnectedState, kSendWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(qApp->findChildren<CEnviaNote*>().isEmpty(), kSendWaitMs);
}

QTEST_MAIN(TestNoteSending)
#include "TestNoteSending.moc"
