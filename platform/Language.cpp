/*
 * Chooses the user's language from the environment, the settings and the locale, loads the
 * matching translators, and installs them into the application once one exists. One process-wide
 * Loaded record, reached through loadedState(), holds the choice, the translators and the flags.
 * loadLanguage() creates that record on its first call. installLanguage() adds installation and a
 * one-time report of unknown values, and installLanguage(Language) replaces the record outright.
 * translate() defers to QCoreApplication once the translators are installed and an application
 * exists; before that it asks the loaded translators directly, so texts can be translated before
 * main() builds the application.
 */
#include "platform/Language.h"

#include "platform/Settings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// Gives this file's free functions a tr() whose context is "Language".
struct Text
{
    Q_DECLARE_TR_FUNCTIONS(Language)
};

// Everything one chosen language needs. The translators are owned here, so they must be removed
// from the application before the record is deleted.
struct Loaded
{
    LanguageChoice choice;
    // Ours first, then Qt's: installed last-first, so ours wins where both know a text.
    std::vector<std::unique_ptr<QTranslator>> translators;
    bool qtTranslated = false; // Qt's own texts are in the language
    // Set once installTranslations() has handed the translators to the application; from then on
    // translate() defers to QCoreApplication while an application exists.
    bool installed = false;
    // Set once the unknown values have been reported, so that installLanguage() prints them at
    // most once.
    bool told = false;
};

// A function-local static pointer. It is created on first use and freed only when
// installLanguage(Language) replaces it, so the translators stay valid while the application uses
// them.
Loaded*& loadedState()
{
    static Loaded* loaded = nullptr;
    return loaded;
}

// Treats a value of only whitespace as absent, so a variable set to spaces falls through to the
// setting instead of being reported as unknown.
std::optional<QString> nonEmpty(std::optional<QString> value)
{
    if (value && value->trimmed().isEmpty())
        return std::nullopt;
    return value;
}

// A value from the environment or the settings shown as typed, its control characters escaped.
QString shown(const QString& value)
{
    // Example: a tab (0x09) is shown as \x09 and DEL as \x7f; every other character is kept as it
    // is.
    QString text;
    for (const QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            text += u"\\x%1"_s.arg(int(c.unicode()), 2, 16, QChar(u'0'));
        else
            text += c;
    }
    return text;
}

// Returns null when the file is missing or cannot be loaded, so callers add only translators that
// actually loaded.
std::unique_ptr<QTranslator> translator(const QString& name, const QString& folder)
{
    auto t = std::make_unique<QTranslator>();
    if (!t->load(name, folder))
        return nullptr;
    return t;
}

void loadTranslations(Loaded& loaded)
{
    const Language language = loaded.choice.language;
    // Original keeps every source text, so no translator is loaded and the list stays empty.
    if (language == Language::Original)
        return;
    const QString suffix = languageName(language);
    if (auto ours = translator(u"quillpost_"_s + suffix, u":/translations"_s))
        loaded.translators.push_back(std::move(ours));
    // Qt's own texts (the standard buttons) are English already.
    loaded.qtTranslated = language == Language::English;
    // For Portuguese, Qt's own translations are tried first in Qt's installed folder. If they are
    // not there, installTranslations() tries the application's folder later, because that path
    // needs an application object.
    if (!loaded.qtTranslated) {
        if (auto qt = translator(u"qtbase_"_s + suffix,
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            loaded.translators.push_back(std::move(qt));
            loaded.qtTranslated = true;
        }
    }
}

void installTranslations(Loaded& loaded)
{
    // Installs at most once, and not at all before an application object exists; a call made too
    // early leaves installed false, so a later call tries again.
    if (loaded.installed || !QCoreApplication::instance())
        return;
    // A program laid out on its own (Windows) has Qt's translations beside it.
    if (!loaded.qtTranslated && loaded.choice.language != Language::Original) {
        if (auto qt = translator(u"qtbase_"_s + languageName(loaded.choice.language),
                                 QCoreApplication::applicationDirPath() + u"/translations"_s)) {
            loaded.translators.push_back(std::move(qt));
            loaded.qtTranslated = true;
        }
    }
    // Installed last-first: the program's own texts are asked before Qt's.
    for (auto it = loaded.translators.rbegin(); it != loaded.translators.rend(); ++it)
        QCoreApplication::installTranslator(it->get());
    loaded.installed = true;
}

} // namespace

