/*
 * Provides two trash commands over NoteTrash. Listing prints one tab-separated row per summary and
 * sends summaries that could not be read to standard error. Restore parses its arguments, moves
 * one named note back into the notes folder and prints the restored path. Errors carry a quillpost
 * prefix; usage faults exit 2, and failed reads or restores exit 1.
 */
#include "cli/CliTrash.h"

#include "cli/CliArguments.h"
#include "cli/CliOutput.h"

#include "notes/LocalTime.h"
#include "notes/NoteTrash.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

using Cli::say;

namespace {

// The usage line shown is restore's alone, since cliListTrash takes a store rather than arguments
// and has no usage fault.
int usage(const QString& why)
{
    say(stderr, u"quillpost: "_s + why);
    say(stderr,
        QCoreApplication::translate("CliTrash", "Uso: quillpost restore [--notes-dir PASTA] NOME"));
    return 2;
}

} // namespace

// The columns of list, with the time the note was discarded after its title: name, title,
// discarded, date, sender, attachments, body bytes.
int cliListTrash(const NoteStore& store)
{
    const NoteTrash trash(store);
    int status = 0;
    for (const NoteTrash::Summary& s : trash.summaries()) {
        // A summary with an error does not stop the listing: its error goes to standard error and
        // the exit code becomes 1, while the readable rows still print.
        if (!s.error.isEmpty()) {
            say(stderr, u"quillpost: "_s + Cli::printable(s.error));
            status = 1;
            continue;
        }
        // A sender equal to a default-constructed address prints a dash instead of an address.
        const QString sender = s.sender == Ipv4Bytes{} ? u"-"_s : ipv4ToString(s.sender);
        say(stdout, u"%1\t%2\t%3\t%4\t%5\t%6\t%7"_s.arg(
                        Cli::printable(s.entry.name), Cli::printable(s.title),
                        LocalTime::toDisplayText(s.entry.discarded.toSecsSinceEpoch()),
                        LocalTime::toDisplayText(s.noteTime), sender,
                        QString::number(s.attachments), QString::number(s.bodyBytes)));
    }
    return status;
}

int cliRestore(const QStringList& arguments)
{
    const Result<Cli::Arguments> parsed = Cli::Arguments::parse(arguments, {u"notes-dir"_s});
    if (!parsed)
        return usage(parsed.error());
    // Exactly one bare word, the trash name, is required; none or several is a usage fault.
    if (parsed->words().size() != 1)
        return usage(QCoreApplication::translate(
            "CliTrash", "restore recebe o nome de uma nota da lixeira (veja quillpost list "
                        "--trash)"));
    QString notesDir;
    if (parsed->isSet(u"notes-dir"_s)) {
        notesDir = parsed->value(u"notes-dir"_s);
        // Checked here so that a mistyped folder is a usage fault with exit 2; without the option,
        // notesDir stays empty and is passed to NoteStore as it is.
        if (!QFileInfo(notesDir).isDir())
            return usage(QCoreApplication::translate("CliTrash", "%1 não é uma pasta")
                             .arg(Cli::printable(notesDir)));
    }
    const NoteTrash trash{NoteStore(notesDir)};
    // The result is the path the note was restored to. It is printed with native separators on
    // standard output, where a script can take it, while the reminder below goes to standard
    // error.
    const Result<QString> restored = trash.restore(parsed->words().first());
    if (!restored) {
        say(stderr, u"quillpost: "_s + Cli::printable(restored.error()));
        return 1;
    }
    say(stdout, Cli::printable(QDir::toNativeSeparators(restored.value())));
    // The desktop program reads the notes folder when it starts; one already running does not
    // see the file until then.
    say(stderr, u"quillpost: "_s +
                    QCoreApplication::translate(
                        "CliTrash",
                        "a nota voltou para a pasta de notas; um Quillpost já aberto a mostra "
                        "quando for iniciado de novo (no menu do ícone, \"Notas descartadas...\" "
                        "traz uma nota de volta na hora)"));
    return 0;
}
