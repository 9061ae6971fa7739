/*
 * Implements the trash folder. moveIn() touches a note file and moves it here without overwriting
 * anything; restore() and bringBack() hand a file back through NoteStore::adoptFile();
 * removeExpired() deletes files whose modification time is older than kKeepDays. The folder is the
 * one given to the constructor, the PathLixeira setting when it names an existing folder, or
 * Lixeira under the program folder; folder() creates and records it, while existingFolder() only
 * works it out. entries() lists the files by modification time and is shared by summaries() and
 * removeExpired(). The store is told through fileLeft() when a note's file leaves its folder.
 */
#include "notes/NoteTrash.h"

#include "notes/RtfReader.h"
#include "platform/AtomicFile.h"
#include "platform/FileMove.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kPathLixeira = u"PathLixeira"_s;
const QString kFolderName = u"Lixeira"_s;
const QString kSuffix = u".note"_s;
// Far more clashes than any trash holds; the bound only keeps a broken folder from spinning.
constexpr int kMaxClashes = 100000;

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// "Note0003 (2).note" was "Note0003.note" before a clash in the trash renamed it.
QString nameBeforeClash(const QString& name)
{
    // The stem is greedy, so "A (1) (2).note" loses only the last " (2)"; a name that does not
    // match comes back unchanged.
    static const QRegularExpression clash(uR"(^(.+) \((\d+)\)\.note$)"_s);
    const QRegularExpressionMatch m = clash.match(name);
    return m.hasMatch() ? m.captured(1) + kSuffix : name;
}

// Example: ("Note0003.note", 2) gives "Note0003 (2).note"; a name without the suffix keeps its
// whole text as the stem and still gets ".note".
QString clashName(const QString& name, int n)
{
    const QString stem = name.endsWith(kSuffix) ? name.chopped(kSuffix.size()) : name;
    return u"%1 (%2)%3"_s.arg(stem, QString::number(n), kSuffix);
}

} // namespace

// The separator is added once here so paths are built by plain concatenation; an empty folder
// means it is resolved from the settings on each call.
NoteTrash::NoteTrash(const NoteStore& store, const QString& folder)
    : m_store(store),
      m_folder(folder.isEmpty() ? QString() : platform::withTrailingSeparator(folder))
{
}

Result<QString> NoteTrash::folder() const
{
    // mkpath also succeeds when the folder already exists, so a given folder is checked on every
    // call.
    const auto made = [](const QString& folder) -> Result<QString> {
        if (!QDir().mkpath(folder))
            return Error{tr("Não foi possível criar a pasta %1").arg(native(folder))};
        return folder;
    };
    if (!m_folder.isEmpty())
        return made(m_folder);
    platform::Settings settings;
    const QString stored = settings.string(kPathLixeira).value_or(QString());
    // A stored folder is used only when it already exists and is never created here; otherwise the
    // default under programFolder() is made, and it is recorded only after mkpath succeeds.
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        return platform::withTrailingSeparator(stored);
    const QString folder = platform::programFolder() + kFolderName + QDir::separator();
    Result<QString> created = made(folder);
    if (created)
        settings.setString(kPathLixeira, native(folder));
    return created;
}

QString NoteTrash::existingFolder() const
{
    if (!m_folder.isEmpty())
        return m_folder;
    const QString stored = platform::Settings().string(kPathLixeira).value_or(QString());
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        return platform::withTrailingSeparator(stored);
    // The default path is returned even when that folder does not exist; callers check it
    // themselves.
    return platform::programFolderPath() + kFolderName + QDir::separator();
}

