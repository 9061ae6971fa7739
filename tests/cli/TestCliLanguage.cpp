// The language of the command line as a user meets it: the real program in a process of its
// own, with the locale, QUILLPOST_IDIOMA and the setting "Idioma" of each case.
#include "ProgramSides.h"
#include "TestSupport.h"

#include <QProcess>
#include <QSettings>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using Environment = QMap<QString, QString>; // an empty value removes the variable

using programsides::Run; // code -1: did not end by itself, or crashed

// Variables of the case; an empty value removes one. Every locale variable the test runner
// may have is removed first, so that only the case's own count.
Run quillpost(const QStringList& arguments, const QTemporaryDir& dir,
              const QMap<QString, QString>& env)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE", "QUILLPOST_IDIOMA"})
        e.remove(QString::fromLatin1(name));
    e.insert(u"QUILLPOST_SETTINGS"_s, dir.filePath(u"Quillpost.conf"_s));
    e.insert(u"QUILLPOST_DATA_DIR"_s, dir.filePath(u"data"_s));
    return programsides::run(programsides::changed(e, env), arguments);
}

// The setting "Idioma" in the run's settings file; none when empty.
void storeLanguage(const QTemporaryDir& dir, const QString& setting)
{
    if (setting.isEmpty())
        return;
    QSettings ini(dir.filePath(u"Quillpost.conf"_s), QSettings::IniFormat);
    ini.setValue(u"Idioma"_s, setting);
}

#ifdef Q_OS_WIN
// Rows whose language comes from the locale variables.
constexpr char kLocaleOnWindows[] = "Windows takes the language from the user's display language, "
                                    "not from LC_ALL, LANG or LANGUAGE";
#endif

QStringList lines(const QString& text)
{
    return text.split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestCliLanguage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chosenLanguage_data();
    void chosenLanguage();
    void unknownValueIsToldOnce_data();
    void unknownValueIsToldOnce();
};

void TestCliLanguage::chosenLanguage_data()
{
    QTest::addColumn<Environment>("env");
    QTest::addColumn<QString>("setting"); // "Idioma"; empty: none
    QTest::addColumn<bool>("english");

    using Env = Environment;
    QTest::newRow("LC_ALL pt_BR") << Env{{u"LC_ALL"_s, u"pt_BR.UTF-8"_s}} << QString() << false;
    QTest::newRow("LANG pt_BR") << Env{{u"LANG"_s, u"pt_BR.UTF-8"_s}} << QString() << false;
    QTest::newRow("LANG pt_PT") << Env{{u"LANG"_s, u"pt_PT.UTF-8"_s}} << QString() << false;
    QTest::newRow("LANGUAGE pt_BR over LANG en_US")
        << Env{{u"LANG"_s, u"en_US.UTF-8"_s}, {u"LANGUAGE"_s, u"pt_BR"_s}} << QString() << false;
    QTest::newRow("LC_ALL de_DE") << Env{{u"LC_ALL"_s, u"de_DE.UTF-8"_s}} << QString() << true;
    QTest::newRow("LC_ALL C") << Env{{u"LC_ALL"_s, u"C"_s}} << QString() << true;
    QTest::newRow("no locale at all") << Env{} << QString() << true;
    QTest::newRow("variable en over a Portuguese locale")
        << Env{{u"LC_ALL"_s, u"pt_BR.UTF-8"_s}, {u"QUILLPOST_IDIOMA"_s, u"en"_s}} << QString()
        << true;
    QTest::newRow("variable original over a German locale")
        << Env{{u"LC_ALL"_s, u"de_DE.UTF-8"_s}, {u"QUILLPOST_IDIOMA"_s, u"original"_s}} << QString()
        << false;
    QTest::newRow("setting en over a Portuguese locale")
        << Env{{u"LC_ALL"_s, u"pt_BR.UTF-8"_s}} << u"en"_s << true;
    QTest::newRow("setting pt_BR over a German locale")
        << Env{{u"LC_ALL"_s, u"de_DE.UTF-8"_s}} << u"pt_BR"_s << false;
    QTest::newRow("variable pt_BR over setting en")
        << Env{{u"LC_ALL"_s, u"C"_s}, {u"QUILLPOST_IDIOMA"_s, u"pt_BR"_s}} << u"en"_s << false;
}

