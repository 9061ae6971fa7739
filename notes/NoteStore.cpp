#include "notes/NoteStore.h"

#include "notes/CMemoryStream.h"
#include "notes/NoteCodec.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kPathNotes = QStringLiteral("PathNotes");

// Far beyond any real folder; only guards against a loop without end.
constexpr int kMaxNumber = 10'000'000;

} // namespace

NoteStore::NoteStore(const QString& folder)
    : m_folder(folder.isEmpty() ? QString() : platform::withTrailingSeparator(folder))
{
}

QString NoteStore::fileName(int number)
{
    return QStringLiteral("Note%1.note").arg(number, 4, 10, QLatin1Char('0'));
}

QString NoteStore::GetNotesFolder() const
{
    if (!m_folder.isEmpty())
        return m_folder;
    platform::Settings settings;
    const QString stored = settings.string(kPathNotes).value_or(QString());
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        return platform::withTrailingSeparator(stored);

    const QString program = platform::programFolder();
    QString folder = program + QStringLiteral("Notes") + QDir::separator();
    // An existing "Notes" folder is used as it is, so the notes in it stay visible.
    if (!QDir().mkpath(folder))
        folder = program;
    settings.setString(kPathNotes, QDir::toNativeSeparators(folder));
    return folder;
}

QString NoteStore::existingNotesFolder() const
{
    if (!m_folder.isEmpty())
        return m_folder;
    const QString stored = platform::Settings().string(kPathNotes).value_or(QString());
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        return platform::withTrailingSeparator(stored);
    const QString program = platform::programFolderPath();
    const QString folder = program + QStringLiteral("Notes") + QDir::separator();
    return QFileInfo(folder).isDir() ? folder : program;
}

QString NoteStore::GetNewNoteFileName() const
{
    const QString folder = GetNotesFolder();
    for (int n = 1; n < kMaxNumber; ++n) {
        const QString path = folder + fileName(n);
        if (!QFileInfo::exists(path))
            return path;
    }
    return QString();
}

QStringList NoteStore::noteFiles() const
{
    const QString folder = GetNotesFolder();
    QDir dir(folder);
    QStringList names =
        dir.entryList({QStringLiteral("*.note")}, QDir::Files | QDir::Hidden | QDir::System);
    std::sort(names.begin(), names.end());
    for (QString& name : names)
        name.prepend(folder);
    return names;
}

Result<NoteRecord> NoteStore::LoadNote(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error{
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString())};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Error{
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString())};
    Result<NoteRecord> note = NoteCodec::decode(bytes);
    if (!note)
        return Error{QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), note.error())};
    return note;
}

Result<QString> NoteStore::SaveNote(const NoteRecord& note, const QString& path) const
{
    // Written piece by piece: a large attachment is not copied into a second buffer first.
    const NoteCodec::EncodedNote encoded(note);
    // The message names the file being written and says why it failed.
    QString reason;
    const auto failed = [&reason](const QString& target) {
        return Error{CMemoryStream::fileErrorText(target) + reason};
    };
    if (!path.isEmpty()) {
        std::unique_ptr<platform::PendingFile> pending = platform::PendingFile::write(
            QFileInfo(path).absolutePath(), encoded.pieces(), false, &reason);
        if (!pending || !pending->replace(path, &reason))
            return failed(path);
        return path;
    }

    // A new note: the bytes are written first, then take the first free number. The rename
    // refuses an existing target, so a name taken meanwhile by another writer is skipped and
    // no note file is ever overwritten.
    const QString folder = GetNotesFolder();
    std::unique_ptr<platform::PendingFile> pending =
        platform::PendingFile::write(folder, encoded.pieces(), false, &reason);
    if (!pending) {
        // The name the note would have taken.
        const QString next = GetNewNoteFileName();
        return failed(next.isEmpty() ? folder + fileName(1) : next);
    }
    for (int n = 1; n < kMaxNumber; ++n) {
        const QString target = folder + fileName(n);
        switch (pending->claim(target)) {
        case platform::PendingFile::Claim::Claimed:
            return target;
        case platform::PendingFile::Claim::Taken:
            continue;
        case platform::PendingFile::Claim::Failed:
            return failed(target);
        }
    }
    return Error{CMemoryStream::fileErrorText(folder + fileName(kMaxNumber))};
}

int NoteStore::removeLeftovers() const
{
    return platform::removeLeftoverFiles(GetNotesFolder());
}

Status NoteStore::DeleteNote(const QString& path) const
{
    if (path.isEmpty() || !QFileInfo::exists(path) || QFile::remove(path))
        return Status::success();
    return Error{
        QStringLiteral("Erro apagando arquivo de note %1").arg(QDir::toNativeSeparators(path))};
}
