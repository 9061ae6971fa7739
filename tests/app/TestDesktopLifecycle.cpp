/*
 * Runs the built program as a child process through DesktopProcess and checks how it starts, hands
 * over to a running copy and ends. Each test makes a TempEnvironment and a Desktop on it and puts
 * notes in its folder where needed. It then starts the program and sends a signal, runs a second
 * start, a --quit or a headless receiver. Afterwards it compares exit status, exit code, standard
 * error and the files left in the notes and runtime folders. Clean ends must exit with 0, failed
 * starts and a --quit with nothing to end with 1, and bad options with 2.
 */
#include "net/CEnviaNote.h"
#include "notes/NoteCodec.h"
#include "notes/NoteStore.h"

#include "DesktopProcess.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

using Desktop = DesktopProcess;

// How long the program took from the request to its end; printed, for the figures.
void reportEnd(const char* what, const QElapsedTimer& timer)
{
    // Output only: it makes no assertion, so a slow end still passes as long as it comes within
    // the wait.
    qInfo("%s: ended %lld ms after the request", what, timer.elapsed());
}

} // namespace

class TestDesktopLifecycle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void terminationSignalEndsCleanlyAndKeepsNotes_data();
    void terminationSignalEndsCleanlyAndKeepsNotes();
    void receivedNoteSurvivesKill();
    void signalWhileNotesLoadEndsCleanly();
    void bindAndPortStandOverTheSettings();
    void badOptionsAreUsageErrors_data();
    void badOptionsAreUsageErrors();
    void secondStartHandsOverToTheFirst();
    void killedRunIsTakenOver();
    void headlessReceiverRunsBesideTheDesktop();
    void signalWithTheStartBoxUpEndsCleanly_data();
    void signalWithTheStartBoxUpEndsCleanly();
    void signalWithTheFailedStartBoxUpEnds();
    void quitEndsTheRunningProgram();
    void quitWithTheStartBoxUp();
    void quitWithNothingRunningIsAnError_data();
    void quitWithNothingRunningIsAnError();
};