// Help, a mistyped verb, a verb's error and the desktop's own options all speak the chosen
// language; exit statuses stay the same in every language.
void TestCliLanguage::chosenLanguage()
{
    QFETCH(Environment, env);
    QFETCH(QString, setting);
    QFETCH(bool, english);
#ifdef Q_OS_WIN
    if (setting.isEmpty() && !env.contains(u"QUILLPOST_IDIOMA"_s))
        QSKIP(kLocaleOnWindows);
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    storeLanguage(dir, setting);

    const Run help = quillpost({u"--help"_s}, dir, env);
    QCOMPARE(help.code, 0);
    QCOMPARE(lines(help.out).value(0), english ? u"Usage:"_s : u"Uso:"_s);
    QVERIFY2(help.out.contains(english ? u"sends a note"_s : u"envia uma nota"_s),
             qPrintable(help.out));

    const Run unknown = quillpost({u"frobnicate"_s}, dir, env);
    QCOMPARE(unknown.code, 2);
    QVERIFY2(lines(unknown.err)
                 .contains(english ? u"quillpost: unknown command: frobnicate"_s
                                   : u"quillpost: comando desconhecido: frobnicate"_s),
             qPrintable(unknown.err));

    const QString missing = dir.filePath(u"none"_s);
    const Run list = quillpost({u"list"_s, u"--notes-dir"_s, missing}, dir, env);
    QCOMPARE(list.code, 2);
    QVERIFY2(lines(list.err).contains(english ? u"quillpost: %1 is not a folder"_s.arg(missing)
                                              : u"quillpost: %1 não é uma pasta"_s.arg(missing)),
             qPrintable(list.err));
    QVERIFY2(
        lines(list.err).contains(english ? u"Usage: quillpost list [--notes-dir FOLDER] [--trash]"_s
                                         : u"Uso: quillpost list [--notes-dir PASTA] [--trash]"_s),
        qPrintable(list.err));

    // Refused before the desktop starts: no display is needed for it.
    const Run desktop = quillpost({u"--port"_s, u"seventy"_s}, dir, env);
    QCOMPARE(desktop.code, 2);
    QVERIFY2(lines(desktop.err)
                 .contains(english ? u"quillpost: Invalid port: seventy"_s
                                   : u"quillpost: Porta inválida: seventy"_s),
             qPrintable(desktop.err));

    // No display: said before any window library starts.
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"DISPLAY"_s, QString());
    env.insert(u"WAYLAND_DISPLAY"_s, QString());
    const Run noDisplay = quillpost({}, dir, env);
    QCOMPARE(noDisplay.code, 1);
#if defined(QUILLPOST_GUI) && defined(Q_OS_WIN)
    // Windows always has its desktop: there a platform the library cannot start is the error.
    const QString said = english ? u"quillpost: could not open the display."_s
                                 : u"quillpost: não foi possível abrir a tela."_s;
#elif defined(QUILLPOST_GUI)
    const QString said =
        english ? u"quillpost: no display found."_s : u"quillpost: nenhuma tela encontrada."_s;
#else
    const QString said = english ? u"quillpost: this Quillpost was built without"_s
                                 : u"quillpost: este Quillpost foi construído sem"_s;
#endif
    const QStringList errors = lines(noDisplay.err);
    QVERIFY2(std::any_of(errors.cbegin(), errors.cend(),
                         [&said](const QString& line) { return line.startsWith(said); }),
             qPrintable(noDisplay.err));
}

void TestCliLanguage::unknownValueIsToldOnce_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<bool>("english");

    QTest::newRow("variable, English locale")
        << u"klingon"_s << QString() << u"de_DE.UTF-8"_s
        << QStringList{u"quillpost: QUILLPOST_IDIOMA \"klingon\" is not a known language (en, "
                       u"pt_BR or original)"_s}
        << true;
    QTest::newRow("setting, Portuguese locale")
        << QString() << u"fr"_s << u"pt_BR.UTF-8"_s
        << QStringList{u"quillpost: Idioma \"fr\" não é um idioma conhecido (en, pt_BR ou "
                       u"original)"_s}
        << false;
    QTest::newRow("both, the setting's language wins")
        << u"xx"_s << u"en"_s << u"pt_BR.UTF-8"_s
        << QStringList{u"quillpost: QUILLPOST_IDIOMA \"xx\" is not a known language (en, pt_BR "
                       u"or original)"_s}
        << true;
}

// A value that names no language is told once, in the language that was chosen instead, and
// changes nothing else: the command still runs.
void TestCliLanguage::unknownValueIsToldOnce()
{
    QFETCH(QString, variable);
    QFETCH(QString, setting);
    QFETCH(QString, locale);
    QFETCH(QStringList, told);
    QFETCH(bool, english);
#ifdef Q_OS_WIN
    const QStringList known{u"en"_s, u"pt_BR"_s, u"original"_s};
    if (!known.contains(variable) && !known.contains(setting))
        QSKIP(kLocaleOnWindows);
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    storeLanguage(dir, setting);
    const Run r = quillpost({u"list"_s, u"--notes-dir"_s, dir.path()}, dir,
                            {{u"LC_ALL"_s, locale}, {u"QUILLPOST_IDIOMA"_s, variable}});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QString());
    QStringList said;
    for (const QString& line : lines(r.err)) {
        if (line.contains("QUILLPOST_IDIOMA"_L1) || line.contains("Idioma \""_L1))
            said << line;
    }
    QCOMPARE(said, told);

    const Run help =
        quillpost({u"--help"_s}, dir, {{u"LC_ALL"_s, locale}, {u"QUILLPOST_IDIOMA"_s, variable}});
    QCOMPARE(lines(help.out).value(0), english ? u"Usage:"_s : u"Uso:"_s);
}

QTEST_GUILESS_MAIN(TestCliLanguage)
#include "TestCliLanguage.moc"
