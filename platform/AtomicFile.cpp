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

} // namespace

PendingFile::PendingFile(std::unique_ptr<QTemporaryFile> file) : m_file(std::move(file)) {}

PendingFile::~PendingFile() = default;

std::unique_ptr<PendingFile> PendingFile::write(const QString& folder, QByteArrayView bytes,
                                                bool ownerOnly)
{
    return write(folder, QList<QByteArrayView>{bytes}, ownerOnly);
}

std::unique_ptr<PendingFile> PendingFile::write(const QString& folder,
                                                const QList<QByteArrayView>& pieces, bool ownerOnly,
                                                QString* error)
{
    auto temp = std::make_unique<QTemporaryFile>(folder + u'/' + kPrefix + u"XXXXXX"_s);
    const auto failed = [&temp, error](bool fromErrno = false) {
        if (error)
            *error = fromErrno ? QString::fromLocal8Bit(std::strerror(errno)) : temp->errorString();
        return nullptr;
    };
    if (!temp->open())
        return failed();
#ifdef Q_OS_UNIX
    // Held until the file has its name (or is gone): a live writer's file is not a leftover.
    if (::flock(temp->handle(), LOCK_EX) != 0)
        return failed(true);
#endif
    if (!ownerOnly) {
        temp->setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                             QFile::ReadOther);
    }
    for (const QByteArrayView& bytes : pieces) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const qint64 n = temp->write(bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return failed();
            done += qsizetype(n);
        }
    }
    if (!temp->flush())
        return failed();
#ifdef Q_OS_UNIX
    if (::fsync(temp->handle()) != 0)
        return failed(true);
#endif
#ifndef Q_OS_UNIX
    // Elsewhere an open file cannot be renamed.
    temp->close();
#endif
    if (temp->error() != QFileDevice::NoError)
        return failed();
    return std::unique_ptr<PendingFile>(new PendingFile(std::move(temp)));
}

bool PendingFile::replace(const QString& path, QString* reason)
{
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
    const auto failed = [error] {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return Claim::Failed;
    };
    if (QFileInfo::exists(path))
        return Claim::Taken;
#ifdef Q_OS_UNIX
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
    // Elsewhere a rename never replaces an existing file.
    if (QFile::rename(m_file->fileName(), path)) {
        m_file->setAutoRemove(false);
        return Claim::Claimed;
    }
    return QFileInfo::exists(path) ? Claim::Taken : Claim::Failed;
#endif
}

int removeLeftoverFiles(const QString& folder)
{
    const QDir dir(folder);
    int removed = 0;
    const QStringList names =
        dir.entryList({kPrefix + u"??????"_s}, QDir::Files | QDir::Hidden | QDir::System);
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
