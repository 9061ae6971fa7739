#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace platform {

namespace {

const QString kPrefix = u".quillpost-"_s;
// A temporary file closed for its last rename where open files cannot be renamed (Windows).
const QString kClosedSuffix = u".c"_s;

} // namespace

PendingFile::PendingFile(std::unique_ptr<QTemporaryFile> file) : m_file(std::move(file)) {}

PendingFile::~PendingFile() = default;

std::unique_ptr<PendingFile> PendingFile::write(const QString& folder, QByteArrayView bytes,
                                                bool ownerOnly)
{
    std::unique_ptr<PendingFile> file = create(folder, ownerOnly);
    if (!file || !file->append(bytes) || !file->finish())
        return nullptr;
    return file;
}

std::unique_ptr<PendingFile> PendingFile::create(const QString& folder, bool ownerOnly,
                                                 QString* error)
{
    auto temp = std::make_unique<QTemporaryFile>(folder + u'/' + kPrefix + u"XXXXXX"_s);
    if (!temp->open()) {
        if (error)
            *error = temp->errorString();
        return nullptr;
    }
    // Qt may create the file without a name until its name is asked for; it needs one now, to
    // be read back by name and seen (and spared) by removeLeftoverFiles().
    if (temp->fileName().isEmpty()) {
        if (error)
            *error = temp->errorString();
        return nullptr;
    }
#ifdef Q_OS_UNIX
    // Held until the file has its name (or is gone): a live writer's file is not a leftover.
    if (::flock(temp->handle(), LOCK_EX) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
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

bool PendingFile::append(QByteArrayView bytes, QString* error)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 n = m_file->write(bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            if (error)
                *error = m_file->errorString();
            return false;
        }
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
    return true;
}

bool PendingFile::flush(QString* error)
{
    if (m_file->flush())
        return true;
    if (error)
        *error = m_file->errorString();
    return false;
}

bool PendingFile::finish(QString* error)
{
    const auto failed = [this, error](bool fromErrno = false) {
        if (error)
            *error =
                fromErrno ? QString::fromLocal8Bit(std::strerror(errno)) : m_file->errorString();
        return false;
    };
    if (!m_file->flush())
        return failed();
#ifdef Q_OS_UNIX
    if (::fsync(m_file->handle()) != 0)
        return failed(true);
#endif
#ifndef Q_OS_UNIX
    // Elsewhere an open file cannot be renamed.
    m_file->close();
#endif
    if (m_file->error() != QFileDevice::NoError)
        return failed();
    return true;
}

bool PendingFile::replace(const QString& path, QString* reason)
{
#ifndef Q_OS_UNIX
    // QTemporaryFile keeps its handle after close(), and Windows renames no open file: a rename
    // to a second temporary name of its own closes it first.
    if (!m_file->rename(m_file->fileName() + kClosedSuffix)) {
        if (reason)
            *reason = m_file->errorString();
        return false;
    }
#endif
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(m_file->fileName().toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), error);
    if (error) {
        if (reason)
            *reason = QString::fromLocal8Bit(error.message());
        return false;
    }
    m_file->setAutoRemove(false);
    return true;
}

PendingFile::Claim PendingFile::claim(const QString& path, QString* error)
{
    if (QFileInfo::exists(path))
        return Claim::Taken;
#ifdef Q_OS_UNIX
    const auto failed = [error] {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return Claim::Failed;
    };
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
    if (fd < 0)
        return errno == EEXIST ? Claim::Taken : failed();
    ::close(fd);
    if (::rename(source.constData(), target.constData()) == 0) {
        m_file->setAutoRemove(false);
        return Claim::Claimed;
    }
    const Claim result = failed();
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
    if (error)
        *error = m_file->errorString();
    return Claim::Failed;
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

bool writeFileAtomically(const QString& path, QByteArrayView bytes, bool ownerOnly)
{
    std::unique_ptr<PendingFile> pending =
        PendingFile::write(QFileInfo(path).absolutePath(), bytes, ownerOnly);
    return pending && pending->replace(path);
}

} // namespace platform
