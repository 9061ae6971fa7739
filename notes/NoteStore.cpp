/*
 * Finds the notes folder, loads and saves note files, and picks their numbered names through one
 * NoteNumbers that all copies of a store share. A folder given to the constructor is used as is;
 * otherwise the "PathNotes" setting or a "Notes" folder beside the program is used. Loading feeds
 * a NoteStreamDecoder piece by piece and skips attachment bytes, then builds the attachments from
 * the spans the decoder found. Saving writes a pending file in the target folder, then either
 * replaces a given path or renames the file to the lowest free number. Deleting and adopting files
 * keep the number picture in step.
 */
#include "notes/NoteStore.h"

#include "notes/CMemoryStream.h"
#include "notes/NoteCodec.h"
#include "notes/NoteNumbers.h"
#include "notes/NoteStreamDecoder.h"
#include "platform/AtomicFile.h"
#include "platform/FileMove.h"
#include "platform/Paths.h"
#include "platform/ReadOnlyFile.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Gives tr() in this file the translation context "NoteStore".
struct Text
{
    Q_DECLARE_TR_FUNCTIONS(NoteStore)
};

} // namespace

namespace {

const QString kPathNotes = QStringLiteral("PathNotes");

constexpr int kMaxNumber = NoteNumbers::kMaxNumber;

} // namespace

// An empty folder means the folder is looked up on each call. The NoteNumbers is shared by every
// copy of this store.
NoteStore::NoteStore(const QString& folder)
    : m_folder(folder.isEmpty() ? QString() : platform::withTrailingSeparator(folder)),
      m_numbers(std::make_shared<NoteNumbers>())
{
}

QString NoteStore::fileName(int number)
{
    // At least four digits, zero-padded: 7 gives "Note0007.note", 12345 gives "Note12345.note".
    return QStringLiteral("Note%1.note").arg(number, 4, 10, QLatin1Char('0'));
}

QString NoteStore::GetNotesFolder() const
{
    if (!m_folder.isEmpty())
        return m_folder;
    platform::Settings settings;
    const QString stored = settings.string(kPathNotes).value_or(QString());
    // The stored path is used only while it is an existing directory.
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        return platform::withTrailingSeparator(stored);

    const QString program = platform::programFolder();
    // If creating "Notes" fails, the program folder itself holds the notes. The choice is written
    // to the settings so the next call takes the stored path.
    QString folder = program + QStringLiteral("Notes") + QDir::separator();
    // An existing "Notes" folder is used as it is, so the notes in it stay visible.
    if (!QDir().mkpath(folder))
        folder = program;
    settings.setString(kPathNotes, QDir::toNativeSeparators(folder));
    return folder;
}

// Like GetNotesFolder() but creates nothing and writes no setting; without the folder it falls
// back to the program folder path.
QString NoteStore::existingNotesFolder() const
{
    if (!m_folder.isEmpty())
        return m_folder;
    const QString folder = notesFolderPath();
    return QFileInfo(folder).isDir() ? folder : platform::programFolderPath();
}

QString NoteStore::notesFolderPath() const
{
    if (!m_folder.isEmpty())
        return m_folder;
    const QString stored = platform::Settings().string(kPathNotes).value_or(QString());
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        return platform::withTrailingSeparator(stored);
    // Only the path: unlike GetNotesFolder() this neither creates the folder nor stores it.
    return platform::programFolderPath() + QStringLiteral("Notes") + QDir::separator();
}

QString NoteStore::GetNewNoteFileName() const
{
    const QString folder = GetNotesFolder();
    for (;;) {
        // Each number whose file already exists is marked taken, so the next pass asks for a
        // higher one. It gives an empty string once no number below kMaxNumber is left.
        const int n = m_numbers->lowestFree(folder);
        if (n >= kMaxNumber)
            return QString();
        const QString path = folder + fileName(n);
        if (!QFileInfo::exists(path))
            return path;
        m_numbers->taken(folder, n); // another writer's file
    }
}

QStringList NoteStore::noteFiles() const
{
    const QString folder = GetNotesFolder();
    QDir dir(folder);
    // Every "*.note" file, numbered or not, sorted by name and returned with the folder prepended.
    QStringList names =
        dir.entryList({QStringLiteral("*.note")}, QDir::Files | QDir::Hidden | QDir::System);
    std::sort(names.begin(), names.end());
    for (QString& name : names)
        name.prepend(folder);
    return names;
}

