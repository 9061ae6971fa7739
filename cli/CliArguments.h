#pragma once

#include "base/Result.h"

#include <QHostAddress>
#include <QMap>
#include <QStringList>

#include <optional>

namespace Cli {

// The options and words of one verb, read by QCommandLineParser. Every option but a flag takes
// a value: "--name value" or "--name=value", and may be repeated; "--" ends the options; a lone "-"
// is a word (standard input). Anything else that starts with a dash is an unknown option, so a
// mistyped "-to" is an error, not text. The messages are the user's, in Portuguese.
class Arguments
{
public:
    // flagNames are options that take no value ("--queue").
    static Result<Arguments> parse(const QStringList& arguments, const QStringList& optionNames,
                                   const QStringList& flagNames = {});

    bool isSet(const QString& name) const { return m_values.contains(name); }
    // The last value given, or an empty text.
    QString value(const QString& name) const
    {
        const QStringList v = m_values.value(name);
        return v.isEmpty() ? QString() : v.last();
    }
    QStringList values(const QString& name) const { return m_values.value(name); }
    const QStringList& words() const { return m_words; }

    // Every option and flag name that parse() has been given in this process, sorted: the
    // options of each verb run so far (the manual is checked against them).
    static QStringList namesSeen();

private:
    QMap<QString, QStringList> m_values;
    QStringList m_words;
};

// The desktop program's arguments (after the program name): its own --bind, --port and --quit,
// read as a verb's options are, and the GUI library's own options (-platform, -display, ...),
// which the library takes out itself. Anything else is an error, so "-headless" does not start
// a desktop.
struct DesktopArguments
{
    std::optional<quint16> port;
    std::optional<QHostAddress> bind;
    // --quit: ask the desktop program running on this display to end.
    bool quit = false;
};
Result<DesktopArguments> parseDesktopArguments(const QStringList& arguments);
Status checkDesktopArguments(const QStringList& arguments);

// Whether the argument is one of the desktop program's options (its own or the GUI library's,
// in any of their forms).
bool isDesktopOption(const QString& argument);

// The value of the GUI library's -platform and -display options, if given.
QString desktopOption(const QStringList& arguments, const QString& name);

} // namespace Cli
