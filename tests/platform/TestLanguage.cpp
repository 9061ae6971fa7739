/*
 * Checks how the program picks its interface language and whether its translations are complete.
 * chooseLanguage is a pure function. It takes an environment value, a stored setting and the
 * system's ui languages, and returns a language plus every value it passed over. Separate tests
 * cover name round-trips, reading the real sources of this process, and the translation source
 * files compared against the translator built into the program. The last test installs each
 * language into the running application and then installs Original, checking that nothing of the
 * earlier language stays behind.
 */
#include "platform/Language.h"

#include "TestSupport.h"
#include "TranslationFiles.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>
#include <QTranslator>

#include <optional>

using namespace Qt::StringLiterals;
using platform::Language;

// QTest columns and QFETCH need these types registered with the meta-type system; without the
// declarations, addColumn for std::optional or Language does not compile.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(platform::Language)
Q_DECLARE_METATYPE(std::optional<platform::Language>)

namespace {

// The %1..%99 a text fills in, with how often each comes.
QMap<QString, int> placeholders(const QString& text)
{
    // Built once for all calls. It takes one or two digits after %, so "%10" counts as a single
    // marker and does not split into "%1" and "0". For example, "%1 of %2 (%1)" gives {"%1": 2,
    // "%2": 1}, so a translation that drops a repeated marker still differs.
    static const QRegularExpression marker(u"%\\d{1,2}"_s);
    QMap<QString, int> found;
    for (const QRegularExpressionMatch& m : marker.globalMatch(text))
        ++found[m.captured()];
    return found;
}

} // namespace

class TestLanguage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choice_data();
    void choice();
    void names_data();
    void names();
    void sourcesOfThisProcess();
    void translationsComplete_data();
    void translationsComplete();
    void installedLanguageTranslates_data();
    void installedLanguageTranslates();
};

void TestLanguage::choice_data()
{
    QTest::addColumn<std::optional<QString>>("environment");
    QTest::addColumn<std::optional<QString>>("setting");
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<Language>("expected");
    QTest::addColumn<QStringList>("unknown"); // "source=value" of each value passed over

    // An absent source, which is not the same as an empty string. The "empty variable" row shows
    // that the two must still lead to the same choice.
    const std::optional<QString> none;
    const auto v = [](const char* text) { return std::optional<QString>(QString::fromUtf8(text)); };
    const QStringList brazil{u"pt-BR"_s, u"pt"_s};
    const QStringList german{u"de-DE"_s};

    // The variable wins over both the setting and the locale, whatever the locale wants.
    QTest::newRow("variable en over a Portuguese locale")
        << v("en") << none << brazil << Language::English << QStringList();
    QTest::newRow("variable pt_BR over a German locale")
        << v("pt_BR") << none << german << Language::BrazilianPortuguese << QStringList();
    QTest::newRow("variable original")
        << v("original") << v("en") << brazil << Language::Original << QStringList();
    QTest::newRow("variable before setting")
        << v("pt_BR") << v("en") << german << Language::BrazilianPortuguese << QStringList();
    // Names are trimmed and compared in any case, and a dash counts as an underscore, so " PT-br "
    // reads as pt_BR.
    QTest::newRow("any case, dash for underscore")
        << v(" PT-br ") << none << german << Language::BrazilianPortuguese << QStringList();
    // An empty variable is treated as no choice: the setting decides, and nothing is reported as
    // unknown.
    QTest::newRow("empty variable is no choice")
        << v("") << v("en") << brazil << Language::English << QStringList();
    QTest::newRow("setting pt_BR over a German locale")
        << none << v("pt_BR") << german << Language::BrazilianPortuguese << QStringList();
    QTest::newRow("setting original")
        << none << v("ORIGINAL") << german << Language::Original << QStringList();
    // An unreadable value is reported as its source's name and the value, and the next source
    // decides.
    QTest::newRow("unknown variable, setting decides")
        << v("klingon") << v("en") << brazil << Language::English
        << QStringList{u"QUILLPOST_IDIOMA=klingon"_s};
    // The unknowns come in source order, variable first and then setting. The setting pt_PT is not
    // a known name, but the locale pt-BR still maps to Brazilian Portuguese.
    QTest::newRow("both unknown, locale decides")
        << v("fr") << v("pt_PT") << brazil << Language::BrazilianPortuguese
        << QStringList{u"QUILLPOST_IDIOMA=fr"_s, u"Idioma=pt_PT"_s};
    QTest::newRow("locale pt-BR") << none << none << brazil << Language::BrazilianPortuguese
                                  << QStringList();
    QTest::newRow("locale pt-PT is Portuguese too")
        << none << none << QStringList{u"pt-PT"_s} << Language::BrazilianPortuguese
        << QStringList();
    // Any locale that is not Portuguese, along with "C" and an empty list, falls back to English.
    QTest::newRow("locale de-DE") << none << none << german << Language::English << QStringList();
    QTest::newRow("locale C") << none << none << QStringList{u"C"_s} << Language::English
                              << QStringList();
    QTest::newRow("no locale at all")
        << none << none << QStringList() << Language::English << QStringList();
    // Only the first ui language counts, even when a later one is Portuguese.
    QTest::newRow("the first language wanted counts")
        << none << none << QStringList{u"en-US"_s, u"pt-BR"_s} << Language::English
        << QStringList();
}

