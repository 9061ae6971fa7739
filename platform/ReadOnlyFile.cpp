/*
 * Opens a regular file through a system handle and reads from it at explicit offsets, with one
 * implementation for Windows and one for POSIX. open() records the size at opening and hands out a
 * shared_ptr to a const object, whose destructor closes the handle. readAt() loops until exactly n
 * bytes have been read and treats an early end of file as an error. Every error message starts
 * with the file's path in native separators.
 */
#include "platform/ReadOnlyFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(ReadOnlyFile)
};

} // namespace

namespace platform {

namespace {

// Example: on Windows, path "C:/a/b.txt" with reason R gives "C:\a\b.txt: R".
Error failure(const QString& path, const QString& reason)
{
    return Error{u"%1: %2"_s.arg(QDir::toNativeSeparators(path), reason)};
}

#ifndef Q_OS_WIN
QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
#endif

} // namespace

ReadOnlyFile::ReadOnlyFile(QString path, qintptr handle, qint64 size)
    : m_path(std::move(path)), m_handle(handle), m_size(size)
{
}

#ifdef Q_OS_WIN

Result<std::shared_ptr<const ReadOnlyFile>> ReadOnlyFile::open(const QString& path)
{
    // Sharing deletion lets the program replace or remove the file while it is held.
    const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return failure(path, Text::tr("não foi possível abrir o arquivo"));
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) {
        CloseHandle(h);
        return failure(path, Text::tr("não foi possível ler o tamanho do arquivo"));
    }
    return std::shared_ptr<const ReadOnlyFile>(
        new ReadOnlyFile(path, reinterpret_cast<qintptr>(h), size.QuadPart));
}

ReadOnlyFile::~ReadOnlyFile()
{
    CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

Status ReadOnlyFile::readAt(qint64 offset, char* into, qint64 n) const
{
    while (n > 0) {
        OVERLAPPED at{};
        at.Offset = DWORD(offset & 0xFFFFFFFF);
        at.OffsetHigh = DWORD(offset >> 32);
        DWORD got = 0;
        // Asks for at most 1 GiB per call, because ReadFile takes a DWORD count; a 3 GiB read
        // takes three calls.
        const DWORD want = DWORD(std::min<qint64>(n, 1 << 30));
        // got == 0 means end of file. Without this check, reading past the end would loop forever.
        if (!ReadFile(reinterpret_cast<HANDLE>(m_handle), into, want, &got, &at) || got == 0)
            return failure(m_path,
                           Text::tr("o arquivo terminou antes do esperado ou não pôde ser lido"));
        into += got;
        offset += got;
        n -= got;
    }
    return Status::success();
}

#else

Result<std::shared_ptr<const ReadOnlyFile>> ReadOnlyFile::open(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // Retried while a signal interrupts the call. O_CLOEXEC keeps the descriptor out of any
    // program started later.
    int fd;
    do
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return failure(path, systemReason());
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // The reason is taken before close(), which may change errno.
        const QString reason = systemReason();
        ::close(fd);
        return failure(path, reason);
    }
    // Only regular files are accepted, so the size from fstat is the file's length. A folder gets
    // its own message.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return failure(path, S_ISDIR(st.st_mode) ? Text::tr("é uma pasta")
                                                 : Text::tr("não é um arquivo comum"));
    }
    // The descriptor is kept in the qintptr handle and cast back to int wherever it is used.
    return std::shared_ptr<const ReadOnlyFile>(new ReadOnlyFile(path, fd, st.st_size));
}

ReadOnlyFile::~ReadOnlyFile()
{
    ::close(int(m_handle));
}

Status ReadOnlyFile::readAt(qint64 offset, char* into, qint64 n) const
{
    while (n > 0) {
        // pread leaves the file position untouched, so threads sharing the object do not disturb
        // each other's reads.
        const ssize_t got = ::pread(int(m_handle), into, size_t(n), off_t(offset));
        // Interrupted by a signal before anything was read: the same read is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failure(m_path, systemReason());
        if (got == 0)
            return failure(m_path, Text::tr("o arquivo terminou antes do esperado"));
        into += got;
        offset += got;
        n -= got;
    }
    return Status::success();
}

#endif

} // namespace platform
