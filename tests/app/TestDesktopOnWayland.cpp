// The desktop program in a Wayland session: Debian's weston, headless, with XWayland. Where an
// X server answers, the notes are X11 windows, so that they come back at their places; a
// platform the user chose is kept; without XWayland the program runs on Wayland and says once
// what that costs. Skips cleanly where weston or XWayland cannot start.
#include "notes/NoteCodec.h"
#include "notes/NoteStore.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cstdio>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

const QString kTitle = u"Nota no Wayland"_s;
// The program writes this to standard error when it runs on Wayland; the test expects it exactly
// once in each Wayland row and never in the X11 row.
const QString kWaylandWarning = u"as notas podem não voltar aos seus lugares"_s;

// A headless weston with XWayland, in a runtime folder of its own.
struct Weston
{
    // Serves as XDG_RUNTIME_DIR for weston and for every started desktop program, so the Wayland
    // socket is created inside it and they find each other there.
    QTemporaryDir runtime;
    QProcess process;
    // Carries this test's process id, so two runs at once ask for different socket names.
    QString socket;
    QString display; // XWayland's, e.g. ":1"
    // Set on every failed start; main prints it before the tests skip.
    QString reason;

    bool start()
    {
        const QString weston = QStandardPaths::findExecutable(u"weston"_s);
        if (weston.isEmpty() || QStandardPaths::findExecutable(u"Xwayland"_s).isEmpty() ||
            QStandardPaths::findExecutable(u"xdotool"_s).isEmpty()) {
            reason = u"weston, Xwayland or xdotool is not installed"_s;
            return false;
        }
        // XWayland makes its socket there; the folder may not exist on a machine without X.
        if (!QFile::exists(u"/tmp/.X11-unix"_s) && ::mkdir("/tmp/.X11-unix", 01777) == 0)
            ::chmod("/tmp/.X11-unix", 01777);
        // Limits the runtime folder to its owner, the mode a runtime folder is expected to have.
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        socket = u"wayland-quillpost-%1"_s.arg(QCoreApplication::applicationPid());
        const QString log = runtime.filePath(u"weston.log"_s);
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
        // The caller's own session variables are dropped, so weston and what it starts do not see
        // the outer display.
        e.remove(u"DISPLAY"_s);
        e.remove(u"WAYLAND_DISPLAY"_s);
        process.setProcessEnvironment(e);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(weston, {u"--backend=headless-backend.so"_s, u"--xwayland"_s,
                               u"--socket="_s + socket, u"--log="_s + log, u"--idle-time=0"_s});
        if (!process.waitForStarted(5000)) {
            reason = u"weston did not start"_s;
            return false;
        }
        // Weston logs this line once its XWayland listens; the capture is the display name, such
        // as ":1".
        static const QRegularExpression listening(u"xserver listening on display (:\\d+)"_s);
        QElapsedTimer timer;
        timer.start();
        // Polls the log for up to ten seconds and stops early if weston exits.
        while (timer.elapsed() < 10000 && process.state() == QProcess::Running) {
            const QRegularExpressionMatch m = listening.match(QString::fromUtf8(readFile(log)));
            // Ready needs both the XWayland line and the Wayland socket file, since the program
            // connects to both.
            if (m.hasMatch() && QFile::exists(runtime.filePath(socket))) {
                display = m.captured(1);
                return true;
            }
            QTest::qWait(100);
        }
        // Only the last 400 characters of the log, enough to show why weston stopped.
        reason = u"weston or its XWayland did not start: "_s +
                 QString::fromUtf8(readFile(log)).right(400);
        return false;
    }
    // Stops weston when main returns, after all test rows ran against this one instance.
    ~Weston() { stopProcess(process); }
};

// Null means weston could not start; main sets it only after a successful start.
Weston* g_weston = nullptr;

// Lets the system pick a free port by listening on port 0, then hands that number on once the
// probe closes; returns 0 if listening fails.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress(u"127.0.0.1"_s), 0) ? probe.serverPort() : 0;
}

// Whether a window with the note's title is on the X server.
bool onX11(const QString& display)
{
    QProcess search;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(u"DISPLAY"_s, display);
    search.setProcessEnvironment(e);
    search.start(u"xdotool"_s, {u"search"_s, u"--name"_s, u"^"_s + kTitle + u"$"_s});
    return search.waitForFinished(5000) && search.exitCode() == 0 &&
           !search.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

class TestDesktopOnWayland : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void platformFollowsTheSession_data();
    void platformFollowsTheSession();
};

void TestDesktopOnWayland::initTestCase()
{
    if (!g_weston)
        QSKIP("no headless weston with XWayland for this run");
}