// The brace list fills LanguageSources in the order environment, setting, ui languages. Each
// unknown is flattened to "source=value" so that QCOMPARE checks both parts and their order.
void TestLanguage::choice()
{
    QFETCH(std::optional<QString>, environment);
    QFETCH(std::optional<QString>, setting);
    QFETCH(QStringList, uiLanguages);
    QFETCH(Language, expected);
    QFETCH(QStringList, unknown);

    const platform::LanguageChoice choice =
        platform::chooseLanguage({environment, setting, uiLanguages});
    QCOMPARE(choice.language, expected);
    QStringList told;
    for (const platform::LanguageChoice::Unknown& u : choice.unknown)
        told << u.source + u'=' + u.value;
    QCOMPARE(told, unknown);
}

void TestLanguage::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::optional<Language>>("language");
    QTest::newRow("en") << u"en"_s << std::optional(Language::English);
    QTest::newRow("pt_BR") << u"pt_BR"_s << std::optional(Language::BrazilianPortuguese);
    QTest::newRow("original") << u"original"_s << std::optional(Language::Original);
    // Names are matched exactly: "pt" and "en_US" name no language, even though a pt-PT locale
    // maps to Brazilian Portuguese.
    QTest::newRow("pt alone") << u"pt"_s << std::optional<Language>();
    QTest::newRow("en_US") << u"en_US"_s << std::optional<Language>();
    QTest::newRow("empty") << QString() << std::optional<Language>();
}

void TestLanguage::names()
{
    QFETCH(QString, name);
    QFETCH(std::optional<Language>, language);
    QCOMPARE(platform::languageFromName(name), language);
    // The round trip is checked only for names that map, so languageName must return this exact
    // spelling.
    if (language)
        QCOMPARE(platform::languageName(*language), name);
}

// The variable and the setting "Idioma" are read as they are, the locale as Qt has it.
void TestLanguage::sourcesOfThisProcess()
{
    TempEnvironment env;
    {
        // With the variable given no value, both the environment and setting fields must be empty.
        // The locale list must equal Qt's system list unchanged.
        ScopedVariable variable("QUILLPOST_IDIOMA", QByteArray());
        platform::LanguageSources sources = platform::currentLanguageSources();
        QVERIFY(!sources.environment);
        QVERIFY(!sources.setting);
        QCOMPARE(sources.uiLanguages, QLocale::system().uiLanguages());
    }
    // The setting is stored through Settings so that currentLanguageSources reads it back. The
    // variable "en" then beats the stored "pt_BR", as in the "variable before setting" row.
    QVERIFY(platform::Settings().setString(u"Idioma"_s, u"pt_BR"_s));
    ScopedVariable variable("QUILLPOST_IDIOMA", "en");
    const platform::LanguageSources sources = platform::currentLanguageSources();
    QCOMPARE(sources.environment, std::optional<QString>(u"en"_s));
    QCOMPARE(sources.setting, std::optional<QString>(u"pt_BR"_s));
    QCOMPARE(platform::chooseLanguage(sources).language, Language::English);
}

