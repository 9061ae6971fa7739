#include "cli/CliArguments.h"

#include "cli/CliOutput.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMutex>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(CliArguments)
};

} // namespace

namespace Cli {

namespace {

// The program name QCommandLineParser expects first.
const QString kProgram = u"quillpost"_s;

// Every option but a flag takes a value. No option has a one-letter name, so the parser reads every
// one-dash word ("-to", "-h") as letters it does not know: an unknown option, as a mistyped
// long option should be.
bool parseWith(QCommandLineParser& parser, const QStringList& optionNames,
               const QStringList& flagNames, const QStringList& arguments)
{
    for (const QString& name : optionNames)
        parser.addOption(QCommandLineOption(name, QString(), name));
    for (const QString& name : flagNames)
        parser.addOption(QCommandLineOption(name));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    return parser.parse(QStringList{kProgram} + arguments);
}

// The parser names what it did not know (letters, for a one-dash word) but not the argument,
// and its texts are English. The user's message quotes the argument as typed: the shortest
// beginning of the list the parser refuses ends with it.
QString unknownArgument(const QStringList& names, const QStringList& flags,
                        const QStringList& arguments)
{
    for (qsizetype n = 1; n <= arguments.size(); ++n) {
        QCommandLineParser prefix;
        if (!parseWith(prefix, names, flags, arguments.first(n)) &&
            !prefix.unknownOptionNames().isEmpty())
            return arguments.at(n - 1);
    }
    return arguments.value(0);
}

QMutex g_namesMutex;
QSet<QString> g_names;

} // namespace

QStringList Arguments::namesSeen()
{
    const QMutexLocker lock(&g_namesMutex);
    QStringList names(g_names.cbegin(), g_names.cend());
    names.sort();
    return names;
}

Result<Arguments> Arguments::parse(const QStringList& arguments, const QStringList& optionNames,
                                   const QStringList& flagNames)
{
    {
        const QMutexLocker lock(&g_namesMutex);
        for (const QString& name : optionNames + flagNames)
            g_names.insert(name);
    }
    QCommandLineParser parser;
    if (!parseWith(parser, optionNames, flagNames, arguments)) {
        if (parser.unknownOptionNames().isEmpty()) {
            // A flag given a value ("--queue=1") is no option of ours in that form.
            for (const QString& a : arguments) {
                if (a == "--"_L1)
                    break;
                const QString name = a.section(u'=', 0, 0);
                if (a.startsWith("--"_L1) && a.contains(u'=') && flagNames.contains(name.mid(2)))
                    return Error{Text::tr("Opção desconhecida: %1").arg(printable(name))};
            }
            // The only other refusal: the last argument is an option whose value is missing.
            return Error{Text::tr("Falta o valor de %1").arg(arguments.last())};
        }
        const QString culprit = unknownArgument(optionNames, flagNames, arguments);
        return Error{
            Text::tr("Opção desconhecida: %1").arg(printable(culprit.section(u'=', 0, 0)))};
    }
    Arguments parsed;
    for (const QString& name : optionNames) {
        if (parser.isSet(name))
            parsed.m_values.insert(name, parser.values(name));
    }
    for (const QString& name : flagNames) {
        if (parser.isSet(name))
            parsed.m_values.insert(name, {QString()});
    }
    parsed.m_words = parser.positionalArguments();
    return parsed;
}

namespace {

// The GUI library's own options (Qt's QGuiApplication, QApplication and X11 platform options).
// It accepts them with one dash or two.
const char* const kGuiOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "style",  "stylesheet",
    "display",     "geometry",           "title",         "icon",   "name",
    "visual",      "fontengine",         "dialogs",
};
const char* const kGuiFlags[] = {"reverse", "widgetcount", "nograb",
                                 "dograb",  "sync",        "testability"};
// Options the library reads only in the form -name=value.
const char* const kGuiOptionsJoined[] = {"qmljsdebugger", "style", "stylesheet"};

QString guiOptionName(const QString& argument)
{
    if (argument.startsWith("--"_L1))
        return argument.mid(2);
    if (argument.startsWith(u'-'))
        return argument.mid(1);
    return {};
}

bool listed(const QString& name, const auto& table)
{
    for (const char* option : table) {
        if (name == QLatin1StringView(option))
            return true;
    }
    return false;
}

// How many arguments the GUI library's option at the start takes (itself and its value), or 0
// when it is not one of the library's.
qsizetype guiOptionLength(const QString& argument)
{
    const QString name = guiOptionName(argument);
    const qsizetype equals = name.indexOf(u'=');
    if (equals >= 0)
        return listed(name.left(equals), kGuiOptionsJoined) ? 1 : 0;
    if (listed(name, kGuiFlags))
        return 1;
    return listed(name, kGuiOptionsWithValue) ? 2 : 0;
}

// The arguments without the GUI library's options, taken out as the library takes them, before
// it exists; an option of its without its value is an error. QCommandLineParser cannot read
// them: they take one dash or two, and only some take a joined value.
Result<QStringList> withoutGuiOptions(const QStringList& arguments,
                                      QMap<QString, QString>* values = nullptr)
{
    QStringList rest;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        const qsizetype length = guiOptionLength(a);
        if (length == 0) {
            rest << a;
            continue;
        }
        if (i + length > arguments.size())
            return Error{Text::tr("Falta o valor de %1").arg(a)};
        if (values && length == 2)
            values->insert(guiOptionName(a), arguments.at(i + 1));
        i += length - 1;
    }
    return rest;
}

} // namespace

