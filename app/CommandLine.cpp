#include "app/CommandLine.h"

#include "app/CliContacts.h"
#include "app/CliNotes.h"
#include "app/CliSend.h"
#include "app/HeadlessReceiver.h"

#include <QTextStream>

#include <functional>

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

} // namespace

bool isCommandLine(const QStringList& arguments)
{
    return findCommand(arguments) != nullptr;
}

int runCommandLine(const QStringList& arguments)
{
    const Command* c = findCommand(arguments);
    return c ? c->run(arguments.mid(2)) : 2;
}