Result<QString> NoteTrash::moveIn(const QString& notePath) const
{
    // Each error is wrapped to say that the note stayed where it was; every return before a
    // successful move leaves the file in place.
    const auto failed = [&notePath](const QString& why) {
        return Error{tr("A nota %1 não pôde ir para a lixeira e ficou onde estava: %2")
                         .arg(native(notePath), why)};
    };
    const Result<QString> trash = folder();
    if (!trash)
        return failed(trash.error());
    const QFileInfo note(notePath);
    if (!note.exists())
        return failed(tr("arquivo não encontrado"));
    if (!note.isFile())
        return failed(tr("não é um arquivo"));
    // Its time here starts now; set before the move, so that the file never lies here with
    // the age it had among the notes (and is never taken for one discarded long ago).
    if (const Status touched = platform::touchFile(notePath); !touched)
        return failed(touched.error());
    const QString name = QFileInfo(notePath).fileName();
    // Tries the plain name first, then "NAME (2).note" and up. Any result other than Moved sends
    // the loop on to the next name; only an error ends it. Example: with "Note0001.note" and
    // "Note0001 (2).note" here, the file lands as "Note0001 (3).note".
    for (int n = 1; n <= kMaxClashes; ++n) {
        const QString target = trash.value() + (n == 1 ? name : clashName(name, n));
        const Result<platform::Move> moved = platform::moveFile(notePath, target);
        if (!moved)
            return failed(moved.error());
        if (moved.value() == platform::Move::Moved) {
            // Only after the move succeeds does the store free the note's number.
            m_store.fileLeft(notePath);
            return target;
        }
    }
    return failed(tr("a lixeira tem nomes demais iguais a %1").arg(name));
}

Result<QString> NoteTrash::pathOf(const QString& name) const
{
    const QString folder = existingFolder();
    // These checks keep the name a plain file name inside this folder: no separators, no dot
    // entries, and the ".note" ending. The folder is not created.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == "."_L1 ||
        name == ".."_L1 || !name.endsWith(kSuffix))
        return Error{tr("%1 não é o nome de uma nota da lixeira").arg(name)};
    const QString path = folder + name;
    if (!QFileInfo(path).isFile())
        return Error{tr("%1 não está na lixeira (%2)").arg(name, native(folder))};
    return path;
}

Result<QString> NoteTrash::restore(const QString& name) const
{
    const Result<QString> path = pathOf(name);
    if (!path)
        return path;
    // The name the file had before a clash in the trash is asked for, so a note renamed here goes
    // back under its former name when that name is free.
    return m_store.adoptFile(path.value(), nameBeforeClash(name));
}

QList<NoteTrash::Entry> NoteTrash::entries() const
{
    const QDir dir(existingFolder());
    QList<Entry> found;
    const QFileInfoList files =
        dir.entryInfoList({u"*"_s + kSuffix}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& file : files)
        found.append({file.fileName(), file.filePath(), file.lastModified().toUTC()});
    // Newest first; equal times are ordered by name, so the order does not depend on the directory
    // listing.
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        return a.discarded != b.discarded ? a.discarded > b.discarded : a.name < b.name;
    });
    return found;
}

QList<NoteTrash::Summary> NoteTrash::summaries() const
{
    QList<Summary> found;
    for (const Entry& entry : entries()) {
        Summary summary;
        summary.entry = entry;
        const Result<NoteRecord> note = m_store.LoadNote(entry.path);
        // A file that cannot be read is still listed, with error set and the other fields left at
        // their defaults.
        if (!note) {
            summary.error = note.error();
            found.append(summary);
            continue;
        }
        summary.title = note->titleText();
        // The body's RTF is turned into plain text and trimmed; its first line is the text up to
        // the first newline.
        const QString text = RtfReader::toPlainText(note->body).trimmed();
        summary.firstLine = text.section(u'\n', 0, 0).trimmed();
        summary.noteTime = note->noteTime;
        summary.sender = note->senderAddress;
        summary.attachments = note->attachments.size();
        summary.bodyBytes = note->body.size();
        found.append(summary);
    }
    return found;
}

Result<NoteTrash::Restored> NoteTrash::bringBack(const QString& name) const
{
    const Result<QString> path = restore(name);
    if (!path)
        return Error{path.error()};
    // A read failure does not undo the restore; the file has already been moved back.
    Result<NoteRecord> note = m_store.LoadNote(path.value());
    if (!note)
        return Error{note.error()};
    return Restored{path.value(), std::move(note).value()};
}

int NoteTrash::removeExpired(const QDateTime& now) const
{
    const QString folder = existingFolder();
    // A trash that was never made gives 0, and nothing is created.
    if (!QFileInfo(folder).isDir())
        return 0;
    platform::removeLeftoverFiles(folder);
    // Example: a file discarded 31 days before now is older than the limit and goes; one discarded
    // 29 days before stays.
    const QDateTime limit = now.addDays(-kKeepDays);
    int removed = 0;
    for (const Entry& entry : entries()) {
        // Only removals that succeed are counted.
        if (entry.discarded < limit && QFile::remove(entry.path))
            ++removed;
    }
    return removed;
}
