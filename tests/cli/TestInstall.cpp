/*
 * Checks the manual page and the install against the program itself. The page must render through
 * groff and man without a single warning. It must name every verb and every option the
 * command-line and desktop parsers register, along with each setting, file, environment variable
 * and exit status. A cmake install into a scratch prefix must put the same page, an executable
 * and, in GUI builds, a menu entry that desktop-file-validate accepts in place. Every external
 * tool runs through run(). The option check depends on order: the verbs have to run before
 * namesSeen() is read.
 */
#include "cli/CliArguments.h"
#include "cli/CommandLine.h"

#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Outcome of one child process. exitCode stays -1 when the process timed out or did not exit
// normally, so a crash never equals a real status.
struct Run
{
    int exitCode = -1;
    QString out, err;
};

// Runs a program to the end and captures both output streams as UTF-8. A process still running
// after 60 seconds is killed and reaped, and the empty result with exit -1 is returned.
Run run(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(program, arguments);
    Run r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash gives -1 even though exitCode() would hold some number.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString manPage()
{
    // QUILLPOST_SOURCE_DIR is a string literal joined to the path at compile time, so the tests
    // read the page from the source tree, not from the build.
    return QStringLiteral(QUILLPOST_SOURCE_DIR "/res/quillpost.1");
}

QString tool(const QString& name)
{
    // Searches PATH. The result is empty when the tool is absent, and initTestCase turns that into
    // a failure.
    return QStandardPaths::findExecutable(name);
}

// The manual as a reader sees it: no overstriking, plain hyphens.
QString renderedManual()
{
    // -Tutf8 gives UTF-8 text, and -P hands the flags after it to groff's output driver.
    const Run r = run(tool(u"groff"_s), {u"-man"_s, u"-Tutf8"_s, u"-P-bou"_s, manPage()});
    QString text = r.out;
    // Folds the Unicode minus sign and the Unicode hyphen to ASCII '-', so searches for plain
    // "--option" text find options however groff printed them.
    text.replace(QChar(0x2212), u'-').replace(QChar(0x2010), u'-');
    // Words broken at the end of a line come back together, and justified lines lose their
    // extra spaces.
    text.replace(QRegularExpression(u"(\\w)[-\u2010]\\n\\s+"_s), u"\\1"_s);
    // Example: a justified "Exit   status" becomes "Exit status". Indentation also shrinks to one
    // space, which is why the exit-status rows search for "\n 2 ...".
    text.replace(QRegularExpression(u" {2,}"_s), u" "_s);
    return text;
}

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void manualRendersWithoutWarnings();
    void manualNamesEveryVerbAndOption();
    void manualNamesSettingsFilesAndExitStatuses_data();
    void manualNamesSettingsFilesAndExitStatuses();
    void installPutsTheManualAndAValidMenuEntryInPlace();
};

void TestInstall::initTestCase()
{
    // Stops at the first missing tool, before any test runs, and names it.
    for (const QString& name : {u"groff"_s, u"man"_s, u"desktop-file-validate"_s, u"cmake"_s}) {
        if (tool(name).isEmpty())
            QFAIL(qPrintable(u"%1 is missing: scripts/setup.sh installs it"_s.arg(name)));
    }
}

void TestInstall::manualRendersWithoutWarnings()
{
    // -ww turns on every groff warning and -z throws away the formatted output, so stderr holds
    // only diagnostics, and it must stay empty.
    const Run groff = run(tool(u"groff"_s), {u"-man"_s, u"-Tutf8"_s, u"-ww"_s, u"-z"_s, manPage()});
    QCOMPARE(groff.exitCode, 0);
    QVERIFY2(groff.err.isEmpty(), qPrintable(groff.err));

    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // A fixed width and locale give man the same layout and character set on every machine.
    // --warnings makes man report to stderr, which must stay empty.
    e.insert(u"MANWIDTH"_s, u"80"_s);
    e.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    const Run man = run(tool(u"man"_s), {u"--warnings"_s, u"-l"_s, manPage()}, e);
    QCOMPARE(man.exitCode, 0);
    QVERIFY2(man.err.isEmpty(), qPrintable(man.err));
    // The page's header line carries the name and section.
    QVERIFY(man.out.contains(u"QUILLPOST(1)"_s));
    // Accented words written as escapes come out as the program writes them.
    QVERIFY(man.out.contains(u"Fila de saída..."_s));
}

