#include "cli/CliArguments.h"

#include "cli/CliOutput.h"

using namespace Qt::StringLiterals;

namespace Cli {

Result<Arguments> Arguments::parse(const QStringList& arguments, const QStringList& optionNames,
                                   const QStringList& flagNames)
{
    Arguments parsed;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (optionsEnded || a == u"-"_s || !a.startsWith(u'-')) {
            parsed.m_words << a;
            continue;
        }
        if (a == "--"_L1) {
            optionsEnded = true;
            continue;
        }
        const qsizetype equals = a.indexOf(u'=');
        const QString name = a.mid(2, equals < 0 ? -1 : equals - 2);
        if (a.startsWith("--"_L1) && equals < 0 && flagNames.contains(name)) {
            parsed.m_values[name] << QString();
            continue;
        }
        if (!a.startsWith("--"_L1) || !optionNames.contains(name))
            return Error{
                u"Opção desconhecida: %1"_s.arg(printable(a.left(equals < 0 ? -1 : equals)))};
        if (equals >= 0) {
            parsed.m_values[name] << a.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            parsed.m_values[name] << arguments.at(++i);
        } else {
            return Error{u"Falta o valor de --%1"_s.arg(name)};
        }
    }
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

} // namespace

bool isDesktopOption(const QString& argument)
{
    const QString name = guiOptionName(argument);
    const qsizetype equals = name.indexOf(u'=');
    const QString bare = name.left(equals);
    if (argument.startsWith("--"_L1) && (bare == "bind"_L1 || bare == "port"_L1))
        return true;
    if (equals >= 0)
        return listed(bare, kGuiOptionsJoined);
    return listed(name, kGuiFlags) || listed(name, kGuiOptionsWithValue);
}

Status checkDesktopArguments(const QStringList& arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        const QString name = guiOptionName(a);
        const qsizetype equals = name.indexOf(u'=');
        const QString bare = name.left(equals);
        if (a.startsWith("--"_L1) && (bare == "bind"_L1 || bare == "port"_L1)) {
            QString value;
            if (equals >= 0)
                value = name.mid(equals + 1);
            else if (i + 1 < arguments.size())
                value = arguments.at(++i);
            else
                return Error{u"Falta o valor de --%1"_s.arg(bare)};
            if (bare == "bind"_L1) {
                if (const Result<QHostAddress> address = parseIpv4(value); !address)
                    return Error{address.error()};
            } else if (const Result<quint16> port = parsePort(value); !port) {
                return Error{port.error()};
            }
            continue;
        }
        if (equals >= 0 && listed(bare, kGuiOptionsJoined))
            continue;
        if (equals < 0 && listed(name, kGuiFlags))
            continue;
        if (equals < 0 && listed(name, kGuiOptionsWithValue)) {
            if (++i >= arguments.size())
                return Error{u"Falta o valor de %1"_s.arg(a)};
            continue;
        }
        if (a.startsWith(u'-'))
            return Error{u"Opção desconhecida: %1"_s.arg(
                printable(equals < 0 ? a : a.left(a.indexOf(u'='))))};
        return Error{u"Argumento inesperado: %1"_s.arg(printable(a))};
    }
    return Status::success();
}

QString desktopOption(const QStringList& arguments, const QString& name)
{
    QString value;
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (guiOptionName(arguments.at(i)) == name)
            value = arguments.at(i + 1);
    }
    return value;
}

} // namespace Cli
