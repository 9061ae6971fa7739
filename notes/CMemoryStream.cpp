/*
 * Implements a named byte stream whose bytes sit either in a QByteArray or in a range of a
 * read-only file that is read only when needed. readAt, Read and WriteToFile read a file range
 * directly. bytes(), GetData(), SetLength() and Write() first call loadOrEmpty(), which copies the
 * range into m_buffer and drops the file, so every later call works on memory. Read, Write and
 * Seek share m_position. A failed load leaves an empty stream and a logged warning instead of an
 * error.
 */
#include "notes/CMemoryStream.h"

#include "platform/AtomicFile.h"
#include "platform/Logging.h"
#include "platform/ReadOnlyFile.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <QDir>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(CMemoryStream)
};

} // namespace

// A grow increment of 0 would divide by zero in reserveFor, so it falls back to 1024.
CMemoryStream::CMemoryStream(quint32 growBy) : m_growBy(growBy ? growBy : 1024) {}

CMemoryStream::CMemoryStream(quint32 length, quint32 growBy) : CMemoryStream(growBy)
{
    SetLength(length);
}

CMemoryStream CMemoryStream::fromBytes(const QByteArray& bytes, const QString& name)
{
    CMemoryStream stream;
    stream.m_buffer = bytes;
    stream.m_name = name;
    return stream;
}

CMemoryStream CMemoryStream::fromFile(std::shared_ptr<const platform::ReadOnlyFile> file,
                                      qint64 offset, quint32 length, const QString& name)
{
    CMemoryStream stream;
    stream.m_file = std::move(file);
    stream.m_fileOffset = offset;
    stream.m_fileLength = length;
    stream.m_name = name;
    return stream;
}

Status CMemoryStream::readAt(quint32 pos, char* into, quint32 n) const
{
    // The check is done in 64 bits so that a pos near the top of the range plus n cannot wrap past
    // it. It comes before the n == 0 test, so an empty read past the end is still an error.
    if (quint64(pos) + n > GetLength())
        return Error{Text::tr("leitura além do fim do anexo %1").arg(m_name)};
    if (n == 0)
        return Status::success();
    if (m_file)
        return m_file->readAt(m_fileOffset + pos, into, n);
    std::memcpy(into, m_buffer.constData() + pos, n);
    return Status::success();
}

Status CMemoryStream::load()
{
    if (!m_file)
        return Status::success();
    // The whole range is read into a new array first, so a failed read leaves the stream on disk
    // and unchanged.
    QByteArray bytes(qsizetype(m_fileLength), Qt::Uninitialized);
    if (const Status read = m_file->readAt(m_fileOffset, bytes.data(), m_fileLength); !read)
        return read;
    m_buffer = std::move(bytes);
    m_file.reset();
    return Status::success();
}

void CMemoryStream::loadOrEmpty() const
{
    // Callers that need the bytes in memory have no way to hear of a failure; the stream then
    // holds what it could not read as nothing, and says so in the log.
    if (const Status read = const_cast<CMemoryStream*>(this)->load(); !read) {
        qCWarning(lcNotes).noquote() << read.error();
        m_buffer.clear();
        m_file.reset();
    }
}

const QByteArray& CMemoryStream::bytes() const
{
    if (m_file)
        loadOrEmpty();
    return m_buffer;
}

char* CMemoryStream::GetData()
{
    if (m_file)
        loadOrEmpty();
    return m_buffer.data();
}

void CMemoryStream::reserveFor(qint64 length)
{
    // Example with growBy 1024 and capacity 4096, asking for 5000: steps is 5, rounded is 5120,
    // geometric is 6144, capped at 10240, so 6144 is reserved. From capacity 0, asking for 10
    // reserves 1024.
    if (length <= m_buffer.capacity())
        return;
    // Whole steps of the grow increment, but never less than half again the current capacity,
    // so that many small writes stay linear.
    const qint64 steps = (length + m_growBy - 1) / m_growBy;
    const qint64 rounded = steps * m_growBy;
    const qint64 geometric = m_buffer.capacity() + m_buffer.capacity() / 2;
    m_buffer.reserve(qsizetype(std::max(rounded, std::min<qint64>(geometric, rounded * 2))));
}

void CMemoryStream::SetLength(quint32 length)
{
    if (m_file)
        loadOrEmpty();
    reserveFor(length);
    m_buffer.resize(length);
    // Shortening the stream below the position pulls the position back to the new end, so Read and
    // Write start inside the bytes.
    m_position = std::min(m_position, length);
}

quint32 CMemoryStream::Read(void* destination, quint32 count)
{
    const quint32 available = GetLength() - m_position;
    quint32 n = std::min(count, available);
    // A failed file read counts as reading nothing, so the position does not move.
    if (n > 0 && !readAt(m_position, static_cast<char*>(destination), n))
        n = 0;
    m_position += n;
    return n;
}

void CMemoryStream::Write(const void* source, quint32 count)
{
    if (count == 0)
        return;
    if (m_file)
        loadOrEmpty();
    const quint64 end = quint64(m_position) + count;
    Q_ASSERT(end <= std::numeric_limits<quint32>::max());
    // Writing past the end grows the buffer to end; a write inside the current length overwrites
    // in place without resizing.
    if (end > GetLength()) {
        reserveFor(qint64(end));
        m_buffer.resize(qsizetype(end));
    }
    std::memcpy(m_buffer.data() + m_position, source, count);
    m_position = quint32(end);
}

quint32 CMemoryStream::Seek(qint64 offset, Origin origin)
{
    // Example: length 100, position 40. Seek(-50, Current) gives -10, clamped to 0; Seek(10, End)
    // gives 110, clamped to 100.
    qint64 base = 0;
    if (origin == Current)
        base = m_position;
    else if (origin == End)
        base = GetLength();
    // Clamped to the valid range rather than failing: callers only seek within what they read.
    m_position = quint32(std::clamp<qint64>(base + offset, 0, GetLength()));
    return m_position;
}

QString CMemoryStream::fileErrorText(const QString& path)
{
    return Text::tr("Erro criando arquivo de note %1\n").arg(QDir::toNativeSeparators(path));
}

Status CMemoryStream::WriteToFile(const QString& path, bool temporary) const
{
    if (!m_file) {
        if (!platform::writeFileAtomically(path, m_buffer, temporary))
            return Error{fileErrorText(path)};
        return Status::success();
    }
    // A piece at a time from the disk: an attachment of any size costs one piece of memory.
    constexpr quint32 kPiece = 1 << 20;
    const Result<std::unique_ptr<platform::PendingFile>> created =
        platform::PendingFile::create(QFileInfo(path).absolutePath(), temporary);
    if (!created)
        return Error{fileErrorText(path)};
    platform::PendingFile& pending = *created.value();
    // The piece buffer is the smaller of 1 MiB and the whole range, so a small attachment
    // allocates only its own size.
    QByteArray piece(qsizetype(std::min(kPiece, m_fileLength)), Qt::Uninitialized);
    for (quint32 at = 0; at < m_fileLength;) {
        const quint32 n = std::min(kPiece, m_fileLength - at);
        // An error returns before finish() and replace(), so the target file at path is left as it
        // was.
        if (const Status read = readAt(at, piece.data(), n); !read)
            return Error{fileErrorText(path) + read.error()};
        if (!pending.append(QByteArrayView(piece.constData(), n)))
            return Error{fileErrorText(path)};
        at += n;
    }
    // replace() runs only after finish() succeeds, and either failure gives the same message.
    if (!pending.finish() || !pending.replace(path))
        return Error{fileErrorText(path)};
    return Status::success();
}
