/*
 * Runs the built program as a separate process and checks what a user sees: exit codes, exact
 * lines on standard error and output, and which files appear. Most tests go through quillpost(),
 * which points the settings file and data folder into a fresh temporary folder and then applies
 * each row's environment changes. Tests that must watch a desktop or receiver that keeps running
 * start their own QProcess and stop it themselves. Settings a row needs are written beforehand
 * through platform::Settings under a file override that is cleared right after. Several tests
 * compare the settings file and the folder tree before and after a run, to show that a failed or
 * read-only run writes nothing.
 */
#include "ProgramSides.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;

using Environment = QMap<QString, QString>; // an empty value removes the variable

// The command line as a user meets it: the real program in a process of its own, with a
// private settings file and data folder.
class TestCliCommandLine : public QObject
{
    Q_OBJECT

private:
    using Run = programsides::Run; // code -1: did not end by itself, or crashed

    // env holds changes to the test's environment; an empty value removes the variable.
    static Run quillpost(const QStringList& arguments, const QTemporaryDir& dir,
                         const QMap<QString, QString>& env = {})
    {
        // The settings file sits in a config subfolder, so a run that created it would also leave
        // a folder for the tree walks below to find.
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(u"QUILLPOST_SETTINGS"_s, dir.filePath(u"config/Quillpost.conf"_s));
        e.insert(u"QUILLPOST_DATA_DIR"_s, dir.filePath(u"data"_s));
        // The row's changes are applied last, so they can also override or remove the two
        // variables set just above.
        return programsides::run(programsides::changed(e, env), arguments);
    }

    // Listening on port 0 lets the system choose a free loopback port; it is released when probe
    // goes out of scope, and 0 comes back if listening failed.
    static quint16 freePort()
    {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
    }

private Q_SLOTS:
    void usageErrors_data();
    void usageErrors();
    void guiLibraryOptionsReachDesktop_data();
    void guiLibraryOptionsReachDesktop();
    void noDisplay_data();
    void noDisplay();
    void readingWritesNothing_data();
    void readingWritesNothing();
    void addressNotOursSaysWhy();
    void failedStartWritesNothing_data();
    void failedStartWritesNothing();
    void peersWithoutDiscovery_data();
    void peersWithoutDiscovery();
    void headlessWithoutDaemonSaysItOnce();
};

