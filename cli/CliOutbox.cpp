/*
 * Implements the outbox verb. It parses the arguments with cancel as the one option that takes a
 * value and rejects any bare word. Then it either removes one queued entry by id or prints every
 * entry of the outbox as a tab-separated line. Usage faults return 2, a failed removal returns 1,
 * and anything else returns 0.
 */
#include "cli/CliOutbox.h"

#include "cli/CliArguments.h"
#include "cli/CliOutput.h"

#include "outbox/Outbox.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(CliOutbox)
};

} // namespace

using Cli::say;

namespace {

// Writes the fault and then the verb's usage line, both to standard error; the 2 it returns is the
// exit code for a usage fault.
int usage(const QString& why)
{
    say(stderr, why);
    say(stderr, Text::tr("Uso: quillpost outbox [--cancel ID]"));
    return 2;
}

} // namespace

// Lists the queued sends, one a line, tab-separated: id, recipient, title, attempts and the
// last reason. Only reads, unless --cancel removes one.
int cliOutbox(const QStringList& arguments)
{
    const Result<Cli::Arguments> parsed = Cli::Arguments::parse(arguments, {u"cancel"_s});
    if (!parsed)
        return usage(parsed.error());
    if (!parsed->words().isEmpty())
        return usage(
            Text::tr("Argumento inesperado: %1").arg(Cli::printable(parsed->words().first())));
    const Outbox outbox;
    if (parsed->isSet(u"cancel"_s)) {
        const QString id = parsed->value(u"cancel"_s);
        // A failed removal prints only the outbox's error text and exits 1; after a cancel,
        // successful or not, the entries are not listed.
        if (const Status removed = outbox.remove(id); !removed) {
            say(stderr, Cli::printable(removed.error()));
            return 1;
        }
        say(stdout, Text::tr("%1: cancelado").arg(id));
        return 0;
    }
    // Each text field from the outbox goes through printable, so a tab or newline inside a title
    // or reason cannot split or forge a row; the id and attempts are written as they are.
    for (const OutboxEntry& e : outbox.entries()) {
        say(stdout, u"%1\t%2\t%3\t%4\t%5"_s.arg(
                        e.id, Cli::printable(e.recipientText()), Cli::printable(e.title),
                        QString::number(e.attempts), Cli::printable(e.lastReason)));
    }
    return 0;
}
