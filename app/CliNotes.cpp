/*
 * Implements the list and show command-line verbs over a notes folder. Both run their arguments
 * through parse, which sorts them into a --notes-dir value, positional names and one error
 * message; any error or a wrong count of names ends the verb with exit code 2 before a note is
 * read. list loads every file the store reports and prints one tab-separated row per note, while
 * show loads a single note and prints its fields, its attachments and its body as plain text. Text
 * taken from a note passes through Cli::printable on its way out.
 */
#include "app/CliNotes.h"

#include "app/CliOutput.h"

#include "notes/NoteStore.h"
#include "notes/NoteTime.h"
#include "notes/RtfReader.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

struct Options
{
    QString notesDir;
    QStringList positional;
    QString error;
};

// Only the last error found is kept, since a later one overwrites an earlier one.
Options parse(const QStringList& arguments)
{
    Options o;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == "--notes-dir"_L1) {
            if (i + 1 >= arguments.size())
                o.error = u"--notes-dir precisa de uma pasta"_s;
            else
                o.notesDir = arguments[++i];
        } else if (a.startsWith("--notes-dir="_L1)) {
            // The prefix is 12 characters long, so "--notes-dir=/tmp/n" gives "/tmp/n". An empty
            // value leaves notesDir empty, which also skips the folder check below.
            o.notesDir = a.mid(12);
        } else if (a.startsWith("--"_L1)) {
            // Only double-dash words count as options; "-" or "-x" becomes a positional name.
            o.error = u"opção desconhecida: %1"_s.arg(a);
        } else {
            o.positional << a;
        }
    }
    if (!o.notesDir.isEmpty() && !QFileInfo(o.notesDir).isDir())
        o.error = u"%1 não é uma pasta"_s.arg(o.notesDir);
    return o;
}

QString formatSender(const Ipv4Bytes& sender)
{
    return sender == Ipv4Bytes{} ? u"-"_s : ipv4ToString(sender);
}

// A field on one line, its control characters escaped: a tab or a line break would break the
// columns, and an escape sequence would reach the terminal.
QString oneLine(const QString& text)
{
    return Cli::printable(text);
}

int usageError(const QString& message)
{
    QTextStream(stderr) << "quillpost: " << message << '\n';
    return 2;
}

} // namespace

int cliList(const QStringList& arguments)
{
    const Options o = parse(arguments);
    if (!o.error.isEmpty())
        return usageError(o.error);
    if (!o.positional.isEmpty())
        return usageError(u"list não recebe nomes de arquivo"_s);
    const NoteStore store(o.notesDir);
    QTextStream out(stdout);
    QTextStream err(stderr);
    int status = 0;
    // Columns are file name, title, time, sender, attachment count and body size in bytes. A note
    // that fails to load is reported and skipped, and the other notes are still listed, but the
    // exit status becomes 1.
    for (const QString& path : store.noteFiles()) {
        Result<NoteRecord> note = store.LoadNote(path);
        if (!note) {
            err << "quillpost: " << oneLine(note.error()) << '\n';
            status = 1;
            continue;
        }
        out << oneLine(QFileInfo(path).fileName()) << '\t' << oneLine(note->titleText()) << '\t'
            << NoteTime::toDisplayText(note->noteTime) << '\t' << formatSender(note->senderAddress)
            << '\t' << note->attachments.size() << '\t' << note->body.size() << '\n';
    }
    return status;
}

int cliShow(const QStringList& arguments)
{
    const Options o = parse(arguments);
    if (!o.error.isEmpty())
        return usageError(o.error);
    if (o.positional.size() != 1)
        return usageError(u"show recebe um arquivo de nota"_s);
    const NoteStore store(o.notesDir);
    // A bare name is looked up in the notes folder; anything else is a path.
    QString path = o.positional.first();
    // For example, "a.qpn" that does not exist in the working directory is looked up in the notes
    // folder. "sub/a.qpn" has a different fileName() and stays a path, and an existing file is
    // always taken as given.
    if (!QFileInfo::exists(path) && QFileInfo(path).fileName() == path)
        path = store.GetNotesFolder() + path;
    Result<NoteRecord> note = store.LoadNote(path);
    if (!note) {
        QTextStream(stderr) << "quillpost: " << oneLine(note.error()) << '\n';
        return 1;
    }
    QTextStream out(stdout);
    out << "Arquivo: " << oneLine(QFileInfo(path).fileName()) << '\n'
        << "Título: " << oneLine(note->titleText()) << '\n'
        << "Data: " << NoteTime::toDisplayText(note->noteTime) << '\n'
        << "Remetente: " << formatSender(note->senderAddress) << '\n'
        << "Anexos: " << note->attachments.size() << '\n';
    for (const CMemoryStream& a : note->attachments)
        out << "  " << oneLine(a.GetName()) << " (" << a.GetLength() << " bytes)\n";
    out << "Corpo: " << note->body.size() << " bytes\n\n"
        << Cli::printable(RtfReader::toPlainText(note->body), true);
    out << '\n';
    return 0;
}
