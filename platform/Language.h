#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The language the program speaks to its user. Only what a person reads is translated: note
// files, the peer protocol, setting names and stored values never change with it.
namespace platform {

enum class Language
{
    // Every text exactly as the program's sources have it (what tests of exact texts expect).
    Original,
    English,
    BrazilianPortuguese,
};

// What the choice is made from, in order of precedence.
struct LanguageSources
{
    // The environment variable QUILLPOST_IDIOMA; unset or empty: none.
    std::optional<QString> environment;
    // The setting "Idioma"; missing or empty: none.
    std::optional<QString> setting;
    // The user's languages, most wanted first (QLocale::system().uiLanguages()).
    QStringList uiLanguages;
};

struct LanguageChoice
{
    Language language = Language::English;
    // A value that names no language, told once so the user can mend it: where it came from
    // ("QUILLPOST_IDIOMA" or "Idioma") and the value.
    struct Unknown
    {
        QString source;
        QString value;
    };
    QList<Unknown> unknown;
};

// "en", "pt_BR" or "original", in any case, '-' for '_'.
std::optional<Language> languageFromName(const QString& name);
QString languageName(Language language);

// The variable, else the setting, else the locale: Portuguese for pt*, English for any other
// locale (C included). A value that names no language is passed over to the next source.
LanguageChoice chooseLanguage(const LanguageSources& sources);

// This process's sources: its environment, its settings and its locale.
LanguageSources currentLanguageSources();

// Chooses the language from currentLanguageSources() and loads its translations (the program's
// own, built in, and Qt's for the standard buttons, where the system has them). Once per
// process; later calls return the first choice. Needs no application object.
Language loadLanguage();

// Loads the language as loadLanguage() does, installs its translations into the application
// object, which must exist, and tells on standard error, once per process, of a value that
// named no language.
Language installLanguage();

// Installs the given language in place of the one installed before (tests, which go through
// the languages in one process).
void installLanguage(Language language);

// The text in the loaded language. With an application object and the language installed,
// as QCoreApplication::translate; before that (the first lines of main()), from the loaded
// translations themselves.
QString translate(const char* context, const char* sourceText);

} // namespace platform
