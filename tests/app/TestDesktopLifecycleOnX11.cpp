// The desktop program's own process on a real X server with a window manager: started before
// the panel, its icon goes into the notification area as soon as one starts; a box that waits
// for OK does not stop a signal from ending it; --quit from a second process ends it with the
// note just typed written. Skips cleanly where Xvfb, openbox, trayer or xdotool is missing.
#include "net/CEnviaNote.h"
#include "notes/NoteRecord.h"
#include "notes/NoteStore.h"

#include "DesktopProcess.h"
#include "TestSupport.h"
#include "X11Desktop.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

x11test::Desktop* g_desktop = nullptr;

// What xdotool prints, one window id a line.
QStringList xdotoolLines(const QStringList& args)
{
    QProcess p;
    p.start(u"xdotool"_s, args);
    p.waitForFinished(5000);
    return QString::fromLatin1(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QRect windowGeometry(const QString& window)
{
    QProcess p;
    p.start(u"xdotool"_s, {u"getwindowgeometry"_s, u"--shell"_s, window});
    p.waitForFinished(5000);
    QHash<QString, int> values;
    for (const QString& line : QString::fromLatin1(p.readAllStandardOutput()).split(u'\n')) {
        const QStringList pair = line.split(u'=');
        if (pair.size() == 2)
            values.insert(pair[0], pair[1].toInt());
    }
    return QRect(values.value(u"X"_s), values.value(u"Y"_s), values.value(u"WIDTH"_s),
                 values.value(u"HEIGHT"_s));
}

void screenshot(const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILLPOST_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(300);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + u'/' + name);
}

} // namespace

class TestDesktopLifecycleOnX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void iconComesWithALateNotificationArea();
    void signalEndsTheRunWithABoxUp();
    void quitWritesTheNoteJustTyped();
};

void TestDesktopLifecycleOnX11::initTestCase()
{
    if (!g_desktop)
        QSKIP("no X server with a window manager for this run");
}

void TestDesktopLifecycleOnX11::iconComesWithALateNotificationArea()
{
    if (QStandardPaths::findExecutable(u"trayer"_s).isEmpty())
        QSKIP("trayer is not installed");
    TempEnvironment env;
    DesktopProcess program(env, false);
    QVERIFY(program.start());
    const QString noTray = u"não tem área de notificação"_s;
    QVERIFY2(program.waitToSay(noTray).contains(noTray), "no word of the missing tray");
    // No notes and no tray: nothing of it on the screen.
    QTest::qWait(500);
    QCOMPARE(xdotoolLines({u"search"_s, u"--onlyvisible"_s, u"--pid"_s,
                           QString::number(program.process().processId())}),
             QStringList());

    QVERIFY2(g_desktop->startTray(), qPrintable(g_desktop->reason));
    const QString trayCame = u"a área de notificação apareceu"_s;
    const QString said = program.waitToSay(trayCame);
    QVERIFY2(said.contains(trayCame), qPrintable(said));
    // Its icon, small, embedded in the tray at the bottom right of the screen.
    QStringList shown;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(shown = xdotoolLines({u"search"_s, u"--onlyvisible"_s, u"--pid"_s,
                                QString::number(program.process().processId())}))
             .isEmpty(),
        10000);
    QCOMPARE(shown.size(), 1);
    const QRect icon = windowGeometry(shown.first());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY2(
        icon.width() > 0 && icon.width() <= 64 && icon.height() <= 64 &&
            icon.bottom() >= screen.height() - 64 && icon.left() >= screen.width() - 200,
        qPrintable(
            u"%1,%2 %3x%4"_s.arg(icon.x()).arg(icon.y()).arg(icon.width()).arg(icon.height())));
    screenshot(u"late-tray.png"_s);

    // A note that arrives now waits in the tray instead of showing at once.
    NoteRecord note;
    note.setTitleText(u"chegou com a bandeja"_s);
    CEnviaNote sender;
    QSignalSpy finished(&sender, &CEnviaNote::finished);
    sender.SendNote(note, {u"127.0.0.1"_s}, false);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(finished.first().first().toInt(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(program.folder() + NoteStore::fileName(1)), 10000);
    QTest::qWait(500);
    QCOMPARE(xdotoolLines({u"search"_s, u"--onlyvisible"_s, u"--pid"_s,
                           QString::number(program.process().processId())}),
             shown);

    QVERIFY(program.signal(SIGTERM));
    QVERIFY(program.process().waitForFinished(15000));
    QCOMPARE(program.process().exitCode(), 0);
    g_desktop->tray.terminate();
    g_desktop->tray.waitForFinished(3000);
}

void TestDesktopLifecycleOnX11::signalEndsTheRunWithABoxUp()
{
    TempEnvironment env;
    DesktopProcess program(env, false);
    const QByteArray broken("not a note at all");
    QVERIFY(writeFile(program.folder() + u"broken.note"_s, broken));
    QVERIFY(program.start());
    QVERIFY(program.waitToSay(u"broken.note"_s).contains(u"broken.note"_s));
    // The box, on the screen, waiting for OK.
    QTRY_COMPARE_WITH_TIMEOUT(xdotoolLines({u"search"_s, u"--onlyvisible"_s, u"--pid"_s,
                                            QString::number(program.process().processId())})
                                  .size(),
                              1, 10000);
    screenshot(u"box-before-signal.png"_s);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(program.signal(SIGTERM));
    QVERIFY(program.process().waitForFinished(15000));
    qInfo("box up on X11: ended %lld ms after SIGTERM", timer.elapsed());
    QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process().exitCode(), 0);
    QCOMPARE(readFile(program.folder() + u"broken.note"_s), broken);
}

void TestDesktopLifecycleOnX11::quitWritesTheNoteJustTyped()
{
    TempEnvironment env;
    const QString title = u"Para encerrar"_s;
    DesktopProcess program(env, false);
    platform::Settings().setString(u"Titulo"_s, title);
    QVERIFY(program.start());
    QTRY_COMPARE_WITH_TIMEOUT(
        QDir(program.runtimeFolder()).entryList({u"quillpost-*.socket"_s}, QDir::System).size(), 1,
        10000);
    // A new note from a second start, then typed into as a user would.
    QCOMPARE(program.runAgain()->exitCode(), 0);
    QStringList notes;
    QTRY_VERIFY_WITH_TIMEOUT(!(notes = xdotoolLines({u"search"_s, u"--onlyvisible"_s, u"--name"_s,
                                                     u"^"_s + title + u"$"_s}))
                                  .isEmpty(),
                             10000);
    QVERIFY(x11test::xdotool({u"windowactivate"_s, u"--sync"_s, notes.first()}));
    QTest::qWait(300);
    QVERIFY(x11test::xdotool({u"type"_s, u"--delay"_s, u"20"_s, u"escrito antes de sair"_s}));
    const std::unique_ptr<QProcess> quit = program.runAgain({u"--quit"_s});
    QCOMPARE(quit->exitCode(), 0);
    QCOMPARE(quit->readAllStandardError(), QByteArray());
    QVERIFY(program.process().waitForFinished(15000));
    QCOMPARE(program.process().exitCode(), 0);
    QVERIFY(readFile(program.folder() + NoteStore::fileName(1)).contains("escrito antes de sair"));
}

int main(int argc, char* argv[])
{
    x11test::Desktop desktop;
    g_desktop = x11test::startFor(desktop, "TestDesktopLifecycleOnX11");
    QGuiApplication app(argc, argv);
    TestDesktopLifecycleOnX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestDesktopLifecycleOnX11.moc"
