#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace platform {

namespace {

const QString kPrefix = u".quillpost-"_s;
// A temporary file closed for its last rename where open files cannot be renamed (Windows).
const QString kClosedSuffix = u".c"_s;

#ifdef Q_OS_WIN
// FILE_RENAME_INFO with its flags (Windows 10 1607 on), declared here: the SDK declares it only
// for builds that require that Windows.
struct RenameInfoEx
{
    DWORD flags;
    HANDLE rootDirectory;
    DWORD fileNameLength;
    WCHAR fileName[1];
};
constexpr auto kFileRenameInfoEx = FILE_INFO_BY_HANDLE_CLASS(22);
constexpr DWORD kReplaceIfExists = 0x1;
constexpr DWORD kPosixSemantics = 0x2;

// Renames from over to. A reader may hold to open (shared for deletion, as ReadOnlyFile opens
// it): Windows' classic rename refuses to replace such a file, the POSIX-style one (Windows 10
// 1809 on, NTFS) replaces it and the reader keeps the bytes it opened. The classic rename is
// the fallback where the other is not known.
Status replaceFile(const QString& from, const QString& to)
{
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    const HANDLE file = CreateFileW(source.c_str(), DELETE | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        const DWORD nameBytes = DWORD(target.size() * sizeof(wchar_t));
        std::vector<char> buffer(sizeof(RenameInfoEx) + nameBytes);
        auto* info = reinterpret_cast<RenameInfoEx*>(buffer.data());
        info->flags = kReplaceIfExists | kPosixSemantics;
        info->rootDirectory = nullptr;
        info->fileNameLength = nameBytes;
        std::memcpy(info->fileName, target.c_str(), nameBytes);
        const bool renamed =
            SetFileInformationByHandle(file, kFileRenameInfoEx, info, DWORD(buffer.size()));
        CloseHandle(file);
        if (renamed)
            return Status::success();
    }
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return Status::success();
    return Error{qt_error_string(int(GetLastError()))};
}
#endif

} // namespace

PendingFile::PendingFile(std::unique_ptr<QTemporaryFile> file) : m_file(std::move(file)) {}

PendingFile::~PendingFile() = default;

Result<std::unique_ptr<PendingFile>> PendingFile::write(const QString& folder, QByteArrayView bytes,
                                                        bool ownerOnly)
{
    Result<std::unique_ptr<PendingFile>> file = create(folder, ownerOnly);
    if (!file)
        return file;
    if (const Status appended = file.value()->append(bytes); !appended)
        return Error{appended.error()};
    if (const Status finished = file.value()->finish(); !finished)
        return Error{finished.error()};
    return file;
}

Result<std::unique_ptr<PendingFile>> PendingFile::create(const QString& folder, bool ownerOnly)
{
    auto temp = std::make_unique<QTemporaryFile>(folder + u'/' + kPrefix + u"XXXXXX"_s);
    if (!temp->open())
        return Error{temp->errorString()};
    // Qt may create the file without a name until its name is asked for; it needs one now, to
    // be read back by name and seen (and spared) by removeLeftoverFiles().
    if (temp->fileName().isEmpty())
        return Error{temp->errorString()};
#ifdef Q_OS_UNIX
    // Held until the file has its name (or is gone): a live writer's file is not a leftover.
    if (::flock(temp->handle(), LOCK_EX) != 0)
        return Error{QString::fromLocal8Bit(std::strerror(errno))};
#endif
    if (!ownerOnly) {
        temp->setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                             QFile::ReadOther);
    }
    return std::unique_ptr<PendingFile>(new PendingFile(std::move(temp)));
}

QString PendingFile::fileName() const
{
    return m_file->fileName();
}

Status PendingFile::append(QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 n = m_file->write(bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return Error{m_file->errorString()};
        done += qsizetype(n);
    }
    m_size += done;
#ifdef Q_OS_LINUX
    // A large file is handed to the disk as it grows instead of all at the end, so that the
    // disk writes while the rest arrives and finish() waits only for the last piece. Best
    // effort: finish() flushes every byte whatever happens here.
    constexpr qint64 kWriteBehind = qint64(8) << 20;
    if (m_size - m_handedToDisk >= kWriteBehind && m_file->flush()) {
        ::sync_file_range(m_file->handle(), m_handedToDisk, m_size - m_handedToDisk,
                          SYNC_FILE_RANGE_WRITE);
        m_handedToDisk = m_size;
    }
#endif
    return Status::success();
}

Status PendingFile::flush()
{
    if (m_file->flush())
        return Status::success();
    return Error{m_file->errorString()};
}

Status PendingFile::finish()
{
#ifndef Q_OS_UNIX
    // Closed by an earlier finish(), which flushed every byte to the disk already.
    if (!m_file->isOpen())
        return m_file->error() == QFileDevice::NoError ? Status::success()
                                                       : Status(Error{m_file->errorString()});
#endif
    if (!m_file->flush())
        return Error{m_file->errorString()};
#ifdef Q_OS_UNIX
    if (::fsync(m_file->handle()) != 0)
        return Error{QString::fromLocal8Bit(std::strerror(errno))};
#endif
#ifdef Q_OS_WIN
    if (!FlushFileBuffers(HANDLE(_get_osfhandle(m_file->handle()))))
        return Error{qt_error_string(int(GetLastError()))};
#endif
#ifndef Q_OS_UNIX
    // Elsewhere an open file cannot be renamed.
    m_file->close();
#endif
    if (m_file->error() != QFileDevice::NoError)
        return Error{m_file->errorString()};
    return Status::success();
}

Status PendingFile::replace(const QString& path)
{
#ifndef Q_OS_UNIX
    // QTemporaryFile keeps its handle after close(), and Windows renames no open file: a rename
    // to a second temporary name of its own closes it first.
    if (!m_file->rename(m_file->fileName() + kClosedSuffix))
        return Error{m_file->errorString()};
#endif
#ifdef Q_OS_WIN
    if (const Status replaced = replaceFile(m_file->fileName(), path); !replaced)
        return replaced;
#else
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(m_file->fileName().toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), error);
    if (error)
        return Error{QString::fromLocal8Bit(error.message())};
#endif
    m_file->setAutoRemove(false);
    return Status::success();
}

Result<PendingFile::Claim> PendingFile::claim(const QString& path)
{
    if (QFileInfo::exists(path))
        return Claim::Taken;
#ifdef Q_OS_UNIX
    const auto failed = [] { return Error{QString::fromLocal8Bit(std::strerror(errno))}; };
    // link() fails with EEXIST when the name is taken, atomically, even when two processes try
    // at once; a rename would silently replace the other writer's file.
    const QByteArray source = QFile::encodeName(m_file->fileName());
    const QByteArray target = QFile::encodeName(path);
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        m_file->setAutoRemove(false);
        return Claim::Claimed;
    }
    if (errno == EEXIST)
        return Claim::Taken;
    // A file system without hard links: claim the name with an exclusive create, then put the
    // bytes in its place.
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            return Claim::Taken;
        return failed();
    }
    ::close(fd);
    if (::rename(source.constData(), target.constData()) == 0) {
        m_file->setAutoRemove(false);
        return Claim::Claimed;
    }
    const Error result = failed();
    ::unlink(target.constData());
    return result;
#else
    // Elsewhere a rename never replaces an existing file. QTemporaryFile's own rename closes
    // the handle it keeps after close(), which Windows would not rename.
    if (m_file->rename(path)) {
        m_file->setAutoRemove(false);
        return Claim::Claimed;
    }
    if (QFileInfo::exists(path))
        return Claim::Taken;
    return Error{m_file->errorString()};
#endif
}

int removeLeftoverFiles(const QString& folder)
{
    const QDir dir(folder);
    int removed = 0;
    const QStringList names =
        dir.entryList({kPrefix + u"??????"_s, kPrefix + u"??????"_s + kClosedSuffix},
                      QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
#ifdef Q_OS_UNIX
        const QByteArray native = QFile::encodeName(path);
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // A writer that is still alive holds the lock; one that was killed does not.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(native.constData()) == 0)
            ++removed;
        ::close(fd);
#else
        // Elsewhere a file that a writer has open cannot be removed.
        if (QFile::remove(path))
            ++removed;
#endif
    }
    return removed;
}

Status writeFileAtomically(const QString& path, QByteArrayView bytes, bool ownerOnly)
{
    const Result<std::unique_ptr<PendingFile>> pending =
        PendingFile::write(QFileInfo(path).absolutePath(), bytes, ownerOnly);
    if (!pending)
        return Error{pending.error()};
    return pending.value()->replace(path);
}

} // namespace platform
