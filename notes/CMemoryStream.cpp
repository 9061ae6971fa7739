#include "notes/CMemoryStream.h"

#include "platform/AtomicFile.h"

#include <QDir>

#include <algorithm>
#include <cstring>
#include <limits>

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

void CMemoryStream::reserveFor(qint64 length)
{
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
    reserveFor(length);
    m_buffer.resize(length);
    m_position = std::min(m_position, length);
}

quint32 CMemoryStream::Read(void* destination, quint32 count)
{
    const quint32 available = GetLength() - m_position;
    const quint32 n = std::min(count, available);
    if (n > 0)
        std::memcpy(destination, m_buffer.constData() + m_position, n);
    m_position += n;
    return n;
}

void CMemoryStream::Write(const void* source, quint32 count)
{
    if (count == 0)
        return;
    const quint64 end = quint64(m_position) + count;
    Q_ASSERT(end <= std::numeric_limits<quint32>::max());
    if (end > GetLength()) {
        reserveFor(qint64(end));
        m_buffer.resize(qsizetype(end));
    }
    std::memcpy(m_buffer.data() + m_position, source, count);
    m_position = quint32(end);
}

quint32 CMemoryStream::Seek(qint64 offset, Origin origin)
{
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
    return QStringLiteral("Erro criando arquivo de note %1\n").arg(QDir::toNativeSeparators(path));
}

Status CMemoryStream::WriteToFile(const QString& path, bool temporary) const
{
    if (!platform::writeFileAtomically(path, m_buffer, temporary))
        return Error{fileErrorText(path)};
    return Status::success();
}