Result<NoteRecord> NoteStore::LoadNote(const QString& path) const
{
    Result<std::shared_ptr<const platform::ReadOnlyFile>> opened =
        platform::ReadOnlyFile::open(path);
    if (!opened)
        return Error{opened.error()};
    const std::shared_ptr<const platform::ReadOnlyFile> file = std::move(opened).value();
    const auto failed = [&path](const QString& why) {
        return Error{QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), why)};
    };

    // Read a step at a time; attachment bytes are passed over, not read.
    constexpr qint64 kPiece = 1 << 20;
    NoteStreamDecoder decoder(file->size());
    QByteArray piece;
    while (!decoder.isDone() && !decoder.hasFailed()) {
        // A Data step is attachment content; it is skipped by position and never read.
        if (decoder.step() == NoteStreamDecoder::Step::Data) {
            decoder.skip(decoder.wanted());
            continue;
        }
        // Reads what the decoder asks for, capped at 1 MiB and at what is left of the file.
        const qint64 n = std::min({decoder.wanted(), kPiece, file->size() - decoder.position()});
        piece.resize(qsizetype(n));
        if (const Status read = file->readAt(decoder.position(), piece.data(), n); !read)
            return Error{read.error()};
        decoder.feed(piece);
    }
    // The decoder's error is given with the file's native path in front.
    if (decoder.hasFailed())
        return failed(decoder.error());

    Result<QList<CMemoryStream>> attachments = attachmentsIn(file, decoder.attachments());
    if (!attachments)
        return Error{attachments.error()};
    NoteRecord note = decoder.record();
    note.attachments = std::move(attachments).value();
    return note;
}

Result<QList<CMemoryStream>>
NoteStore::attachmentsIn(const std::shared_ptr<const platform::ReadOnlyFile>& file,
                         const QList<NoteStreamDecoder::Span>& spans)
{
    QList<CMemoryStream> attachments;
    attachments.reserve(spans.size());
    for (const NoteStreamDecoder::Span& span : spans) {
        CMemoryStream attachment =
            CMemoryStream::fromFile(file, span.offset, span.length, span.name);
        // Attachments below kAttachmentInMemory are loaded now; larger ones are not loaded here.
        if (span.length < kAttachmentInMemory) {
            if (const Status loaded = attachment.load(); !loaded)
                return Error{loaded.error()};
        }
        attachments.append(std::move(attachment));
    }
    return attachments;
}

Result<QString> NoteStore::SaveNote(const NoteRecord& note, const QString& path) const
{
    // Written piece by piece: an attachment is read from wherever it lies a piece at a time,
    // never copied whole into a second buffer.
    NoteCodec::EncodedNote encoded(note);
    // The message names the file being written and says why it failed.
    QString reason;
    const auto failed = [&reason](const QString& target) {
        return Error{CMemoryStream::fileErrorText(target) + reason};
    };
    const QString folder = path.isEmpty() ? GetNotesFolder() : QFileInfo(path).absolutePath();
    // Returns null with `reason` set at whichever step failed, so the caller only adds the file
    // name to the message.
    const auto write = [&]() -> std::unique_ptr<platform::PendingFile> {
        Result<std::unique_ptr<platform::PendingFile>> created =
            platform::PendingFile::create(folder);
        if (!created) {
            reason = created.error();
            return nullptr;
        }
        std::unique_ptr<platform::PendingFile> pending = std::move(created).value();
        constexpr qint64 kPiece = 1 << 20;
        QByteArray piece(qsizetype(std::min(kPiece, encoded.size())), Qt::Uninitialized);
        for (;;) {
            const Result<qint64> n = encoded.read(piece.data(), piece.size());
            if (!n) {
                reason = n.error();
                return nullptr;
            }
            // A read of 0 bytes means the encoding is fully written.
            if (n.value() == 0)
                break;
            if (const Status appended =
                    pending->append(QByteArrayView(piece.constData(), n.value()));
                !appended) {
                reason = appended.error();
                return nullptr;
            }
        }
        if (const Status finished = pending->finish(); !finished) {
            reason = finished.error();
            return nullptr;
        }
        return pending;
    };
    std::unique_ptr<platform::PendingFile> pending = write();
    // With a path, the finished file replaces it; without one, a numbered name is claimed.
    if (!path.isEmpty()) {
        if (!pending)
            return failed(path);
        if (const Status replaced = pending->replace(path); !replaced) {
            reason = replaced.error();
            return failed(path);
        }
        return path;
    }
    // The message names the file the note would have taken.
    if (!pending)
        return failed(nameToTake(folder));
    return claimNumberedName(*pending, folder);
}

