// The desktop notification of an arrival, over a notifier the test controls: what it says,
// that each arrival replaces the bubble, that its action shows the note it told of, and that
// "Notificacoes" 0 turns it off.
#include "app/CQuillpostDlg.h"
#include "app/DesktopNotifier.h"
#include "net/CEnviaNote.h"
#include "ui/MessageBox.h"
#include "ui/note/CNoteDlg.h"

#include "DesktopFixture.h"
#include "DesktopStart.h"
#include "FakeTray.h"
#include "TestSupport.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Records each show call instead of raising a bubble, remembers whether one is up, and counts only
// those closes that take a shown bubble down.
class FakeNotifier : public DesktopNotifier
{
public:
    // One entry per show call, in call order; hasIcon is true whenever the icon passed was not
    // null.
    struct Shown
    {
        QString summary;
        QString body;
        QString action;
        bool hasIcon = false;
    };
    void show(const QString& summary, const QString& body, const QIcon& icon,
              const QString& actionText) override
    {
        // Appends even while a bubble is already up, so two arrivals give two entries and no
        // close, which the tests read as the second bubble replacing the first.
        shown << Shown{summary, body, actionText, !icon.isNull()};
        up = true;
    }
    void close() override
    {
        // A close with nothing up leaves the count alone, so closes counts real takedowns: two
        // notes seen one after the other give exactly 1.
        if (up)
            ++closes;
        up = false;
    }
    // Stands for the user choosing the bubble's action on the server, emitting the same signal the
    // dialog listens to.
    void invoke() { Q_EMIT actionInvoked(); }

    QList<Shown> shown;
    bool up = false;
    int closes = 0;
};

// A desktop over a fake tray and a fake notifier, with its own folder, settings and port.
struct Desktop : DesktopFixture
{
    // The setting is written before CQuillpostDlg is built, so it is already in place however
    // early the dialog reads it; with no value given, nothing is written and the fixture's
    // settings stand.
    explicit Desktop(bool withTray = true, std::optional<quint32> notifications = {})
    {
        if (notifications)
            platform::Settings().setDword(u"Notificacoes"_s, *notifications);
        // The raw pointer is kept before ownership moves into the dialog, and stays valid only
        // while dlg lives.
        auto ownedTray = std::make_unique<FakeTray>(withTray);
        tray = ownedTray.get();
        dlg = std::make_unique<CQuillpostDlg>(NoteStore(folder), std::move(ownedTray));
        auto ownedNotifier = std::make_unique<FakeNotifier>();
        notifier = ownedNotifier.get();
        dlg->setNotifier(std::move(ownedNotifier));
        // A sound that does nothing, so arrivals during the tests play none.
        dlg->setAlertSound([] {});
    }
    ~Desktop() { dlg.reset(); }
    // Gives a note with only a title to noteArrived, with from as the sender's name, and returns
    // the note window it made.
    CNoteDlg* arrive(const QString& title, const QString& from)
    {
        NoteRecord note;
        note.setTitleText(title);
        return dlg->noteArrived(note, {}, from);
    }

    FakeTray* tray = nullptr;
    FakeNotifier* notifier = nullptr;
    std::unique_ptr<CQuillpostDlg> dlg;
};

} // namespace

class TestDesktopNotifications : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void arrivalRaisesOneBubblePerNote();
    void senderAddressStandsInForAName();
    void actionShowsTheNoteItToldOf();
    void actionAfterTheNoteClosedShowsTheNextUnread();
    void bubbleGoesWhenEveryNoteHasBeenSeen();
    void withoutTrayTheNoteShowsAndTheBubbleTells();
    void settingTurnsItOff_data();
    void settingTurnsItOff();
    void noteFromTheNetworkNamesItsSender();
};

// Without a window icon the hasIcon check in arrivalRaisesOneBubblePerNote would have nothing to
// carry.
void TestDesktopNotifications::initTestCase()
{
    // As the program sets it at start: the bubble carries it.
    QApplication::setWindowIcon(QIcon(u":/quillpost.svg"_s));
}

void TestDesktopNotifications::arrivalRaisesOneBubblePerNote()
{
    Desktop d;
    QVERIFY(startDesktop(*d.dlg).ok());
    d.arrive(u"Reunião às 3"_s, u"PC7"_s);
    // Markup characters in the title, to see that the fake gets them unescaped.
    d.arrive(u"<b>café</b> & bolo"_s, u"SALA-2"_s);
    QCOMPARE(d.notifier->shown.size(), 2);
    QCOMPARE(d.notifier->shown[0].summary, u"Nova nota de PC7"_s);
    QCOMPARE(d.notifier->shown[0].body, u"Reunião às 3"_s);
    QCOMPARE(d.notifier->shown[0].action, u"Mostrar"_s);
    QVERIFY(d.notifier->shown[0].hasIcon);
    // The title as it is: the notifier escapes it where the service reads markup.
    QCOMPARE(d.notifier->shown[1].summary, u"Nova nota de SALA-2"_s);
    QCOMPARE(d.notifier->shown[1].body, u"<b>café</b> & bolo"_s);
    // Nothing taken down while notes wait: the second replaces the first.
    QCOMPARE(d.notifier->closes, 0);
}

void TestDesktopNotifications::senderAddressStandsInForAName()
{
    Desktop d;
    QVERIFY(startDesktop(*d.dlg).ok());
    NoteRecord note;
    note.setTitleText(u"sem nome"_s);
    // With no name passed, the summary is expected to fall back to the address, written as
    // 192.168.0.7.
    note.senderAddress = {192, 168, 0, 7};
    d.dlg->noteArrived(note);
    QCOMPARE(d.notifier->shown.size(), 1);
    QCOMPARE(d.notifier->shown[0].summary, u"Nova nota de 192.168.0.7"_s);
}