bool isDesktopOption(const QString& argument)
{
    const QString name = guiOptionName(argument);
    const QString bare = name.section(u'=', 0, 0);
    if (argument.startsWith("--"_L1) && (bare == "bind"_L1 || bare == "port"_L1))
        return true;
    if (argument == "--quit"_L1)
        return true;
    return guiOptionLength(argument) > 0;
}

Result<DesktopArguments> parseDesktopArguments(const QStringList& arguments)
{
    const Result<QStringList> own = withoutGuiOptions(arguments);
    if (!own)
        return Error{own.error()};
    // The desktop reads no standard input and has no words whose options could end: to it,
    // "-" and "--" are options it does not know (unless one is the value of --bind or --port).
    for (qsizetype i = 0; i < own->size(); ++i) {
        const QString& a = own->at(i);
        const bool value =
            i > 0 && (own->at(i - 1) == "--bind"_L1 || own->at(i - 1) == "--port"_L1);
        if ((a == u"-"_s || a == "--"_L1) && !value)
            return Error{Text::tr("Opção desconhecida: %1").arg(a)};
    }
    const Result<Arguments> parsed = Arguments::parse(*own, {u"bind"_s, u"port"_s}, {u"quit"_s});
    if (!parsed)
        return Error{parsed.error()};
    if (!parsed->words().isEmpty())
        return Error{Text::tr("Argumento inesperado: %1").arg(printable(parsed->words().first()))};
    DesktopArguments desktop;
    desktop.quit = parsed->isSet(u"quit"_s);
    if (parsed->isSet(u"bind"_s)) {
        const Result<QHostAddress> address = parseIpv4(parsed->value(u"bind"_s));
        if (!address)
            return Error{address.error()};
        desktop.bind = address.value();
    }
    if (parsed->isSet(u"port"_s)) {
        const Result<quint16> port = parsePort(parsed->value(u"port"_s));
        if (!port)
            return Error{port.error()};
        desktop.port = port.value();
    }
    return desktop;
}

Status checkDesktopArguments(const QStringList& arguments)
{
    const Result<DesktopArguments> parsed = parseDesktopArguments(arguments);
    return parsed ? Status::success() : Status(Error{parsed.error()});
}

QString desktopOption(const QStringList& arguments, const QString& name)
{
    QMap<QString, QString> values;
    (void)withoutGuiOptions(arguments, &values);
    return values.value(name);
}

} // namespace Cli