// Finishes a pending file filled elsewhere, then claims a numbered name for it as SaveNote() does.
Result<QString> NoteStore::claimNote(platform::PendingFile& file) const
{
    const QString folder = GetNotesFolder();
    if (const Status finished = file.finish(); !finished)
        return Error{CMemoryStream::fileErrorText(nameToTake(folder)) + finished.error()};
    return claimNumberedName(file, folder);
}

QString NoteStore::nameToTake(const QString& folder) const
{
    const QString next = GetNewNoteFileName();
    // With no number free, the first note name stands in for the message only.
    return next.isEmpty() ? folder + fileName(1) : next;
}

Result<QString> NoteStore::claimNumberedName(platform::PendingFile& file,
                                             const QString& folder) const
{
    // The bytes are written first, then take the first free number. The rename refuses an
    // existing target, so a name taken meanwhile by another writer is skipped and no note file
    // is ever overwritten.
    for (int n = m_numbers->lowestFree(folder); n < kMaxNumber; n = m_numbers->lowestFree(folder)) {
        // lowestFree() is asked again on each pass, after the previous number was marked taken.
        const QString target = folder + fileName(n);
        const Result<platform::PendingFile::Claim> claimed = file.claim(target);
        if (!claimed)
            return Error{CMemoryStream::fileErrorText(target) + claimed.error()};
        // Marked taken even when the rename found the name in use, so the next lowestFree() moves
        // past it.
        m_numbers->taken(folder, n);
        if (claimed.value() == platform::PendingFile::Claim::Claimed)
            return target;
    }
    // Every number up to kMaxNumber is in use.
    return Error{CMemoryStream::fileErrorText(folder + fileName(kMaxNumber))};
}

int NoteStore::removeLeftovers() const
{
    return platform::removeLeftoverFiles(GetNotesFolder());
}

Status NoteStore::DeleteNote(const QString& path) const
{
    // An empty path or a file already gone counts as deleted.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return Status::success();
    if (QFile::remove(path)) {
        // Frees the file's number, so a later note can take it again.
        fileLeft(path);
        return Status::success();
    }
    return Error{Text::tr("Erro apagando arquivo de note %1").arg(QDir::toNativeSeparators(path))};
}

void NoteStore::fileLeft(const QString& path) const
{
    const QFileInfo gone(path);
    // Only names NoteNumbers recognises free a number; other .note files do not.
    if (const int n = NoteNumbers::numberOf(gone.fileName()))
        m_numbers->freed(platform::withTrailingSeparator(gone.absolutePath()), n);
}

Result<QString> NoteStore::adoptFile(const QString& source, const QString& wantedName) const
{
    const QString folder = GetNotesFolder();
    const auto failed = [&source](const QString& why) {
        return Error{QCoreApplication::translate("NoteStore", "%1 não voltou para as notas: %2")
                         .arg(QDir::toNativeSeparators(source), why)};
    };
    // The wanted name must end in ".note", be more than just ".note", and contain no separator, so
    // it stays inside the notes folder.
    if (wantedName.endsWith(QStringLiteral(".note")) && wantedName.size() > 5 &&
        !wantedName.contains(u'/') && !wantedName.contains(u'\\')) {
        const Result<platform::Move> moved = platform::moveFile(source, folder + wantedName);
        if (!moved)
            return failed(moved.error());
        if (moved.value() == platform::Move::Moved) {
            // A numbered wanted name is marked taken; other names are moved without changing the
            // number picture.
            if (const int n = NoteNumbers::numberOf(wantedName))
                m_numbers->taken(folder, n);
            return folder + wantedName;
        }
    }
    // Taken (or no note's name): the first free number, skipping names others took meanwhile.
    for (int n = m_numbers->lowestFree(folder); n < kMaxNumber; n = m_numbers->lowestFree(folder)) {
        // Same claim loop as claimNumberedName(), but moving the source file instead of renaming a
        // pending one.
        const QString target = folder + fileName(n);
        const Result<platform::Move> moved = platform::moveFile(source, target);
        if (!moved)
            return failed(moved.error());
        m_numbers->taken(folder, n);
        if (moved.value() == platform::Move::Moved)
            return target;
    }
    // Reached only when every number is in use.
    return failed(CMemoryStream::fileErrorText(folder + fileName(kMaxNumber)).trimmed());
}
