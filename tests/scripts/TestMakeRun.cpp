// make run: what it installs, what it builds, and what it hands the program.
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Root of the source tree, two levels above the test data folder. run() starts every process here,
// so relative paths such as scripts/run.sh, the Makefile and the README resolve against it.
const QString kSource = QStringLiteral(QUILLPOST_TEST_DATA "/../..");

// Outcome of one process. exitCode stays -1 when the process timed out or did not exit normally,
// so a QCOMPARE against 0 or 2 fails in those cases as well.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts program in kSource with the given environment and waits up to 30 seconds for it. On a
// timeout it kills the process, waits for it to end, and returns a Run that is still empty with
// exitCode -1. Otherwise it reads all of stdout and stderr as UTF-8 once the process has finished.
Run run(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setWorkingDirectory(kSource);
    p.setProcessEnvironment(environment);
    p.start(program, arguments);
    Run r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash counts as -1 rather than whatever exitCode() holds, so only a normal exit can match
    // an expected code.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Splits on newlines and drops empty pieces, so a trailing newline or a blank line never becomes
// an entry; for example "a\n\nb\n" gives {"a", "b"}.
QStringList lines(const QString& text)
{
    return text.split(u'\n', Qt::SkipEmptyParts);
}

QString textOf(const QString& path)
{
    return QString::fromUtf8(readFile(path));
}

} // namespace

class TestMakeRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsWithTheArgumentsGiven_data();
    void startsWithTheArgumentsGiven();
    void makeRunBuildsTheProgramAloneAndPassesArgs();
    void runInstallsNoTestTool();
    void setupRefusesAnUnknownSet();
    void buildTypeIsTheInstallSections();
};

void TestMakeRun::startsWithTheArgumentsGiven_data()
{
    QTest::addColumn<bool>("display");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("given"); // what the program gets
    // "two words" checks that an argument containing a space reaches the program as one argument,
    // not two.
    const QStringList send{u"send"_s, u"--to"_s, u"127.0.0.1"_s, u"two words"_s};
    QTest::newRow("desktop") << true << QStringList() << QStringList();
    QTest::newRow("desktop with a verb") << true << send << send;
    QTest::newRow("desktop on a port")
        << true << QStringList{u"--port"_s, u"5000"_s} << QStringList{u"--port"_s, u"5000"_s};
    QTest::newRow("no display") << false << QStringList() << QStringList{u"--headless"_s};
    QTest::newRow("no display, on a port")
        << false << QStringList{u"--port"_s, u"5000"_s, u"--bind=127.0.0.2"_s}
        << QStringList{u"--headless"_s, u"--port"_s, u"5000"_s, u"--bind=127.0.0.2"_s};
    QTest::newRow("no display, a verb") << false << send << send;
    QTest::newRow("no display, --version")
        << false << QStringList{u"--version"_s} << QStringList{u"--version"_s};
    QTest::newRow("no display, already headless")
        << false << QStringList{u"--headless"_s} << QStringList{u"--headless"_s};
}

void TestMakeRun::startsWithTheArgumentsGiven()
{
    QFETCH(bool, display);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, given);
    QTemporaryDir dir;
    // Stands in for the program: prints each argument on a line of its own.
    const QString program = dir.filePath(u"quillpost"_s);
    QVERIFY(writeFile(program, "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done\n"));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both display variables are removed first so that the host's own session cannot decide the
    // case. DISPLAY is then set to a fixed value, and only for the display rows.
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    if (display)
        environment.insert(u"DISPLAY"_s, u":97"_s);
    const Run r =
        run(u"bash"_s, QStringList{u"scripts/run.sh"_s, program} + arguments, environment);
    QCOMPARE(r.exitCode, 0);
    QStringList printed = lines(r.out);
    // The headless start says why it is headless, on a line before the program's.
    if (!display && given.value(0) == u"--headless"_s && arguments.value(0) != u"--headless"_s)
        QVERIFY(printed.takeFirst().startsWith(u"No display found"_s));
    QCOMPARE(printed, given);
}