// Every row must exit with code 2 and show the message as the first line of standard error. The
// desktop, list, show and unknown-verb messages carry the "quillpost: " prefix; the send, headless
// and peers messages do not.
void TestCliCommandLine::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message"); // the first line on standard error
    QTest::newRow("one-dash headless")
        << QStringList{u"-headless"_s} << u"quillpost: Opção desconhecida: -headless"_s;
    QTest::newRow("one-dash headless after a GUI option")
        << QStringList{u"-platform"_s, u"offscreen"_s, u"-headless"_s}
        << u"quillpost: Opção desconhecida: -headless"_s;
    QTest::newRow("desktop, malformed bind")
        << QStringList{u"--bind"_s, u"1.2.3"_s} << u"quillpost: Endereço IPv4 inválido: 1.2.3"_s;
    QTest::newRow("desktop, bad port")
        << QStringList{u"--port=70000"_s} << u"quillpost: Porta inválida: 70000"_s;
    QTest::newRow("send, malformed bind")
        << QStringList{u"send"_s, u"--bind"_s, u"1.2.3"_s, u"--to"_s, u"127.0.0.1"_s, u"x"_s}
        << u"Endereço IPv4 inválido: 1.2.3"_s;
    QTest::newRow("send, malformed recipient")
        << QStringList{u"send"_s, u"--to"_s, u"127.0.0.1"_s, u"--to"_s, u"1.2.3"_s, u"x"_s}
        << u"Endereço IPv4 inválido: 1.2.3"_s;
    QTest::newRow("send, empty recipient")
        << QStringList{u"send"_s, u"--to"_s, u""_s, u"x"_s} << u"Destinatário vazio em --to."_s;
    QTest::newRow("send, blank recipient among others")
        << QStringList{u"send"_s, u"--to"_s, u"127.0.0.1"_s, u"--to"_s, u"  "_s, u"x"_s}
        << u"Destinatário vazio em --to."_s;
    QTest::newRow("send, missing value")
        << QStringList{u"send"_s, u"--to"_s} << u"Falta o valor de --to"_s;
    QTest::newRow("send, one-dash option")
        << QStringList{u"send"_s, u"-to"_s, u"127.0.0.1"_s, u"x"_s} << u"Opção desconhecida: -to"_s;
    QTest::newRow("headless, unknown option")
        << QStringList{u"--headless"_s, u"--frob"_s} << u"Opção desconhecida: --frob"_s;
    QTest::newRow("headless, malformed bind")
        << QStringList{u"--headless"_s, u"--bind=10.1"_s} << u"Endereço IPv4 inválido: 10.1"_s;
    QTest::newRow("headless, stray word")
        << QStringList{u"--headless"_s, u"x"_s} << u"Argumento inesperado: x"_s;
    QTest::newRow("list, missing value")
        << QStringList{u"list"_s, u"--notes-dir"_s} << u"quillpost: Falta o valor de --notes-dir"_s;
    QTest::newRow("show, one-dash option")
        << QStringList{u"show"_s, u"-x"_s} << u"quillpost: Opção desconhecida: -x"_s;
    QTest::newRow("unknown verb") << QStringList{u"frob"_s}
                                  << u"quillpost: comando desconhecido: frob"_s;
    // %1 takes the rejected text; rows 0 and 3601 sit just outside the accepted range of 1 to 3600
    // seconds.
    const QString badWait =
        u"Valor inválido de --wait: %1 (esperado um número de segundos, até 3600)"_s;
    QTest::newRow("peers, wait not a number")
        << QStringList{u"peers"_s, u"--wait"_s, u"abc"_s} << badWait.arg(u"abc"_s);
    QTest::newRow("peers, wait 0") << QStringList{u"peers"_s, u"--wait=0"_s} << badWait.arg(u"0"_s);
    QTest::newRow("peers, wait over an hour")
        << QStringList{u"peers"_s, u"--wait"_s, u"3601"_s} << badWait.arg(u"3601"_s);
    QTest::newRow("peers, missing value")
        << QStringList{u"peers"_s, u"--wait"_s} << u"Falta o valor de --wait"_s;
    QTest::newRow("peers, stray word")
        << QStringList{u"peers"_s, u"x"_s} << u"Argumento inesperado: x"_s;
    // --to belongs to send, so peers refuses it as unknown.
    QTest::newRow("peers, unknown option")
        << QStringList{u"peers"_s, u"--to"_s, u"x"_s} << u"Opção desconhecida: --to"_s;
}

void TestCliCommandLine::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const Run r = quillpost(arguments, dir);
    QCOMPARE(r.code, 2);
    // section(u'\n', 0, 0) keeps only the first line, so the usage text after it does not affect
    // the comparison.
    QCOMPARE(r.err.section(u'\n', 0, 0), message);
    // The usage text that follows is the program's, in the same language.
    QVERIFY2(r.err.contains(u"Uso"_s), qPrintable(r.err));
    // None of these English words may appear anywhere on standard error.
    for (const QString& english : {u"Usage"_s, u"Unknown"_s, u"Missing"_s, u"Unexpected"_s})
        QVERIFY2(!r.err.contains(english), qPrintable(r.err));
}

void TestCliCommandLine::guiLibraryOptionsReachDesktop_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("-platform") << QStringList{u"-platform"_s, u"offscreen"_s};
    QTest::newRow("--platform and -style")
        << QStringList{u"--platform"_s, u"offscreen"_s, u"-style"_s, u"Fusion"_s};
    // -reverse takes no value, so the -platform after it must still be read as an option.
    QTest::newRow("-reverse and -qwindowtitle")
        << QStringList{u"-reverse"_s, u"-platform"_s, u"offscreen"_s, u"-qwindowtitle"_s, u"T"_s};
    // Only the X11 platform takes -display out: the desktop passes over it on the others.
    QTest::newRow("-display on another platform")
        << QStringList{u"-platform"_s, u"offscreen"_s, u"-display"_s, u":1"_s};
}

