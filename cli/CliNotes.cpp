/*
 * Implements the read-only `list` and `show` commands over a notes folder. Both read their options
 * through the shared parse() into Options, which holds the words, the --trash flag, the chosen
 * folder and the first error. A non-empty error makes the command print it with its usage and
 * return 2. Each command then builds its NoteStore with readOnlyStore and loads notes with
 * LoadNote. Fields are printed escaped by oneLine, and a note that fails to load is reported on
 * standard error with status 1.
 */
#include "cli/CliNotes.h"

#include "cli/CliArguments.h"
#include "cli/CliOutput.h"
#include "cli/CliTrash.h"

#include "notes/LocalTime.h"
#include "notes/NoteStore.h"
#include "notes/RtfReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(CliNotes)
};

} // namespace

namespace {

struct Options
{
    QString notesDir;
    bool trash = false;
    QStringList positional;
    QString error;
};

// Only list passes the trash flag; show passes none, so --trash is an unknown option there. The
// words are stored before the folder check, so callers must test error first.
Options parse(const QStringList& arguments, const QStringList& flags = {})
{
    Options o;
    const Result<Cli::Arguments> parsed = Cli::Arguments::parse(arguments, {u"notes-dir"_s}, flags);
    if (!parsed) {
        o.error = parsed.error();
        return o;
    }
    o.positional = parsed->words();
    o.trash = parsed->isSet(u"trash"_s);
    if (parsed->isSet(u"notes-dir"_s)) {
        o.notesDir = parsed->value(u"notes-dir"_s);
        // A --notes-dir that does not name an existing folder is an error; nothing here creates
        // the folder.
        if (!QFileInfo(o.notesDir).isDir())
            o.error = Text::tr("%1 não é uma pasta").arg(Cli::printable(o.notesDir));
    }
    return o;
}

// Reading commands write nothing: the folder is found, never created or recorded.
NoteStore readOnlyStore(const QString& notesDir)
{
    return NoteStore(NoteStore(notesDir).existingNotesFolder());
}

// A default-constructed address prints as "-", so the sender column is never empty.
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

// Status 2 marks misuse of the command, as in cliContacts; failures while reading notes return 1.
int usageError(const QString& message, const char* usage)
{
    QTextStream(stderr) << "quillpost: " << message << '\n' << Text::tr(usage) << '\n';
    return 2;
}

// QT_TRANSLATE_NOOP only marks these texts for translation. usageError translates them when it
// prints them, through Text::tr, whose context is also CliNotes.
const char kListUsage[] =
    QT_TRANSLATE_NOOP("CliNotes", "Uso: quillpost list [--notes-dir PASTA] [--trash]");
const char kShowUsage[] =
    QT_TRANSLATE_NOOP("CliNotes", "Uso: quillpost show [--notes-dir PASTA] ARQUIVO");

} // namespace

int cliList(const QStringList& arguments)
{
    const Options o = parse(arguments, {u"trash"_s});
    if (!o.error.isEmpty())
        return usageError(o.error, kListUsage);
    if (!o.positional.isEmpty())
        return usageError(Text::tr("list não recebe nomes de arquivo"), kListUsage);
    const NoteStore store = readOnlyStore(o.notesDir);
    // With --trash the whole listing goes to cliListTrash, and its status is returned as is.
    if (o.trash)
        return cliListTrash(store);
    QTextStream out(stdout);
    QTextStream err(stderr);
    int status = 0;
    // The columns are tab-separated: file name, title, time, sender, attachment count and body
    // size in bytes. A note that fails to load does not stop the listing: it is reported, the
    // others are still printed, and the exit status becomes 1.
    for (const QString& path : store.noteFiles()) {
        Result<NoteRecord> note = store.LoadNote(path);
        if (!note) {
            err << "quillpost: " << oneLine(note.error()) << '\n';
            status = 1;
            continue;
        }
        out << oneLine(QFileInfo(path).fileName()) << '\t' << oneLine(note->titleText()) << '\t'
            << LocalTime::toDisplayText(note->noteTime) << '\t' << formatSender(note->senderAddress)
            << '\t' << note->attachments.size() << '\t' << note->body.size() << '\n';
    }
    return status;
}

int cliShow(const QStringList& arguments)
{
    const Options o = parse(arguments);
    if (!o.error.isEmpty())
        return usageError(o.error, kShowUsage);
    if (o.positional.size() != 1)
        return usageError(Text::tr("show recebe um arquivo de nota"), kShowUsage);
    const NoteStore store = readOnlyStore(o.notesDir);
    // A bare name is looked up in the notes folder; anything else is a path.
    QString path = o.positional.first();
    // Only a missing path with no directory part is looked up in the notes folder. For example,
    // "x" is looked up there, while "./x" or "sub/x" stays a path and fails below if it is
    // missing.
    if (!QFileInfo::exists(path) && QFileInfo(path).fileName() == path) {
        path = store.existingNotesFolder() + path;
        // Before the first note is written there is no notes folder to look in: the one that
        // will be is named, not the place the lookup fell back to.
        const QString folder = NoteStore(o.notesDir).notesFolderPath();
        if (!QFileInfo::exists(path) && !QFileInfo(folder).isDir()) {
            QTextStream(stderr) << "quillpost: "
                                << QCoreApplication::translate(
                                       "CliNotes", "a pasta de notas %1 ainda não existe")
                                       .arg(oneLine(QDir::toNativeSeparators(folder)))
                                << '\n';
            return 1;
        }
    }
    if (!QFileInfo::exists(path)) {
        QTextStream(stderr) << Text::tr("quillpost: %1: arquivo não encontrado")
                                   .arg(oneLine(QDir::toNativeSeparators(path)))
                            << '\n';
        return 1;
    }
    // The existence check above gives the not-found message; any failure LoadNote reports here is
    // printed in its own words.
    Result<NoteRecord> note = store.LoadNote(path);
    if (!note) {
        QTextStream(stderr) << "quillpost: " << oneLine(note.error()) << '\n';
        return 1;
    }
    QTextStream out(stdout);
    out << Text::tr("Arquivo: %1").arg(oneLine(QFileInfo(path).fileName())) << '\n'
        << Text::tr("Título: %1").arg(oneLine(note->titleText())) << '\n'
        << Text::tr("Data: %1").arg(LocalTime::toDisplayText(note->noteTime)) << '\n'
        << Text::tr("Remetente: %1").arg(formatSender(note->senderAddress)) << '\n'
        << Text::tr("Anexos: %1").arg(note->attachments.size()) << '\n';
    for (const CMemoryStream& a : note->attachments)
        out << "  "
            << Text::tr("%1 (%2 bytes)").arg(oneLine(a.GetName()), QString::number(a.GetLength()))
            << '\n';
    // The size shown is the raw byte count of the stored body, while the text printed is
    // RtfReader's plain-text conversion of it.
    out << Text::tr("Corpo: %1 bytes").arg(note->body.size()) << "\n\n"
        << Cli::printable(RtfReader::toPlainText(note->body), true);
    out << '\n';
    return 0;
}
