// The desktop notification of an arrival against a real notification server: Debian's dunst on
// a private session bus of this test's own, on a real X server, watched with dbus-monitor and
// driven with dunstctl. Skips cleanly where any of them is missing.
#include "app/CQuillpostDlg.h"
#include "ui/MessageBox.h"
#include "ui/note/CNoteDlg.h"

#include "DesktopFixture.h"
#include "DesktopStart.h"
#include "FakeTray.h"
#include "TestSupport.h"
#include "X11Desktop.h"

#include <QApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// A session bus that starts no service by itself: what runs on it, the test started.
const char kBusConfig[] =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

struct Services
{
    QTemporaryDir dir;
    QProcess bus;
    QProcess monitor;
    QString address;
    QString reason;

    bool start()
    {
        for (const char* tool : {"dbus-daemon", "dbus-monitor", "dunst", "dunstctl"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                reason = QString::fromLatin1(tool) + u" is not installed"_s;
                return false;
            }
        }
        const QString config = dir.filePath(u"bus.conf"_s);
        if (!writeFile(config, kBusConfig))
            return false;
        bus.start(u"dbus-daemon"_s,
                  {u"--config-file="_s + config, u"--nofork"_s, u"--print-address=1"_s});
        if (!bus.waitForStarted(5000) || !bus.waitForReadyRead(5000)) {
            reason = u"dbus-daemon did not start"_s;
            return false;
        }
        address = QString::fromUtf8(bus.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        monitor.setProcessChannelMode(QProcess::MergedChannels);
        monitor.start(u"dbus-monitor"_s,
                      {u"--address"_s, address, u"interface='org.freedesktop.Notifications'"_s,
                       // Replies too: what follows a call tells that it was printed whole.
                       u"type='method_return'"_s});
        if (!monitor.waitForStarted(5000)) {
            reason = u"dbus-monitor did not start"_s;
            return false;
        }
        QThread::msleep(300); // it has joined the bus
        return true;
    }
    ~Services()
    {
        stopProcess(monitor);
        stopProcess(bus);
    }
};

Services* g_services = nullptr;

QString dunstctl(const QStringList& arguments)
{
    QProcess p;
    p.start(u"dunstctl"_s, arguments);
    if (!p.waitForFinished(5000) || p.exitCode() != 0)
        return u"<failed: %1>"_s.arg(QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Every Notify call the monitor saw so far, as text.
QStringList notifyCalls(QString& seen)
{
    seen += QString::fromUtf8(g_services->monitor.readAll());
    // dbus-monitor prints a message in pieces; the last one read may be cut short. A Notify
    // call always has its reply after it, so only messages another one follows are whole.
    static const QRegularExpression header(
        u"\n(?=(?:method call|method return|signal|error) time=)"_s);
    QStringList messages = seen.split(header);
    messages.removeLast();
    QStringList calls;
    for (const QString& m : std::as_const(messages)) {
        if (m.contains(u"member=Notify"_s))
            calls << m;
    }
    return calls;
}

// The numbers of Notify's replaces_id argument, in order.
QList<uint> replacedIds(const QStringList& calls)
{
    QList<uint> ids;
    static const QRegularExpression second(u"string \"Quillpost\"\\s+uint32 (\\d+)"_s);
    for (const QString& call : calls) {
        const QRegularExpressionMatch m = second.match(call);
        ids << (m.hasMatch() ? m.captured(1).toUInt() : 999999u);
    }
    return ids;
}

int bubblesUp()
{
    return dunstctl({u"count"_s, u"displayed"_s}).toInt() +
           dunstctl({u"count"_s, u"waiting"_s}).toInt();
}

} // namespace

class TestDesktopNotificationsOnDunst : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void roundTripThroughDunst();
};

void TestDesktopNotificationsOnDunst::initTestCase()
{
    if (!g_services)
        QSKIP("no X server or no private session bus with dunst for this run");
}

void TestDesktopNotificationsOnDunst::roundTripThroughDunst()
{
    DesktopFixture f;
    auto owned = std::make_unique<FakeTray>();
    FakeTray* tray = owned.get();
    CQuillpostDlg dlg{NoteStore(f.folder), std::move(owned)};
    dlg.setAlertSound([] {});
    QVERIFY(startDesktop(dlg).ok());
    QString seen;

    // No service on the bus: no bubble, and the note still waits behind the tray icon.
    QList<QtMsgType> said;
    static QList<QtMsgType>* s_said = nullptr;
    s_said = &said;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString&) { s_said->append(type); });
    NoteRecord unseen;
    unseen.setTitleText(u"ninguém ouve"_s);
    CNoteDlg* first = dlg.noteArrived(unseen, {}, u"PC1"_s);
    QTest::qWait(1000);
    qInstallMessageHandler(previous);
    QCOMPARE(said, QList<QtMsgType>());
    QCOMPARE(notifyCalls(seen).size(), 0);
    QVERIFY(first->IsUnread);
    QVERIFY(dlg.trayIcon()->isFlashing());

    // The server comes.
    QProcess dunst;
    const auto stopDunst = qScopeGuard([&dunst] { stopProcess(dunst); });
    dunst.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Its shipped settings, not those of whoever runs the test.
    const QString config = u"/etc/xdg/dunst/dunstrc"_s;
    dunst.start(u"dunst"_s,
                QFile::exists(config) ? QStringList{u"-config"_s, config} : QStringList());
    QVERIFY(dunst.waitForStarted(5000));
    QTRY_COMPARE_WITH_TIMEOUT(dunstctl({u"count"_s, u"displayed"_s}), u"0"_s, 10000);

    NoteRecord one, two;
    one.setTitleText(u"Reunião às 3"_s);
    two.setTitleText(u"café & bolo"_s);
    dlg.noteArrived(one, {}, u"PC7"_s);
    QTRY_COMPARE_WITH_TIMEOUT(notifyCalls(seen).size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(bubblesUp(), 1, 5000);
    CNoteDlg* newest = dlg.noteArrived(two, {}, u"SALA-2"_s);
    QTRY_COMPARE_WITH_TIMEOUT(notifyCalls(seen).size(), 2, 10000);
    const QStringList calls = notifyCalls(seen);
    QVERIFY2(calls[0].contains(u"string \"Nova nota de PC7\""_s), qPrintable(calls[0]));
    QVERIFY2(calls[0].contains(u"string \"Reunião às 3\""_s), qPrintable(calls[0]));
    static const QRegularExpression action(u"string \"mostrar\"\\s+string \"Mostrar\""_s);
    QVERIFY2(calls[0].contains(action), qPrintable(calls[0]));
    QVERIFY2(calls[0].contains(u"string \"image-data\""_s), qPrintable(calls[0]));
    QVERIFY2(calls[1].contains(u"string \"Nova nota de SALA-2\""_s), qPrintable(calls[1]));
    // The second replaces the first: one bubble, not two.
    const QList<uint> replaced = replacedIds(calls);
    QCOMPARE(replaced.value(0), 0u);
    QVERIFY(replaced.value(1) != 0u);
    QTest::qWait(500);
    QCOMPARE(bubblesUp(), 1);

    const QString dir = qEnvironmentVariable("QUILLPOST_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(dir + u"/dunst-bubble.png"_s);

    // Its action, as the user chooses it on the server, shows the newest note, read.
    QVERIFY(!newest->isVisible());
    QCOMPARE(dunstctl({u"action"_s, u"0"_s}), QString());
    QTRY_VERIFY_WITH_TIMEOUT(newest->isVisible(), 5000);
    QVERIFY(!newest->IsUnread);
    QVERIFY(first->IsUnread);
    QVERIFY(dlg.trayIcon()->isFlashing());

    // Once every note has been seen, no bubble is left behind.
    dlg.noteArrived(one, {}, u"PC7"_s);
    QTRY_COMPARE_WITH_TIMEOUT(bubblesUp(), 1, 5000);
    // Three wait: the one nobody heard of, the first told of, and this one.
    for (int click = 0; click < 3; ++click) {
        QVERIFY(dlg.trayIcon()->isFlashing());
        tray->click(QSystemTrayIcon::Trigger);
    }
    QVERIFY(!dlg.trayIcon()->isFlashing());
    QTRY_COMPARE_WITH_TIMEOUT(bubblesUp(), 0, 5000);
}

int main(int argc, char* argv[])
{
    x11test::Desktop desktop;
    const bool x11 = x11test::startFor(desktop, "TestDesktopNotificationsOnDunst") != nullptr;
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(u":/quillpost.svg"_s));
    // Started once the application is there, so that their output is read as it comes; the
    // program reaches the bus only once a test has begun.
    Services services;
    if (x11 && services.start())
        g_services = &services;
    else if (x11)
        std::fprintf(stderr, "TestDesktopNotificationsOnDunst: %s; skipping\n",
                     qPrintable(services.reason));
    TestDesktopNotificationsOnDunst test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestDesktopNotificationsOnDunst.moc"
