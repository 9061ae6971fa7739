#include "app/CommandLine.h"

#include "app/CliContacts.h"
#include "app/CliNotes.h"
#include "app/CliSend.h"
#include "app/HeadlessReceiver.h"

#include <QTextStream>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

struct Command
{
    const char* verb;
    std::function<int(const QStringList&)> run; // given the arguments after the verb
};

// One row per verb; each verb's code lives in its own file.
const Command kCommands[] = {
    // clang-format off
    {"list", &cliList},
    {"show", &cliShow},
    {"--headless", &cliHeadless},
    {"send", &cliSend},
    {"contacts", &cliContacts},
    // clang-format on
};

const char kUsage[] = "Usage:\n"
                      "  quillpost [--bind ADDRESS] [--port P] the desktop program\n"
                      "  quillpost --headless [--bind ADDRESS] [--port P] [--notes-dir DIR]\n"
                      "                                       receive notes without a display\n"
                      "  quillpost send --to HOST [--to HOST ...] [--title T] [--attach FILE ...]\n"
                      "                 [TEXT | --text-file F | -] [--port P] [--bind ADDRESS]\n"
                      "  quillpost list [--notes-dir DIR]     uma linha por arquivo de nota\n"
                      "  quillpost show [--notes-dir DIR] FILE\n"
                      "  quillpost contacts                   a lista de contatos\n"
                      "  quillpost --help\n";

int usage(const QStringList& arguments)
{
    const bool asked = arguments.isEmpty();
    QTextStream(asked ? stdout : stderr) << kUsage;
    return asked ? 0 : 2;
}

const Command* findCommand(const QStringList& arguments)
{
    if (arguments.size() < 2)
        return nullptr;
    for (const Command& c : kCommands) {
        if (arguments.at(1) == QLatin1String(c.verb))
            return &c;
    }
    return nullptr;
}

bool isHelp(const QString& argument)
{
    return argument == "--help"_L1 || argument == "-h"_L1 || argument == "help"_L1;
}

} // namespace

static bool isDesktopOption(const QString& argument)
{
    for (const auto option : {"--bind"_L1, "--port"_L1}) {
        if (argument == option || argument.startsWith(option + u'='))
            return true;
    }
    return false;
}

// Anything but nothing, the desktop program's own options or one of the GUI library's own
// single-dash options, is for the command line: a verb, or a mistake to report rather than a
// desktop to start.
bool isCommandLine(const QStringList& arguments)
{
    return arguments.size() >= 2 && !isDesktopOption(arguments.at(1)) &&
           !(arguments.at(1).startsWith(u'-') && !arguments.at(1).startsWith("--"_L1) &&
             !isHelp(arguments.at(1)));
}

int runCommandLine(const QStringList& arguments)
{
    if (arguments.size() >= 2 && isHelp(arguments.at(1)))
        return usage({});
    const Command* c = findCommand(arguments);
    if (!c) {
        QTextStream(stderr) << "quillpost: comando desconhecido: " << arguments.value(1) << '\n';
        return usage(arguments);
    }
    return c->run(arguments.mid(2));
}
