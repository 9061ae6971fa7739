#include "platform/FileMove.h"

#include "platform/AtomicFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace platform {

namespace {

QString named(const QString& path, const QString& why)
{
    return u"%1: %2"_s.arg(QDir::toNativeSeparators(path), why);
}

#ifdef Q_OS_UNIX
// The copy across file systems: flushed beside the target, named only if the name is free,
// and the original removed only once the copy has its name. Windows' own move does this.
Result<Move> copyAcross(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return Error{named(from, source.errorString())};
    Result<std::unique_ptr<PendingFile>> created =
        PendingFile::create(QFileInfo(to).absolutePath());
    if (!created)
        return Error{named(to, created.error())};
    const std::unique_ptr<PendingFile> copy = std::move(created).value();
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(piece.data(), piece.size());
        if (n < 0)
            return Error{named(from, source.errorString())};
        if (n == 0)
            break;
        if (const Status appended = copy->append(QByteArrayView(piece.constData(), n)); !appended)
            return Error{named(to, appended.error())};
    }
    source.close();
    if (const Status finished = copy->finish(); !finished)
        return Error{named(to, finished.error())};
    const Result<PendingFile::Claim> claimed = copy->claim(to);
    if (!claimed)
        return Error{named(to, claimed.error())};
    if (claimed.value() == PendingFile::Claim::Taken)
        return Move::Taken;
    if (!QFile::remove(from)) {
        const QString why = QFile(from).errorString();
        QFile::remove(to); // never the same file in both places
        return Error{named(from, why)};
    }
    return Move::Moved;
}
#endif

} // namespace

Result<Move> moveFile(const QString& from, const QString& to)
{
    if (!QFileInfo::exists(from))
        return Error{
            named(from, QCoreApplication::translate("platform", "arquivo não encontrado"))};
#ifdef Q_OS_UNIX
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    const auto failed = [&to] {
        return Error{named(to, QString::fromLocal8Bit(std::strerror(errno)))};
    };
#ifdef Q_OS_LINUX
    // One step that refuses an existing target: the file is never in both places.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return Move::Moved;
    if (errno == EEXIST)
        return Move::Taken;
    if (errno == EXDEV)
        return copyAcross(from, to);
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return failed();
#endif
    // A file system without that rename: a second name, taken only when free, then the first
    // name goes.
    if (::link(source.constData(), target.constData()) == 0) {
        if (::unlink(source.constData()) == 0)
            return Move::Moved;
        const Error why = failed();
        ::unlink(target.constData());
        return why;
    }
    if (errno == EEXIST)
        return Move::Taken;
    if (errno == EXDEV)
        return copyAcross(from, to);
    // Without hard links either: the copy claims its name the same careful way.
    return copyAcross(from, to);
#elif defined(Q_OS_WIN)
    // Without MOVEFILE_REPLACE_EXISTING an existing target is refused; across volumes Windows
    // copies, then deletes the original.
    const QString source = QDir::toNativeSeparators(from);
    const QString target = QDir::toNativeSeparators(to);
    if (::MoveFileExW(reinterpret_cast<const wchar_t*>(source.utf16()),
                      reinterpret_cast<const wchar_t*>(target.utf16()),
                      MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
        return Move::Moved;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return Move::Taken;
    return Error{named(to, qt_error_string(int(error)))};
#else
    if (QFileInfo::exists(to))
        return Move::Taken;
    QFile file(from);
    if (file.rename(to))
        return Move::Moved;
    return Error{named(to, file.errorString())};
#endif
}

Status removeFile(const QString& path)
{
#ifdef Q_OS_WIN
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // Such holders keep a file for milliseconds; a second is far beyond that.
    for (int waitedMs = 0;; waitedMs += 10) {
        if (DeleteFileW(name.c_str()))
            return Status::success();
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return Status::success();
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) || waitedMs >= 1000)
            return Error{named(path, qt_error_string(int(error)))};
        QThread::msleep(10);
    }
#else
    QFile file(path);
    if (file.remove() || !QFileInfo::exists(path))
        return Status::success();
    return Error{named(path, file.errorString())};
#endif
}

Status touchFile(const QString& path)
{
#ifdef Q_OS_UNIX
    // Null times mean now; allowed to the file's owner even when it is read-only.
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0) == 0)
        return Status::success();
    return Error{named(path, QString::fromLocal8Bit(std::strerror(errno)))};
#else
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return Error{named(path, file.errorString())};
    if (!file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime))
        return Error{named(path, file.errorString())};
    return Status::success();
#endif
}

} // namespace platform
