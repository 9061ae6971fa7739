#pragma once

#include "notes/Result.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A growable in-memory byte stream with a name. Copies share one buffer and the last sharer
// frees it; unlike a raw shared pointer, a write through a copy detaches it first, so sharers
// never see each other's writes or a freed buffer.
class CMemoryStream
{
public:
    enum Origin
    {
        Begin,
        Current,
        End
    };

    explicit CMemoryStream(quint32 growBy = 1024);
    CMemoryStream(quint32 length, quint32 growBy);
    CMemoryStream(const CMemoryStream&) = default;
    CMemoryStream& operator=(const CMemoryStream&) = default;
    CMemoryStream(CMemoryStream&&) noexcept = default;
    CMemoryStream& operator=(CMemoryStream&&) noexcept = default;
    virtual ~CMemoryStream() = default;

    // A stream over existing bytes (shared, not copied), positioned at 0.
    static CMemoryStream fromBytes(const QByteArray& bytes, const QString& name = QString());

    quint32 Read(void* destination, quint32 count);
    void Write(const void* source, quint32 count);
    quint32 Seek(qint64 offset, Origin origin);
    quint32 GetPosition() const { return m_position; }
    quint32 GetLength() const { return quint32(m_buffer.size()); }
    void SetLength(quint32 length);
    quint32 GetGrowBy() const { return m_growBy; }

    const char* GetData() const { return m_buffer.constData(); }
    char* GetData() { return m_buffer.data(); }
    // The valid bytes, sharing the buffer.
    const QByteArray& bytes() const { return m_buffer; }

    QString GetName() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }

    // Writes the bytes of a text without any terminator at the position.
    void WriteText(const QByteArray& text) { Write(text.constData(), quint32(text.size())); }

    // Writes every byte (the position is ignored). The target is replaced atomically: the bytes
    // go to a temporary file in the same folder that is then renamed over it, so a failed write
    // leaves the previous file as it was. A temporary copy is readable by its owner only.
    Status WriteToFile(const QString& path, bool temporary) const;

    // The message shown when a note file cannot be written.
    static QString fileErrorText(const QString& path);

private:
    void reserveFor(qint64 length);

    QByteArray m_buffer; // size() is the stream's length
    quint32 m_position = 0;
    quint32 m_growBy = 1024;
    QString m_name;
};