void TestDesktopLifecycle::terminationSignalEndsCleanlyAndKeepsNotes_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestDesktopLifecycle::terminationSignalEndsCleanlyAndKeepsNotes()
{
    QFETCH(int, signalNumber);
    TempEnvironment env;
    Desktop desktop(env);
    const QByteArray sample = readFile(QStringLiteral(QUILLPOST_TEST_DATA "/notes/sample.note"));
    QVERIFY(writeFile(desktop.folder() + u"mine.note"_s, sample));
    QVERIFY(desktop.start());
    QVERIFY(desktop.signal(signalNumber));
    QVERIFY(desktop.process().waitForFinished(15000));
    // NormalExit means the program ended by itself; a process killed by the signal would report
    // CrashExit. Both SIGTERM and SIGINT must therefore be handled, not left to their default
    // action.
    QCOMPARE(desktop.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(desktop.process().exitCode(), 0);
    QCOMPARE(readFile(desktop.folder() + u"mine.note"_s), sample);
    // Only mine.note may remain: the shutdown must not create or leave any other file in the notes
    // folder.
    QCOMPARE(QDir(desktop.folder()).entryList(QDir::Files), QStringList{u"mine.note"_s});
}

void TestDesktopLifecycle::receivedNoteSurvivesKill()
{
    TempEnvironment env;
    Desktop desktop(env);
    QVERIFY(desktop.start());
    NoteRecord note;
    note.setTitleText(u"urgente"_s);
    note.body = QByteArrayLiteral("{\\rtf1\\ansi hello\\par}");
    // A 100000-byte attachment is sent, and the stored copy is compared byte for byte after the
    // kill.
    note.attachments = {CMemoryStream::fromBytes(QByteArray(100000, 'a'), u"a.bin"_s)};
    CEnviaNote sender;
    QSignalSpy finished(&sender, &CEnviaNote::finished);
    sender.SendNote(note, {u"127.0.0.1"_s}, false);
    // Waits up to 20 seconds for one finished signal. The next line requires its first argument to
    // be 0.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(finished.first().first().toInt(), 0);
    // The receiver stores the note as it arrives: killed without any chance to save, it
    // still has it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(desktop.folder() + u"Note0001.note"_s), 10000);
    // SIGKILL cannot be caught, so whatever LoadNote reads afterwards was already on disk before
    // the kill.
    QVERIFY(desktop.signal(SIGKILL));
    QVERIFY(desktop.process().waitForFinished(10000));
    Result<NoteRecord> stored =
        NoteStore(desktop.folder()).LoadNote(desktop.folder() + u"Note0001.note"_s);
    QVERIFY2(stored.ok(), qPrintable(stored.error()));
    QCOMPARE(stored->titleText(), u"urgente"_s);
    QCOMPARE(stored->attachments.size(), 1);
    QCOMPARE(stored->attachments.first().bytes(), QByteArray(100000, 'a'));
    // The stored note records the loopback address it came from.
    QCOMPARE(stored->senderAddress, (Ipv4Bytes{127, 0, 0, 1}));
}

void TestDesktopLifecycle::signalWhileNotesLoadEndsCleanly()
{
    // The program listens before it loads the notes, and many notes take a while to load; a
    // SIGTERM as soon as it listens still ends the run cleanly, with every note as it was.
    TempEnvironment env;
    Desktop desktop(env);
    const QByteArray sample = readFile(QStringLiteral(QUILLPOST_TEST_DATA "/notes/sample.note"));
    // 150 copies of the sample, named by NoteStore::fileName, give the load enough work to still
    // be running when SIGTERM arrives.
    for (int i = 1; i <= 150; ++i)
        QVERIFY(writeFile(desktop.folder() + NoteStore::fileName(i), sample));
    bool listening = false;
    // Started through the raw QProcess so the test polls the port itself and signals the moment a
    // connection succeeds.
    desktop.process().start(QStringLiteral(QUILLPOST_BINARY), {});
    QVERIFY(desktop.process().waitForStarted(10000));
    // At most 600 attempts of a 50 ms connect plus a 50 ms wait, roughly 60 seconds at worst.
    for (int attempt = 0; attempt < 600 && !listening; ++attempt) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress(u"127.0.0.1"_s), desktop.port());
        listening = probe.waitForConnected(50);
        if (!listening)
            QTest::qWait(50);
    }
    QVERIFY(listening);
    QVERIFY(desktop.signal(SIGTERM));
    QVERIFY(desktop.process().waitForFinished(30000));
    QCOMPARE(desktop.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(desktop.process().exitCode(), 0);
    for (int i = 1; i <= 150; ++i)
        QCOMPARE(readFile(desktop.folder() + NoteStore::fileName(i)), sample);
}

void TestDesktopLifecycle::bindAndPortStandOverTheSettings()
{
    TempEnvironment env;
    Desktop desktop(env);
    const quint16 port = freePort();
    const QHostAddress address(u"127.0.0.2"_s);
    QVERIFY(desktop.start({u"--bind"_s, u"127.0.0.2"_s, u"--port"_s, QString::number(port)},
                          address, port));
    // Not where the settings say.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress(u"127.0.0.1"_s), desktop.port());
    // The connection must fail within 500 ms.
    QVERIFY(!probe.waitForConnected(500));
    QVERIFY(desktop.signal(SIGTERM));
    QVERIFY(desktop.process().waitForFinished(15000));
    QCOMPARE(desktop.process().exitCode(), 0);
}

void TestDesktopLifecycle::badOptionsAreUsageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // Each row must end with exit code 2 and the row's message on standard error. 70000 is above
    // the largest TCP port, 65535.
    QTest::newRow("port not a number") << QStringList{u"--port"_s, u"abc"_s} << u"Porta inválida"_s;
    QTest::newRow("port out of range")
        << QStringList{u"--port"_s, u"70000"_s} << u"Porta inválida"_s;
    QTest::newRow("five groups") << QStringList{u"--bind"_s, u"1.2.3.4.5"_s}
                                 << u"Endereço IPv4 inválido"_s;
    QTest::newRow("stray word") << QStringList{u"--port"_s, u"4000"_s, u"extra"_s}
                                << u"Argumento inesperado"_s;
}

void TestDesktopLifecycle::badOptionsAreUsageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    TempEnvironment env;
    Desktop desktop(env);
    desktop.process().start(QStringLiteral(QUILLPOST_BINARY), arguments);
    QVERIFY(desktop.process().waitForFinished(15000));
    QCOMPARE(desktop.process().exitCode(), 2);
    QVERIFY2(QString::fromUtf8(desktop.process().readAllStandardError()).contains(message),
             qPrintable(message));
}

