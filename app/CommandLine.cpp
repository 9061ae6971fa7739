#include "app/CommandLine.h"

#include "app/CliNotes.h"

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
    {"list", &cliList},
    {"show", &cliShow},
};

} // namespace

std::optional<int> runCommandLine(const QStringList& arguments)
{
    if (arguments.size() < 2)
        return std::nullopt;
    const QString verb = arguments.at(1);
    for (const Command& c : kCommands) {
        if (verb == QLatin1String(c.verb))
            return c.run(arguments.mid(2));
    }
    return std::nullopt;
}