// Without a display in the environment, only the -platform option lets the desktop start; it
// then listens on the port it was given.
void TestCliCommandLine::guiLibraryOptionsReachDesktop()
{
#ifndef QUILLPOST_GUI
    QSKIP("built without the desktop program");
#endif
    // The row's options come first and the program's own --bind and --port follow, so both kinds
    // are mixed on one command line.
    QFETCH(QStringList, options);
    QTemporaryDir dir;
    const quint16 port = freePort();
    QVERIFY(port != 0);
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(u"QUILLPOST_SETTINGS"_s, dir.filePath(u"Quillpost.conf"_s));
    e.insert(u"QUILLPOST_DATA_DIR"_s, dir.filePath(u"data"_s));
    // With these three removed, no display comes from the environment, and only the row's
    // -platform option can give the desktop one.
    for (const QString& name : {u"QT_QPA_PLATFORM"_s, u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s})
        e.remove(name);
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(QUILLPOST_BINARY),
            options + QStringList{u"--bind"_s, u"127.0.0.1"_s, u"--port"_s, QString::number(port)});
    QVERIFY(p.waitForStarted(5000));
    // qWaitFor polls until the lambda returns true or 15 seconds pass. Returning true when the
    // process has stopped ends the wait early; the running check after it tells that case apart
    // from a real connection.
    const bool listening = QTest::qWaitFor(
        [&] {
            if (p.state() != QProcess::Running)
                return true;
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            // Each poll tries a 200 ms connection to the port the desktop was told to listen on.
            return s.waitForConnected(200);
        },
        15000);
    const bool running = p.state() == QProcess::Running;
    // The process is killed before standard error is read, so the failure message shows everything
    // it wrote.
    p.kill();
    p.waitForFinished(5000);
    QVERIFY2(listening && running, p.readAllStandardError().constData());
}

void TestCliCommandLine::noDisplay_data()
{
    QTest::addColumn<Environment>("env");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QString missing = u"quillpost: nenhuma tela encontrada."_s;
    // An empty value removes the variable, so none clears all three variables the desktop uses to
    // find a display.
    const QMap<QString, QString> none{{u"DISPLAY"_s, QString()},
                                      {u"WAYLAND_DISPLAY"_s, QString()},
                                      {u"QT_QPA_PLATFORM"_s, QString()}};
    QMap<QString, QString> env = none;
#ifndef Q_OS_WIN
    // How the desktop finds an X11 or a Wayland display; on Windows it is always there.
    QTest::newRow("nothing") << env << QStringList{} << missing;
    env[u"QT_QPA_PLATFORM"_s] = u"xcb"_s;
    QTest::newRow("X11 asked, no DISPLAY") << env << QStringList{} << missing;
    env[u"QT_QPA_PLATFORM"_s] = u"wayland;xcb"_s;
    QTest::newRow("Wayland or X11 asked, neither there") << env << QStringList{} << missing;
    env = none;
    QTest::newRow("-platform xcb, no DISPLAY")
        << env << QStringList{u"-platform"_s, u"xcb"_s} << missing;
    // An X display on a TCP port of this test's that nobody listens on any more.
    quint16 port = 0;
    for (int i = 0; i < 20 && port <= 6000; ++i)
        port = freePort();
    env[u"DISPLAY"_s] = u"127.0.0.1:%1"_s.arg(port - 6000);
    QTest::newRow("DISPLAY where no server answers") << env << QStringList{} << missing;
#endif
    env = none;
    // This row is added on every system, Windows included.
    env[u"QT_QPA_PLATFORM"_s] = u"no-such-platform"_s;
    QTest::newRow("platform the library cannot start")
        << env << QStringList{} << u"quillpost: não foi possível abrir a tela."_s;
}

void TestCliCommandLine::noDisplay()
{
    QFETCH(Environment, env);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
#ifndef QUILLPOST_GUI
    // Without the desktop program, every start of it says so instead.
    message = u"quillpost: este Quillpost foi construído sem o programa de área de trabalho"_s;
#endif
    QTemporaryDir dir;
    const Run r = quillpost(arguments, dir, env);
    // Code 1 also rules out the -1 that run() gives for a crash or a run that did not end.
    QCOMPARE(r.code, 1); // an exit of its own, not an abort
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // Besides the message, standard error must point the user to the headless mode.
    QVERIFY2(r.err.contains(u"quillpost --headless"_s), qPrintable(r.err));
}

void TestCliCommandLine::readingWritesNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::newRow("list") << QStringList{u"list"_s} << 0;
    // A note from the test data, read where it lies, so nothing in the temporary folder is needed.
    QTest::newRow("show a path") << QStringList{u"show"_s, QStringLiteral(QUILLPOST_TEST_DATA
                                                                          "/notes/sample.note")}
                                 << 0;
    // A bare name is looked up in the notes folder under data/Notes/, which does not exist in a
    // fresh folder, so the run fails with code 1.
    QTest::newRow("show a bare name") << QStringList{u"show"_s, u"Note0001.note"_s} << 1;
    QTest::newRow("contacts") << QStringList{u"contacts"_s} << 0;
}