// Only the row with DISPLAY set and no platform chosen expects X11; a chosen platform wins over
// XWayland, and without DISPLAY the program has only Wayland.
void TestDesktopOnWayland::platformFollowsTheSession_data()
{
    QTest::addColumn<bool>("withDisplay");
    QTest::addColumn<QString>("qpaPlatform");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("expectX11");
    QTest::newRow("XWayland: X11") << true << QString() << QStringList() << true;
    QTest::newRow("chosen by QT_QPA_PLATFORM") << true << u"wayland"_s << QStringList() << false;
    QTest::newRow("chosen by -platform")
        << true << QString() << QStringList{u"-platform"_s, u"wayland"_s} << false;
    QTest::newRow("no XWayland: Wayland") << false << QString() << QStringList() << false;
}

void TestDesktopOnWayland::platformFollowsTheSession()
{
    QFETCH(bool, withDisplay);
    QFETCH(QString, qpaPlatform);
    QFETCH(QStringList, arguments);
    QFETCH(bool, expectX11);

    TempEnvironment env;
    const QString folder = env.path() + u"/notes/"_s;
    QVERIFY(QDir().mkpath(folder));
    NoteRecord note;
    note.setTitleText(kTitle);
    // One note on disk, so the started program shows a window with kTitle that can be looked for.
    QVERIFY(writeFile(folder + NoteStore::fileName(1), NoteCodec::encode(note)));
    const quint16 port = freePort();
    {
        platform::Settings settings;
        settings.setString(u"PathNotes"_s, folder);
        // The program listens on this port, which serves below as the sign that it is up.
        settings.setDword(u"Porta"_s, port);
        settings.setString(u"EnderecoEscuta"_s, u"127.0.0.1"_s);
    }
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(u"QUILLPOST_SETTINGS"_s, env.settingsFile());
    e.insert(u"QUILLPOST_DATA_DIR"_s, env.programFolder());
    e.insert(u"XDG_RUNTIME_DIR"_s, g_weston->runtime.path());
    e.insert(u"WAYLAND_DISPLAY"_s, g_weston->socket);
    e.insert(u"XDG_SESSION_TYPE"_s, u"wayland"_s);
    // Both platform variables are cleared first, so only the row decides what the program sees.
    e.remove(u"QT_QPA_PLATFORM"_s);
    e.remove(u"DISPLAY"_s);
    if (withDisplay)
        e.insert(u"DISPLAY"_s, g_weston->display);
    if (!qpaPlatform.isEmpty())
        e.insert(u"QT_QPA_PLATFORM"_s, qpaPlatform);
    QProcess desktop;
    desktop.setProcessEnvironment(e);
    desktop.start(QStringLiteral(QUILLPOST_BINARY), arguments);
    QVERIFY(desktop.waitForStarted(10000));
    bool listening = false;
    // Up to 100 tries of at most about 300 ms each; a program that already exited ends the wait at
    // once.
    for (int attempt = 0; attempt < 100 && !listening; ++attempt) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress(u"127.0.0.1"_s), port);
        listening = probe.waitForConnected(200);
        if (!listening && desktop.state() == QProcess::NotRunning)
            break;
        if (!listening)
            QTest::qWait(100);
    }
    if (!listening)
        QFAIL(desktop.readAllStandardError().constData());
    if (expectX11) {
        QTRY_VERIFY_WITH_TIMEOUT(onX11(g_weston->display), 10000);
    } else {
        // Given the time the X11 case needs, the note is not on the X server.
        QTest::qWait(2000);
        // Without DISPLAY there is no X server to ask.
        if (withDisplay)
            QVERIFY(!onX11(g_weston->display));
    }
    // The program is stopped before its standard error is read, so everything it wrote is counted.
    stopProcess(desktop);
    const QString err = QString::fromUtf8(desktop.readAllStandardError());
    QVERIFY2(desktop.exitCode() == 0, qPrintable(err));
    QCOMPARE(err.count(kWaylandWarning), expectX11 ? 0 : 1);
    // The note came through whichever platform it ran on.
    QCOMPARE(NoteCodec::decode(readFile(folder + NoteStore::fileName(1)))->titleText(), kTitle);
}

int main(int argc, char* argv[])
{
    // QProcess and QTest::qWait inside Weston::start need an application object first.
    QCoreApplication app(argc, argv);
    Weston weston;
    // Weston starts once, before qExec, and all four rows share it.
    if (weston.start())
        g_weston = &weston;
    else
        std::fprintf(stderr, "TestDesktopOnWayland: %s; skipping\n", qPrintable(weston.reason));
    TestDesktopOnWayland test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestDesktopOnWayland.moc"
