/*
 * Tests CNotifyIcon over a FakeTray that records what the icon shows and lets the test click it.
 * Each test builds an Icon, which hands the tray to the CNotifyIcon and keeps a raw pointer to
 * inspect it. The tests check that adding shows the icon and its tip, that flashing toggles the
 * shown icon on a timer and repeated calls change nothing, that a click emits trayNotify or
 * trayFlashNotify depending on whether the icon flashes, and that the tray is hidden once the icon
 * is gone.
 */
#include "app/CNotifyIcon.h"

#include "FakeTray.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// A tray icon over a fake notification area.
struct Icon
{
    Icon()
    {
        // The raw pointer is taken before ownership moves into the CNotifyIcon; it stays usable
        // only while that icon lives.
        auto owned = std::make_unique<FakeTray>();
        tray = owned.get();
        icon = std::make_unique<CNotifyIcon>(std::move(owned));
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::red);
        icon->SetIcon(QIcon(pixmap), u"Quillpost"_s);
        icon->AddIcon();
    }
    FakeTray* tray = nullptr;
    std::unique_ptr<CNotifyIcon> icon;
};

class TestCNotifyIcon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addsIconWithTip();
    void flashingTwiceChangesNothing();
    void flashesOffAndOnEveryHalfSecond();
    void stopsFlashingWithIconBack();
    void clicksAreToldApart_data();
    void clicksAreToldApart();
    void doubleClickAfterLastUnreadStaysAFlashClick();
    void removedAtTheEnd();
};

void TestCNotifyIcon::addsIconWithTip()
{
    Icon i;
    QVERIFY(i.tray->visible);
    QVERIFY(i.tray->iconShown);
    QCOMPARE(i.tray->toolTip, u"Quillpost"_s);
    QVERIFY(!i.icon->isFlashing());
}

void TestCNotifyIcon::flashingTwiceChangesNothing()
{
    Icon i;
    i.icon->SetFlashing(true);
    // iconChanges counts every setIcon call, so an unchanged count means the repeated
    // SetFlashing(true) left the tray alone.
    const int changes = i.tray->iconChanges;
    i.icon->SetFlashing(true);
    QCOMPARE(i.tray->iconChanges, changes);
    QVERIFY(i.icon->isFlashing());
    i.icon->SetFlashing(false);
    const int quiet = i.tray->iconChanges;
    i.icon->SetFlashing(false);
    QCOMPARE(i.tray->iconChanges, quiet);
}

void TestCNotifyIcon::flashesOffAndOnEveryHalfSecond()
{
    Icon i;
    i.icon->SetFlashing(true);
    QVERIFY(!i.tray->iconShown); // the first step turns the icon off
    // Waits for the timer to turn the icon back on, then off again, so two flashing steps are
    // seen.
    QTRY_VERIFY_WITH_TIMEOUT(i.tray->iconShown, 1500);
    QTRY_VERIFY_WITH_TIMEOUT(!i.tray->iconShown, 1500);
}

void TestCNotifyIcon::stopsFlashingWithIconBack()
{
    Icon i;
    i.icon->SetFlashing(true);
    QVERIFY(!i.tray->iconShown);
    i.icon->SetFlashing(false);
    QVERIFY(i.tray->iconShown);
    const int changes = i.tray->iconChanges;
    // Waiting past more than one flashing step with no setIcon call shows the timer stopped.
    QTest::qWait(1200);
    QCOMPARE(i.tray->iconChanges, changes); // quiet costs nothing
}

void TestCNotifyIcon::clicksAreToldApart_data()
{
    QTest::addColumn<bool>("flashing");
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("quiet");
    QTest::addColumn<int>("flash");
    // Each row gives the flashing state, the activation reason as an int (cast back in the test),
    // and the expected counts of quiet and flash signals.
    QTest::newRow("quiet click") << false << int(QSystemTrayIcon::Trigger) << 1 << 0;
    QTest::newRow("quiet right click") << false << int(QSystemTrayIcon::Context) << 1 << 0;
    QTest::newRow("flashing click") << true << int(QSystemTrayIcon::Trigger) << 0 << 1;
    QTest::newRow("flashing right click") << true << int(QSystemTrayIcon::Context) << 0 << 1;
    QTest::newRow("flashing double click") << true << int(QSystemTrayIcon::DoubleClick) << 0 << 1;
}

void TestCNotifyIcon::clicksAreToldApart()
{
    QFETCH(bool, flashing);
    QFETCH(int, reason);
    QFETCH(int, quiet);
    QFETCH(int, flash);
    Icon i;
    i.icon->SetFlashing(flashing);
    QSignalSpy quietSpy(i.icon.get(), &CNotifyIcon::trayNotify);
    QSignalSpy flashSpy(i.icon.get(), &CNotifyIcon::trayFlashNotify);
    // The signal counts are compared right after the click, with no waiting.
    i.tray->click(QSystemTrayIcon::ActivationReason(reason));
    QCOMPARE(quietSpy.count(), quiet);
    QCOMPARE(flashSpy.count(), flash);
}

void TestCNotifyIcon::doubleClickAfterLastUnreadStaysAFlashClick()
{
    // The press shows the last unread note and the icon goes quiet before the double click
    // arrives: that double click still belongs to the flashing icon.
    Icon i;
    i.icon->SetFlashing(true);
    QSignalSpy quietSpy(i.icon.get(), &CNotifyIcon::trayNotify);
    QSignalSpy flashSpy(i.icon.get(), &CNotifyIcon::trayFlashNotify);
    // Stops flashing at the first flash notification, as showing the last unread note would.
    connect(i.icon.get(), &CNotifyIcon::trayFlashNotify, i.icon.get(),
            [&i] { i.icon->SetFlashing(false); });
    // Trigger then DoubleClick: the Trigger stops the flashing, yet both count as flash clicks, so
    // 2 flash and 0 quiet.
    i.tray->doubleClick();
    QCOMPARE(flashSpy.count(), 2);
    QCOMPARE(quietSpy.count(), 0);
    // The next double click on the quiet icon is quiet again.
    i.tray->doubleClick();
    // Both clicks of the second double click are now quiet, which makes 2.
    QCOMPARE(quietSpy.count(), 2);
}

void TestCNotifyIcon::removedAtTheEnd()
{
    // What the notification area last heard, kept beyond the icon's life.
    struct Recorder : FakeTray
    {
        // Visibility goes to a bool outside the recorder, because the recorder is destroyed with
        // the icon.
        explicit Recorder(bool* shown) : m_shown(shown) {}
        void setVisible(bool on) override { *m_shown = on; }
        bool* m_shown;
    };
    bool shown = false;
    {
        CNotifyIcon icon(std::make_unique<Recorder>(&shown));
        icon.AddIcon();
        icon.SetFlashing(true);
        QVERIFY(shown);
    }
    // Leaving the scope destroyed the icon, which must have called setVisible(false).
    QVERIFY(!shown);
}

QTEST_MAIN(TestCNotifyIcon)
#include "TestCNotifyIcon.moc"