// Neither the settings file, nor the data folder, nor a notes folder comes into being.
void TestCliCommandLine::readingWritesNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QTemporaryDir dir;
    const Run r = quillpost(arguments, dir);
    QCOMPARE(r.code, code);
    QStringList created;
    // The walk includes hidden entries and subfolders, so any file or folder the run made anywhere
    // under dir is listed.
    for (QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        created << it.next();
    QVERIFY2(created.isEmpty(), qPrintable(created.join(u", "_s)));
    // No notes folder was made: the error names the one it would be.
    if (code != 0)
        QCOMPARE(r.err, u"quillpost: a pasta de notas %1 ainda não existe\n"_s.arg(
                            QDir::toNativeSeparators(dir.filePath(u"data/Notes/"_s))));
}

// A port that cannot be bound keeps its first line and says why on the next.
void TestCliCommandLine::addressNotOursSaysWhy()
{
    QTemporaryDir dir;
    // Any port serves here, since the address itself cannot be bound.
    const quint16 port = freePort();
    // 192.0.2.1 is set aside for documentation: no machine of ours has it.
    const Run r = quillpost({u"--headless"_s, u"--bind"_s, u"192.0.2.1"_s, u"--port"_s,
                             QString::number(port), u"--notes-dir"_s, dir.filePath(u"n"_s)},
                            dir);
    QCOMPARE(r.code, 1);
    // Exactly two lines: the first names the port, the second gives the reason.
    QCOMPARE(r.err, u"Erro criando socket para a porta %1\nO endereço de escuta não pertence a "
                    u"este computador.\n"_s.arg(port));
}

void TestCliCommandLine::failedStartWritesNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("notesDir"); // with --notes-dir
    QTest::newRow("port taken") << u"taken"_s << false;
    QTest::newRow("port taken, notes folder given") << u"taken"_s << true;
    QTest::newRow("port setting unusable") << u"setting"_s << false;
    QTest::newRow("listening address setting unusable") << u"address"_s << true;
}

// A receiver that cannot start leaves no notes folder, no data folder and no setting behind.
void TestCliCommandLine::failedStartWritesNothing()
{
    QFETCH(QString, fault);
    QFETCH(bool, notesDir);
    QTemporaryDir dir;
    const QString settingsFile = dir.filePath(u"config/Quillpost.conf"_s);
    // holder keeps a loopback port bound for the whole test, which is what the "taken" rows pass
    // as --port.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    // Never the default port: the bad setting is the only thing wrong in each row.
    QStringList arguments{u"--headless"_s};
    // The address row leaves out --bind, so the listening address comes from the malformed
    // setting. The setting row leaves out --port, so the port comes from the setting "abc".
    if (fault != u"address"_s)
        arguments << u"--bind"_s << u"127.0.0.1"_s;
    if (fault == u"taken"_s)
        arguments << u"--port"_s << QString::number(holder.serverPort());
    else if (fault == u"address"_s)
        arguments << u"--port"_s << QString::number(freePort());
    if (notesDir)
        arguments << u"--notes-dir"_s << dir.filePath(u"n"_s);
    // Only rows with a broken setting write a settings file before the run; the "taken" rows start
    // with none.
    if (fault != u"taken"_s) {
        platform::Settings::setFileOverride(settingsFile);
        {
            platform::Settings settings;
            if (fault == u"setting"_s)
                QVERIFY(settings.setString(u"Porta"_s, u"abc"_s));
            else
                QVERIFY(settings.setString(u"EnderecoEscuta"_s, u"10.1"_s));
        }
        platform::Settings::setFileOverride(QString());
    }
    // Snapshot of the settings file before the run; for the "taken" rows there is no file, and
    // both reads are compared the same way.
    const QByteArray settingsBefore = readFile(settingsFile);
    const Run r = quillpost(arguments, dir);
    QCOMPARE(r.code, 1);
    QVERIFY(!r.err.isEmpty());
    QCOMPARE(readFile(settingsFile), settingsBefore);
    QStringList created;
    for (QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        // Paths that are a prefix of the settings path, which means the settings file itself and
        // its config folder, are skipped, because the test may have written them before the run.
        if (!settingsFile.startsWith(path))
            created << path;
    }
    QVERIFY2(created.isEmpty(), qPrintable(created.join(u", "_s)));
}