void TestDesktopLifecycle::secondStartHandsOverToTheFirst()
{
    TempEnvironment env;
    Desktop desktop(env);
    QVERIFY(desktop.start());
    // runAgain returns the second process already ended. It must exit with 0 and write nothing to
    // standard error, having handed over to the first run.
    const std::unique_ptr<QProcess> second = desktop.runAgain();
    QCOMPARE(second->state(), QProcess::NotRunning);
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(second->readAllStandardError(), QByteArray());
    // The first made a new note, as Alt+Shift+N does, and writes it soon after.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(desktop.folder() + NoteStore::fileName(1)), 10000);
    // The first run keeps running after the hand-over.
    QCOMPARE(desktop.process().state(), QProcess::Running);
    // One note per start handed over.
    QCOMPARE(desktop.runAgain()->exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(desktop.folder() + NoteStore::fileName(2)), 10000);
    QVERIFY(desktop.signal(SIGTERM));
    QVERIFY(desktop.process().waitForFinished(15000));
    QCOMPARE(desktop.process().exitCode(), 0);
    // Exactly two notes exist after two hand-overs and the clean end.
    QCOMPARE(QDir(desktop.folder()).entryList(QDir::Files).size(), 2);
    // The socket goes with the run that made it.
    QCOMPARE(QDir(desktop.runtimeFolder()).entryList({u"quillpost-*.socket"_s}, QDir::System),
             QStringList());
}

void TestDesktopLifecycle::killedRunIsTakenOver()
{
    TempEnvironment env;
    Desktop desktop(env);
    QVERIFY(desktop.start());
    QVERIFY(desktop.signal(SIGKILL));
    QVERIFY(desktop.process().waitForFinished(10000));
    // What the killed run left behind: its lock and its socket.
    const QDir runtime(desktop.runtimeFolder());
    // The lock is a regular file and the socket is a System entry, so each needs its own filter.
    QCOMPARE(runtime.entryList({u"quillpost-*.lock"_s}, QDir::Files).size(), 1);
    QCOMPARE(runtime.entryList({u"quillpost-*.socket"_s}, QDir::System).size(), 1);
    // The next start is the first again: it listens, and takes later starts over.
    QVERIFY(desktop.start());
    const std::unique_ptr<QProcess> second = desktop.runAgain();
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(second->readAllStandardError(), QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(desktop.folder() + NoteStore::fileName(1)), 10000);
    QVERIFY(desktop.signal(SIGTERM));
    QVERIFY(desktop.process().waitForFinished(15000));
    QCOMPARE(desktop.process().exitCode(), 0);
}

void TestDesktopLifecycle::headlessReceiverRunsBesideTheDesktop()
{
    TempEnvironment env;
    Desktop desktop(env);
    QVERIFY(desktop.start());
    // The receiver without a display and the commands take no part in the hand-over.
    const QString other = env.path() + u"/other/"_s;
    QVERIFY(QDir().mkpath(other));
    const quint16 port = freePort();
    QProcess headless;
    headless.setProcessEnvironment(desktop.process().processEnvironment());
    headless.start(QStringLiteral(QUILLPOST_BINARY),
                   {u"--headless"_s, u"--bind"_s, u"127.0.0.1"_s, u"--port"_s,
                    QString::number(port), u"--notes-dir"_s, other});
    bool listening = false;
    // Up to 100 attempts of a 200 ms connect plus a 100 ms wait. The loop stops early once the
    // headless process has ended, so its standard error is shown at once.
    for (int attempt = 0; attempt < 100 && !listening; ++attempt) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress(u"127.0.0.1"_s), port);
        listening = probe.waitForConnected(200);
        if (!listening && headless.state() != QProcess::NotRunning)
            QTest::qWait(100);
        else if (!listening)
            break;
    }
    QVERIFY2(listening, headless.readAllStandardError().constData());
    // The list command must complete with 0 while both runs are up, rather than being handed to
    // the desktop run.
    QCOMPARE(desktop.runAgain({u"list"_s})->exitCode(), 0);
    // terminate sends SIGTERM on Unix, giving the receiver the same clean end as the desktop run.
    headless.terminate();
    QVERIFY(headless.waitForFinished(15000));
    QVERIFY(desktop.signal(SIGTERM));
    QVERIFY(desktop.process().waitForFinished(15000));
    // Neither made a note in the desktop's folder.
    QCOMPARE(QDir(desktop.folder()).entryList(QDir::Files), QStringList());
}