void TestDesktopNotifications::actionShowsTheNoteItToldOf()
{
    Desktop d;
    QVERIFY(startDesktop(*d.dlg).ok());
    CNoteDlg* older = d.arrive(u"older"_s, u"A"_s);
    CNoteDlg* newer = d.arrive(u"newer"_s, u"B"_s);
    // The bubble was last raised for newer, so its action shows newer and leaves older unread.
    d.notifier->invoke();
    QVERIFY(newer->isVisible());
    QVERIFY(!newer->IsUnread);
    // The older one still waits, and the icon still says so.
    QVERIFY(!older->isVisible());
    QVERIFY(older->IsUnread);
    QVERIFY(d.dlg->trayIcon()->isFlashing());
    QCOMPARE(d.notifier->closes, 0);
    // Its own bubble shows it in turn; then nothing waits any more.
    CNoteDlg* third = d.arrive(u"third"_s, u"C"_s);
    d.notifier->invoke();
    QVERIFY(third->isVisible() && !third->IsUnread);
    QVERIFY(older->IsUnread);
    // A tray click shows the oldest note still waiting, here the one no bubble was raised for
    // last.
    d.tray->click(QSystemTrayIcon::Trigger);
    QVERIFY(older->isVisible() && !older->IsUnread);
    QVERIFY(!d.dlg->trayIcon()->isFlashing());
    QCOMPARE(d.dlg->notes().size(), 3);
}

void TestDesktopNotifications::actionAfterTheNoteClosedShowsTheNextUnread()
{
    Desktop d;
    QVERIFY(startDesktop(*d.dlg).ok());
    CNoteDlg* older = d.arrive(u"older"_s, u"A"_s);
    CNoteDlg* newer = d.arrive(u"newer"_s, u"B"_s);
    // The newer note goes before the action, so the action has to fall back to the next unread
    // note.
    d.dlg->RemoveNote(newer);
    // Lets queued events run, so the removal has fully taken effect before the action is chosen.
    QTest::qWait(0);
    d.notifier->invoke();
    QVERIFY(older->isVisible());
    QVERIFY(!older->IsUnread);
    QVERIFY(!d.dlg->trayIcon()->isFlashing());
    QCOMPARE(d.dlg->notes().size(), 1);
}

void TestDesktopNotifications::bubbleGoesWhenEveryNoteHasBeenSeen()
{
    Desktop d;
    QVERIFY(startDesktop(*d.dlg).ok());
    d.arrive(u"one"_s, u"A"_s);
    d.arrive(u"two"_s, u"A"_s);
    // Each Trigger click shows one waiting note; only after the second is nothing unread, and only
    // then is the bubble closed.
    d.tray->click(QSystemTrayIcon::Trigger);
    QVERIFY(d.notifier->up); // one note still waits
    d.tray->click(QSystemTrayIcon::Trigger);
    QVERIFY(!d.notifier->up);
    QCOMPARE(d.notifier->closes, 1);
}

void TestDesktopNotifications::withoutTrayTheNoteShowsAndTheBubbleTells()
{
    Desktop d(false);
    QVERIFY(startDesktop(*d.dlg).ok());
    CNoteDlg* note = d.arrive(u"agora"_s, u"PC7"_s);
    QVERIFY(note->isVisible());
    QCOMPARE(d.notifier->shown.size(), 1);
    QCOMPARE(d.notifier->shown[0].summary, u"Nova nota de PC7"_s);
    note->hide();
    d.notifier->invoke();
    QVERIFY(note->isVisible());
    QVERIFY(!note->IsUnread);
}

void TestDesktopNotifications::settingTurnsItOff_data()
{
    QTest::addColumn<quint32>("value");
    QTest::addColumn<int>("bubbles");
    // Only 0 turns the bubble off; 1 and any other value, such as 2, leave it on.
    QTest::newRow("0: off") << quint32(0) << 0;
    QTest::newRow("1: on") << quint32(1) << 1;
    QTest::newRow("other: on") << quint32(2) << 1;
}

void TestDesktopNotifications::settingTurnsItOff()
{
    QFETCH(quint32, value);
    QFETCH(int, bubbles);
    Desktop d(true, value);
    QVERIFY(startDesktop(*d.dlg).ok());
    CNoteDlg* note = d.arrive(u"quieta"_s, u"PC7"_s);
    QCOMPARE(d.notifier->shown.size(), bubbles);
    // The tray still tells of it either way.
    QVERIFY(note->IsUnread);
    QVERIFY(d.dlg->trayIcon()->isFlashing());
}

void TestDesktopNotifications::noteFromTheNetworkNamesItsSender()
{
    Desktop d;
    QVERIFY(startDesktop(*d.dlg).ok());
    NoteRecord note;
    note.setTitleText(u"pela rede"_s);
    CEnviaNote sender;
    QSignalSpy finished(&sender, &CEnviaNote::finished);
    // Sent over the loopback address, so the note reaches the desktop through its own network
    // listener.
    sender.SendNote(note, {u"127.0.0.1"_s}, false);
    QTRY_COMPARE_WITH_TIMEOUT(d.notifier->shown.size(), 1, 20000);
    // The name the sending computer gave.
    QCOMPARE(d.notifier->shown[0].summary, u"Nova nota de "_s + GetLocalHostName());
    QCOMPARE(d.notifier->shown[0].body, u"pela rede"_s);
    // Waits for the sender to finish before d and its listener go out of scope.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
}

// QTEST_MAIN makes the application object the widgets in these tests need.
QTEST_MAIN(TestDesktopNotifications)
#include "TestDesktopNotifications.moc"