// make -n prints the recipe without running it, so the test checks the command text. run installs
// only the run set, builds only the quillpost target in the given BUILD folder, and passes ARGS
// through to run.sh.
void TestMakeRun::makeRunBuildsTheProgramAloneAndPassesArgs()
{
    QTemporaryDir dir;
    const QString build = dir.filePath(u"b"_s);
    const Run r = run(
        u"make"_s, {u"-n"_s, u"run"_s, u"BUILD="_s + build, u"ARGS=send --to 127.0.0.1 hello"_s});
    QCOMPARE(r.exitCode, 0);
    const QStringList commands = lines(r.out);
    QVERIFY2(commands.contains(u"bash scripts/setup.sh run"_s), qPrintable(r.out));
    // The bare setup.sh command installs the full set, and run must not use it.
    QVERIFY2(!commands.contains(u"bash scripts/setup.sh"_s), qPrintable(r.out));
    // Any job count after -j is accepted through \d+. The build path is escaped because a
    // temporary path can contain regular-expression characters.
    const QRegularExpression buildsTheProgram(
        u"^cmake --build %1 -j \\d+ --target quillpost$"_s.arg(QRegularExpression::escape(build)));
    QVERIFY2(commands.indexOf(buildsTheProgram) >= 0, qPrintable(r.out));
    QVERIFY2(commands.contains(
                 u"bash scripts/run.sh %1/quillpost send --to 127.0.0.1 hello"_s.arg(build)),
             qPrintable(r.out));
    // make test installs the test tools too, into the same build.
    const Run test = run(u"make"_s, {u"-n"_s, u"test"_s, u"BUILD="_s + build});
    QCOMPARE(test.exitCode, 0);
    QVERIFY2(lines(test.out).contains(u"bash scripts/setup.sh"_s), qPrintable(test.out));
    // Collects the cmake configure lines. test and run must configure the same BUILD with
    // identical lines, and run must configure exactly once.
    const auto configure = [](const QString& out) { return lines(out).filter(u"cmake -S . -B"_s); };
    QCOMPARE(configure(test.out), configure(r.out));
    QCOMPARE(configure(r.out).size(), 1);
}

// setup.sh with --list prints the package names of a set, one per line. The run set must hold the
// compiler and libraries and none of the test tools. The full set must hold those tools as well,
// and must hold every package of the run set.
void TestMakeRun::runInstallsNoTestTool()
{
    const Run forRun = run(u"bash"_s, {u"scripts/setup.sh"_s, u"run"_s, u"--list"_s});
    const Run forAll = run(u"bash"_s, {u"scripts/setup.sh"_s, u"--list"_s});
    QCOMPARE(forRun.exitCode, 0);
    QCOMPARE(forAll.exitCode, 0);
    const QStringList runPackages = lines(forRun.out);
    const QStringList allPackages = lines(forAll.out);
    for (const QString& needed : {u"g++"_s, u"cmake"_s, u"qt6-base-dev"_s, u"nettle-dev"_s})
        QVERIFY2(runPackages.contains(needed), qPrintable(needed));
    for (const QString& tool : {u"xvfb"_s, u"openbox"_s, u"xdotool"_s, u"dunst"_s, u"weston"_s,
                                u"clang"_s, u"avahi-daemon"_s, u"clang-tidy"_s}) {
        QVERIFY2(!runPackages.contains(tool), qPrintable(tool));
        QVERIFY2(allPackages.contains(tool), qPrintable(tool));
    }
    for (const QString& package : runPackages)
        QVERIFY2(allPackages.contains(package), qPrintable(package));
}

// An unknown set name must end with exit code 2, print nothing on stdout, and begin stderr with a
// usage line.
void TestMakeRun::setupRefusesAnUnknownSet()
{
    const Run r = run(u"bash"_s, {u"scripts/setup.sh"_s, u"tset"_s});
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.startsWith(u"usage: "_s), qPrintable(r.err));
}

// Takes the default BUILD_TYPE from the Makefile and the CMAKE_BUILD_TYPE of the first matching
// cmake command after the README's Installing heading, and requires the two to be equal.
void TestMakeRun::buildTypeIsTheInstallSections()
{
    const QRegularExpressionMatch inMakefile =
        QRegularExpression(u"^BUILD_TYPE \\?= (\\w+)$"_s, QRegularExpression::MultilineOption)
            .match(textOf(kSource + u"/Makefile"_s));
    QVERIFY(inMakefile.hasMatch());
    const QString readme = textOf(kSource + u"/README.md"_s);
    const qsizetype installing = readme.indexOf(u"### Installing"_s);
    QVERIFY(installing >= 0);
    const QRegularExpressionMatch inReadme =
        QRegularExpression(u"cmake -S \\. -B build -DCMAKE_BUILD_TYPE=(\\w+)\\n"_s)
            .match(readme, installing);
    QVERIFY(inReadme.hasMatch());
    QCOMPARE(inReadme.captured(1), inMakefile.captured(1));
}

QTEST_GUILESS_MAIN(TestMakeRun)
#include "TestMakeRun.moc"