void TestDesktopLifecycle::signalWithTheStartBoxUpEndsCleanly_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// A file that cannot be read makes the start show a box that waits for OK. A signal while it is
// up ends the run at once, with every note as it was: nobody has to click.
void TestDesktopLifecycle::signalWithTheStartBoxUpEndsCleanly()
{
    QFETCH(int, signalNumber);
    TempEnvironment env;
    Desktop desktop(env);
    const QByteArray sample = readFile(QStringLiteral(QUILLPOST_TEST_DATA "/notes/sample.note"));
    const QByteArray broken("not a note at all");
    QVERIFY(writeFile(desktop.folder() + u"mine.note"_s, sample));
    QVERIFY(writeFile(desktop.folder() + u"broken.note"_s, broken));
    QVERIFY(desktop.start());
    // waitToSay waits for the program's output to mention the unreadable file, which means the
    // start has reached the box.
    QVERIFY(desktop.waitToSay(u"broken.note"_s).contains(u"broken.note"_s));
    QTest::qWait(300); // the box is shown right after
    QCOMPARE(desktop.process().state(), QProcess::Running);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(desktop.signal(signalNumber));
    QVERIFY(desktop.process().waitForFinished(15000));
    reportEnd("start box up", timer);
    // Every signal in the data, SIGHUP included, must give NormalExit and code 0 even though the
    // box is still waiting for OK.
    QCOMPARE(desktop.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(desktop.process().exitCode(), 0);
    QCOMPARE(readFile(desktop.folder() + u"mine.note"_s), sample);
    // The unreadable file is kept byte for byte, not deleted or rewritten.
    QCOMPARE(readFile(desktop.folder() + u"broken.note"_s), broken);
    // The expected list follows QDir's default sort by name, so broken.note comes before
    // mine.note.
    QCOMPARE(QDir(desktop.folder()).entryList(QDir::Files),
             (QStringList{u"broken.note"_s, u"mine.note"_s}));
}

// The port is taken: the start fails with a box. A signal while it is up ends the run, which
// failed to start, with its error status.
void TestDesktopLifecycle::signalWithTheFailedStartBoxUpEnds()
{
    TempEnvironment env;
    Desktop desktop(env);
    QTcpServer taken;
    // Holding the port first makes the program's listen fail, which is what brings up the
    // failed-start box.
    QVERIFY(taken.listen(QHostAddress(u"127.0.0.1"_s), desktop.port()));
    desktop.process().start(QStringLiteral(QUILLPOST_BINARY), {});
    QVERIFY(desktop.process().waitForStarted(10000));
    QVERIFY(desktop.waitToSay(u"já está em uso"_s).contains(u"já está em uso"_s));
    QTest::qWait(300);
    QCOMPARE(desktop.process().state(), QProcess::Running);
    QVERIFY(desktop.signal(SIGTERM));
    QVERIFY(desktop.process().waitForFinished(15000));
    QCOMPARE(desktop.process().exitStatus(), QProcess::NormalExit);
    // Code 1 comes from the failed start; the signal ends the run without turning it into a clean
    // exit.
    QCOMPARE(desktop.process().exitCode(), 1);
    QCOMPARE(QDir(desktop.folder()).entryList(QDir::Files), QStringList());
}

void TestDesktopLifecycle::quitEndsTheRunningProgram()
{
    TempEnvironment env;
    Desktop desktop(env);
    const QByteArray sample = readFile(QStringLiteral(QUILLPOST_TEST_DATA "/notes/sample.note"));
    QVERIFY(writeFile(desktop.folder() + u"mine.note"_s, sample));
    QVERIFY(desktop.start());
    // A new note in the running program, handed over by a second start; then --quit at once.
    QCOMPARE(desktop.runAgain()->exitCode(), 0);
    QElapsedTimer timer;
    timer.start();
    const std::unique_ptr<QProcess> quit = desktop.runAgain({u"--quit"_s});
    QCOMPARE(quit->state(), QProcess::NotRunning);
    QCOMPARE(quit->exitStatus(), QProcess::NormalExit);
    QCOMPARE(quit->readAllStandardError(), QByteArray());
    QCOMPARE(quit->exitCode(), 0);
    // Its word came once the notes were written: the new note is on the disk already.
    QVERIFY(QFileInfo::exists(desktop.folder() + NoteStore::fileName(1)));
    QVERIFY(desktop.process().waitForFinished(15000));
    reportEnd("--quit", timer);
    QCOMPARE(desktop.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(desktop.process().exitCode(), 0);
    QCOMPARE(readFile(desktop.folder() + u"mine.note"_s), sample);
    // Order follows QDir's default sort by name, ignoring case.
    QCOMPARE(QDir(desktop.folder()).entryList(QDir::Files),
             (QStringList{u"mine.note"_s, NoteStore::fileName(1)}));
    // The lock and the socket went with it: a start now is the first again.
    QCOMPARE(
        QDir(desktop.runtimeFolder()).entryList({u"quillpost-*"_s}, QDir::Files | QDir::System),
        QStringList());
}

void TestDesktopLifecycle::quitWithTheStartBoxUp()
{
    TempEnvironment env;
    Desktop desktop(env);
    QVERIFY(writeFile(desktop.folder() + u"broken.note"_s, "not a note"));
    QVERIFY(desktop.start());
    QVERIFY(desktop.waitToSay(u"broken.note"_s).contains(u"broken.note"_s));
    QTest::qWait(300);
    // --quit must reach a run that is held at the start box and end it with 0, with nothing on
    // standard error.
    const std::unique_ptr<QProcess> quit = desktop.runAgain({u"--quit"_s});
    QCOMPARE(quit->state(), QProcess::NotRunning);
    QCOMPARE(quit->readAllStandardError(), QByteArray());
    QCOMPARE(quit->exitCode(), 0);
    QVERIFY(desktop.process().waitForFinished(15000));
    QCOMPARE(desktop.process().exitCode(), 0);
    // The unreadable file is left exactly as it was written.
    QCOMPARE(readFile(desktop.folder() + u"broken.note"_s), QByteArray("not a note"));
}

void TestDesktopLifecycle::quitWithNothingRunningIsAnError_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing runs") << u"offscreen"_s
                                  << u"quillpost: Nenhum Quillpost está aberto nesta tela.\n"_s;
    // An X server that does not answer: there is nothing on it to end.
    QTest::newRow("no display") << u"xcb"_s
                                << u"quillpost: nenhuma tela encontrada, e nenhum Quillpost "
                                   u"aberto nela para encerrar.\n"_s;
}

void TestDesktopLifecycle::quitWithNothingRunningIsAnError()
{
    QFETCH(QString, platform);
    QFETCH(QString, message);
    TempEnvironment env;
    Desktop desktop(env);
    // Each row picks the platform plugin, and DISPLAY names a display the row expects not to
    // answer. Removing WAYLAND_DISPLAY leaves that X display as the only one to try.
    QProcessEnvironment e = desktop.process().processEnvironment();
    e.insert(u"QT_QPA_PLATFORM"_s, platform);
    e.insert(u"DISPLAY"_s, u":7391"_s);
    e.remove(u"WAYLAND_DISPLAY"_s);
    QProcess quit;
    quit.setProcessEnvironment(e);
    quit.start(QStringLiteral(QUILLPOST_BINARY), {u"--quit"_s});
    QVERIFY(quit.waitForFinished(30000));
    QCOMPARE(quit.exitStatus(), QProcess::NormalExit);
    // The whole of standard error must match the row's message exactly, newline included.
    QCOMPARE(QString::fromUtf8(quit.readAllStandardError()), message);
    QCOMPARE(quit.exitCode(), 1);
    // Nothing was started by it.
    QCOMPARE(QDir(desktop.folder()).entryList(QDir::Files), QStringList());
    // Neither a note nor a lock or socket may be left, so a --quit that fails never starts a run
    // of its own.
    QCOMPARE(
        QDir(desktop.runtimeFolder()).entryList({u"quillpost-*"_s}, QDir::Files | QDir::System),
        QStringList());
}

// The test process drives the program only as a child process and over sockets, so it needs no GUI
// of its own.
QTEST_GUILESS_MAIN(TestDesktopLifecycle)
#include "TestDesktopLifecycle.moc"