// Normalises before matching: " PT-br " becomes "pt_br" and gives BrazilianPortuguese. Any other
// text, an empty one included, gives no language.
std::optional<Language> languageFromName(const QString& name)
{
    QString key = name.trimmed().toLower();
    key.replace(u'-', u'_');
    if (key == "en"_L1)
        return Language::English;
    if (key == "pt_br"_L1)
        return Language::BrazilianPortuguese;
    if (key == "original"_L1)
        return Language::Original;
    return std::nullopt;
}

QString languageName(Language language)
{
    switch (language) {
    case Language::Original:
        return u"original"_s;
    case Language::English:
        return u"en"_s;
    case Language::BrazilianPortuguese:
        return u"pt_BR"_s;
    }
    return {};
}

LanguageChoice chooseLanguage(const LanguageSources& sources)
{
    LanguageChoice choice;
    // Sources in order of precedence, each with the name it is reported under. A recognised value
    // ends the search; an unrecognised one is recorded, and the next source is tried.
    const std::pair<const char*, std::optional<QString>> named[] = {
        {"QUILLPOST_IDIOMA", nonEmpty(sources.environment)},
        {"Idioma", nonEmpty(sources.setting)},
    };
    for (const auto& [source, value] : named) {
        if (!value)
            continue;
        if (const std::optional<Language> language = languageFromName(*value)) {
            choice.language = *language;
            return choice;
        }
        choice.unknown.append({QString::fromLatin1(source), *value});
    }
    // Only the user's first UI language counts. With {"pt-BR", "en-US"} the result is
    // BrazilianPortuguese; with {"en-US", "pt-BR"} it is English. An empty list gives an empty
    // string, and so English.
    const QString wanted = sources.uiLanguages.value(0);
    choice.language = wanted.startsWith("pt"_L1, Qt::CaseInsensitive)
                          ? Language::BrazilianPortuguese
                          : Language::English;
    return choice;
}

LanguageSources currentLanguageSources()
{
    LanguageSources sources;
    if (qEnvironmentVariableIsSet("QUILLPOST_IDIOMA"))
        sources.environment = qEnvironmentVariable("QUILLPOST_IDIOMA");
    // Reads the setting through Settings, so the same registry or INI file the rest of the program
    // uses is consulted.
    sources.setting = Settings().string(u"Idioma"_s);
    sources.uiLanguages = QLocale::system().uiLanguages();
    return sources;
}

Language loadLanguage()
{
    Loaded*& loaded = loadedState();
    // Only the first call chooses and loads. Later calls return the stored choice, even if the
    // sources have changed since.
    if (!loaded) {
        // Kept to the end of the process: the application may ask it until its last line.
        loaded = new Loaded;
        loaded->choice = chooseLanguage(currentLanguageSources());
        loadTranslations(*loaded);
    }
    return loaded->choice.language;
}

Language installLanguage()
{
    const Language language = loadLanguage();
    Loaded* loaded = loadedState();
    // A no-op once the translators are installed, so repeated calls only return the language.
    installTranslations(*loaded);
    // Each unknown value is written to standard error, in the chosen language, with its control
    // characters escaped by shown().
    if (!loaded->told) {
        loaded->told = true;
        for (const LanguageChoice::Unknown& unknown : loaded->choice.unknown) {
            const QString line =
                Text::tr("quillpost: %1 \"%2\" não é um idioma conhecido (en, pt_BR ou original)")
                    .arg(unknown.source, shown(unknown.value));
            std::fputs(qPrintable(line + u'\n'), stderr);
        }
        std::fflush(stderr);
    }
    return language;
}

// Removes the old translators from the application before deleting them, because the application
// only points at them. told is preset, so switching languages never prints unknown values. Without
// an application object, the new translators stay loaded but not installed.
void installLanguage(Language language)
{
    Loaded*& loaded = loadedState();
    if (loaded) {
        for (const auto& t : loaded->translators)
            QCoreApplication::removeTranslator(t.get());
        delete loaded;
    }
    loaded = new Loaded;
    loaded->choice.language = language;
    loaded->told = true;
    loadTranslations(*loaded);
    installTranslations(*loaded);
}

QString translate(const char* context, const char* sourceText)
{
    const Loaded* loaded = loadedState();
    // Defers to QCoreApplication::translate when nothing is loaded, or when the translators are
    // installed and an application exists. Otherwise it asks the translators in list order, the
    // program's own before Qt's.
    if (!loaded || (loaded->installed && QCoreApplication::instance()))
        return QCoreApplication::translate(context, sourceText);
    for (const auto& t : loaded->translators) {
        const QString text = t->translate(context, sourceText);
        if (!text.isNull())
            return text;
    }
    // No translator knew the text, or the language is Original: the source text is returned, read
    // as UTF-8.
    return QString::fromUtf8(sourceText);
}

} // namespace platform