// Where no Avahi daemon can be reached, or the user turned discovery off, peers says so and
// fails; nothing is written.
void TestCliCommandLine::peersWithoutDiscovery_data()
{
    // "-" stands for a socket path inside the temporary folder that nothing creates.
    QTest::addColumn<QString>("bus");     // DBUS_SYSTEM_BUS_ADDRESS; "-": a socket nobody has
    QTest::addColumn<bool>("off");        // "Descoberta" = 0
    QTest::addColumn<QString>("message"); // the start of the line on standard error
    QTest::newRow("no system bus") << u"-"_s << false << u"Descoberta indisponível: "_s;
    QTest::newRow("malformed bus address")
        << u"disabled:"_s << false << u"Descoberta indisponível: "_s;
    QTest::newRow("turned off") << u"-"_s << true
                                << u"Descoberta desligada: a configuração \"Descoberta\" é 0"_s;
}

void TestCliCommandLine::peersWithoutDiscovery()
{
    QFETCH(QString, bus);
    QFETCH(bool, off);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString settingsFile = dir.filePath(u"config/Quillpost.conf"_s);
    // Discovery is turned off only in the settings file under the override, which is cleared right
    // after.
    if (off) {
        platform::Settings::setFileOverride(settingsFile);
        QVERIFY(platform::Settings().setDword(u"Descoberta"_s, 0));
        platform::Settings::setFileOverride(QString());
    }
    const QByteArray settingsBefore = readFile(settingsFile);
    // The system bus address either points at that missing socket or is the row's malformed
    // address, so the bus cannot be reached.
    const QString address = bus == u"-"_s ? u"unix:path="_s + dir.filePath(u"no-bus-here"_s) : bus;
    const Run r = quillpost({u"peers"_s, u"--wait"_s, u"5"_s}, dir,
                            {{u"DBUS_SYSTEM_BUS_ADDRESS"_s, address}});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.startsWith(message), qPrintable(r.err));
    // Exactly one newline: the message is a single line, and nothing else is written to standard
    // error.
    QCOMPARE(r.err.count(u'\n'), 1);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(readFile(settingsFile), settingsBefore);
    // Even a failed peers run must not create the data folder.
    QVERIFY(!QFileInfo::exists(dir.filePath(u"data"_s)));
}

// A receiver without Avahi receives as before, and says once why nobody will find it.
void TestCliCommandLine::headlessWithoutDaemonSaysItOnce()
{
    QTemporaryDir dir;
    const quint16 port = freePort();
    QVERIFY(port != 0);
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(u"QUILLPOST_SETTINGS"_s, dir.filePath(u"Quillpost.conf"_s));
    e.insert(u"QUILLPOST_DATA_DIR"_s, dir.filePath(u"data"_s));
    // The same unreachable bus as in peersWithoutDiscovery, so discovery cannot start.
    e.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, u"unix:path="_s + dir.filePath(u"no-bus-here"_s));
    p.setProcessEnvironment(e);
    // Bound to every address, so that it would announce itself if it could.
    p.start(QStringLiteral(QUILLPOST_BINARY),
            {u"--headless"_s, u"--port"_s, QString::number(port)});
    QVERIFY(p.waitForStarted(5000));
    QByteArray outBytes, errBytes;
    // Output is collected on each poll until both streams hold a full line or the receiver has
    // exited.
    const bool said = QTest::qWaitFor(
        [&] {
            outBytes += p.readAllStandardOutput();
            errBytes += p.readAllStandardError();
            return (errBytes.contains('\n') && outBytes.contains('\n')) ||
                   p.state() != QProcess::Running;
        },
        15000);
    // Checked before stopping, so a receiver that ended by itself fails the test.
    const bool running = p.state() == QProcess::Running;
    stopProcess(p);
    const QString out = outputText(outBytes);
    // Standard error left after the stop is added, so a repeat of the discovery message written
    // later would still be counted.
    const QString err = outputText(errBytes + p.readAllStandardError());
    QVERIFY2(said && running, qPrintable(err));
    // With no --bind, the receiver listens on every address, so its first output line names
    // 0.0.0.0.
    QVERIFY2(out.startsWith(u"Recebendo notas em 0.0.0.0:%1"_s.arg(port)), qPrintable(out));
    // The test expects the stop to end the receiver with exit code 0.
    QCOMPARE(p.exitCode(), 0);
    // The discovery message must appear once, and it must be the only line on standard error.
    QCOMPARE(err.count(u"Descoberta desligada: "_s), 1);
    QCOMPARE(err.count(u'\n'), 1);
}

// QTEST_GUILESS_MAIN runs the slots without creating a GUI application in the test process itself.
QTEST_GUILESS_MAIN(TestCliCommandLine)
#include "TestCliCommandLine.moc"