// Every verb of the command line, and every option any verb or the desktop program hands the
// parser, is in the manual; so is every option the usage text shows.
void TestInstall::manualNamesEveryVerbAndOption()
{
    // The size floor stops the test at once on an empty or failed rendering, before every lookup
    // below fails one by one.
    const QString manual = renderedManual();
    QVERIFY(manual.size() > 2000);
    // Each verb is run with an option none has: it names its own options to the parser, then
    // refuses, doing nothing.
    for (const QString& verb : commandLineVerbs()) {
        QVERIFY2(manual.contains(u"quillpost "_s + verb), qPrintable(verb));
        // Exit status 2 is the usage-error status the manual lists. The call matters for what
        // follows: each verb names its options to Cli::Arguments before it rejects the unknown
        // one.
        QCOMPARE(runCommandLine({u"quillpost"_s, verb, u"--no-such-option"_s}), 2);
    }
    // The desktop parser gets the same unknown option and adds its own option names to the record.
    QVERIFY(!Cli::parseDesktopArguments({u"--no-such-option"_s}));
    // namesSeen() is only complete after every verb and the desktop parser have run above. Read
    // earlier, it would check fewer options.
    const QStringList options = Cli::Arguments::namesSeen();
    // A floor for the record: if names stopped being recorded, the loop below would pass with
    // nothing to check.
    for (const QString& expected : {u"to"_s, u"queue"_s, u"trash"_s, u"notes-dir"_s, u"bind"_s})
        QVERIFY2(options.contains(expected), qPrintable(options.join(u' ')));
    for (const QString& option : options)
        QVERIFY2(manual.contains(u"--"_s + option), qPrintable(option));

    // Matches long options such as "--notes-dir" in the usage text. Each match must also appear in
    // the rendered manual.
    static const QRegularExpression longOption(u"--[a-z][a-z-]*"_s);
    const QString usage = commandLineUsage();
    for (const QRegularExpressionMatch& m : longOption.globalMatch(usage))
        QVERIFY2(manual.contains(m.captured()), qPrintable(m.captured()));
    for (const QString& word : {u"--help"_s, u"--version"_s})
        QVERIFY2(usage.contains(word) && manual.contains(word), qPrintable(word));
}

void TestInstall::manualNamesSettingsFilesAndExitStatuses_data()
{
    QTest::addColumn<QString>("text");
    for (const char* setting : {"PathNotes",
                                "PathLixeira",
                                "PathSaida",
                                "CaminhoContatos",
                                "Porta",
                                "EnderecoEscuta",
                                "TempoLimiteConexao",
                                "TempoLimiteLeitura",
                                "TempoEsperaConfirmacao",
                                "TempoEsperaTamanho",
                                "TaxaMinimaNota",
                                "TempoEsperaNome",
                                "TamanhoMaximoNota",
                                "MaximoConexoes",
                                "MaximoConexoesPorEndereco",
                                "MemoriaMaximaRecepcao",
                                "Descoberta",
                                "Notificacoes",
                                "Idioma",
                                "FilaAutomatica",
                                "ValidadeFila",
                                "Posicao",
                                "CorFundo",
                                "Titulo",
                                "CorTitulo",
                                "FonteTitulo",
                                "FonteTexto",
                                "FonteStatus",
                                "FecharEnviar"})
        QTest::newRow(setting) << QString::fromLatin1(setting);
    for (const char* file : {"Quillpost.conf", "contatos.lst", "Lixeira/", "Outbox/", "Notes/"})
        QTest::newRow(file) << QString::fromLatin1(file);
    for (const char* environment : {"QUILLPOST_SETTINGS", "QUILLPOST_DATA_DIR", "QUILLPOST_IDIOMA"})
        QTest::newRow(environment) << QString::fromLatin1(environment);
    QTest::newRow("exit status section") << u"EXIT STATUS"_s;
    // The leading "\n " ties the status to the start of a rendered line, indented by the one space
    // renderedManual leaves, so a stray "2" elsewhere does not count.
    QTest::newRow("usage error status") << u"\n 2 A wrong command line"_s;
    QTest::newRow("failure status") << u"\n 1 A failure"_s;
    QTest::newRow("success status") << u"\n 0 Success"_s;
}

void TestInstall::manualNamesSettingsFilesAndExitStatuses()
{
    QFETCH(QString, text);
    // Each row renders the manual again through groff.
    QVERIFY2(renderedManual().contains(text), qPrintable(text));
}

// What the build installs: the program, the manual under share/man/man1, and (with the
// desktop) a menu entry that desktop-file-validate takes without a word.
void TestInstall::installPutsTheManualAndAValidMenuEntryInPlace()
{
    // A scratch prefix, removed when the test ends, so the install never touches the system
    // folders.
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    // Installs an already built tree, so the build has to exist before this test runs.
    const Run install = run(tool(u"cmake"_s), {u"--install"_s, QStringLiteral(QUILLPOST_BUILD_DIR),
                                               u"--prefix"_s, prefix.path()});
    QVERIFY2(install.exitCode == 0, qPrintable(install.err));
    const QString installedManual = prefix.path() + u"/share/man/man1/quillpost.1"_s;
    // The installed page must equal the source page byte for byte.
    QCOMPARE(readFile(installedManual), readFile(manPage()));
    QVERIFY(QFileInfo(prefix.path() + u"/bin/quillpost"_s).isExecutable());
#ifdef QUILLPOST_GUI
    const QString entry = prefix.path() + u"/share/applications/quillpost.desktop"_s;
    QVERIFY(QFileInfo::exists(entry));
    const Run validate = run(tool(u"desktop-file-validate"_s), {entry});
    QCOMPARE(validate.exitCode, 0);
    // Errors, warnings and hints alike: none.
    QCOMPARE(validate.out + validate.err, QString());
#endif
}

// Runs with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(TestInstall)
#include "TestInstall.moc"