void TestLanguage::translationsComplete_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << u"en"_s;
    QTest::newRow("pt_BR") << u"pt_BR"_s;
}

// Every text has a finished translation that fills in the same values, and the one built
// into the program says the same.
void TestLanguage::translationsComplete()
{
    QFETCH(QString, language);
    const QList<translationFiles::Entry> entries = translationFiles::read(language);
    // Without a floor, a missing or wrong file would pass, because the loop would check nothing.
    QVERIFY2(entries.size() > 200,
             qPrintable(u"%1 texts in %2"_s.arg(entries.size()).arg(language)));
    QTranslator builtIn;
    // Loads the compiled catalogue from the program's resources, so the shipped translations are
    // compared against the source files.
    QVERIFY(builtIn.load(u"quillpost_"_s + language, u":/translations"_s));
    for (const translationFiles::Entry& e : entries) {
        const QString where = e.context + u": "_s + e.source;
        QVERIFY2(e.finished, qPrintable(u"unfinished: "_s + where));
        QVERIFY2(!e.translation.isEmpty(), qPrintable(u"empty: "_s + where));
        // Counts are compared per marker, so a translation that changes how often %1 appears fails
        // even if it keeps the same set of markers.
        QVERIFY2(placeholders(e.translation) == placeholders(e.source),
                 qPrintable(u"placeholders differ: "_s + where + u" / "_s + e.translation));
        // A trailing newline must be kept or dropped together with the source's.
        QVERIFY2(e.translation.endsWith(u'\n') == e.source.endsWith(u'\n'),
                 qPrintable(u"line end differs: "_s + where));
        // The "quillpost: " prefix must appear in both texts or in neither.
        QVERIFY2(e.translation.startsWith("quillpost: "_L1) ==
                     e.source.startsWith("quillpost: "_L1),
                 qPrintable(u"program name differs: "_s + where));
        // Each toUtf8() temporary lives until the end of the full expression, so constData stays
        // valid through the call. An empty comment is passed as nullptr, meaning no
        // disambiguation.
        QCOMPARE(builtIn.translate(e.context.toUtf8().constData(), e.source.toUtf8().constData(),
                                   e.comment.isEmpty() ? nullptr : e.comment.toUtf8().constData()),
                 e.translation);
    }
}

void TestLanguage::installedLanguageTranslates_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("standardButton"); // Qt's own text, from Qt's translations

    // Original leaves every text as written in the source. en translates only the reason, whose
    // source is not English, and pt_BR translates only the caption.
    QTest::newRow("original") << Language::Original << u"Sending Status"_s
                              << u"computador não encontrado"_s << u"&Yes"_s;
    QTest::newRow("en") << Language::English << u"Sending Status"_s << u"computer not found"_s
                        << u"&Yes"_s;
    QTest::newRow("pt_BR") << Language::BrazilianPortuguese << u"Status do envio"_s
                           << u"computador não encontrado"_s << u"&Sim"_s;
}

void TestLanguage::installedLanguageTranslates()
{
    QFETCH(Language, language);
    QFETCH(QString, caption);
    QFETCH(QString, reason);
    QFETCH(QString, standardButton);
    // installLanguage changes the translators of the whole application, so it affects every
    // translate call that follows.
    platform::installLanguage(language);
    QCOMPARE(QCoreApplication::translate("CStatusEnvioDlg", "Sending Status"), caption);
    QCOMPARE(platform::translate("SendFailure", "computador não encontrado"), reason);
    // The skip is taken only when Qt's own Brazilian Portuguese catalogue is missing. That is
    // detected by the standard button coming back untranslated, after this program's own texts
    // were already checked.
    if (language == Language::BrazilianPortuguese &&
        QCoreApplication::translate("QPlatformTheme", "&Yes") == "&Yes"_L1)
        QSKIP("Qt's Brazilian Portuguese translations (qt6-translations-l10n) are not installed");
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), standardButton);
    // The next language replaces this one: nothing of it stays behind.
    platform::installLanguage(Language::Original);
    QCOMPARE(QCoreApplication::translate("CStatusEnvioDlg", "Sending Status"), u"Sending Status"_s);
}

QTEST_GUILESS_MAIN(TestLanguage)
#include "TestLanguage.moc"
