#pragma once

#include "base/Result.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace platform {
class ReadOnlyFile;
}

// A growable in-memory byte stream with a name. Copies share one buffer and the last sharer
// frees it; unlike a raw shared pointer, a write through a copy detaches it first, so sharers
// never see each other's writes or a freed buffer.
//
// A stream may also stand for a range of a file (a note's attachment where it lies in its note
// file): its bytes stay on the disk and are read when they are needed, by readAt() and
// WriteToFile() a piece at a time. Anything that changes the stream, or asks for its bytes in
// memory, brings them into memory first.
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
    // A stream over length bytes of a file from offset, which stay on the disk.
    static CMemoryStream fromFile(std::shared_ptr<const platform::ReadOnlyFile> file, qint64 offset,
                                  quint32 length, const QString& name = QString());
    bool isOnDisk() const { return m_file != nullptr; }
    // The range of the file the stream stands for, while its bytes are on the disk.
    const platform::ReadOnlyFile* file() const { return m_file.get(); }
    qint64 fileOffset() const { return m_fileOffset; }

    // Copies n bytes from pos of the stream, wherever they are; an error when the range passes
    // the end or the file cannot be read.
    Status readAt(quint32 pos, char* into, quint32 n) const;
    // Brings the bytes of a stream on disk into memory.
    Status load();

    quint32 Read(void* destination, quint32 count);
    void Write(const void* source, quint32 count);
    quint32 Seek(qint64 offset, Origin origin);
    quint32 GetPosition() const { return m_position; }
    quint32 GetLength() const { return m_file ? m_fileLength : quint32(m_buffer.size()); }
    void SetLength(quint32 length);
    quint32 GetGrowBy() const { return m_growBy; }

    // The bytes in memory; a stream on disk is read whole first (prefer readAt or WriteToFile).
    const char* GetData() const { return bytes().constData(); }
    char* GetData();
    // The valid bytes, sharing the buffer.
    const QByteArray& bytes() const;

    QString GetName() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }

    // Writes the bytes of a text without any terminator at the position.
    void WriteText(const QByteArray& text) { Write(text.constData(), quint32(text.size())); }

    // Writes every byte (the position is ignored), a piece at a time. The target is replaced
    // atomically: the bytes go to a temporary file in the same folder that is then renamed over it,
    // so a failed write leaves the previous file as it was. A temporary copy is readable by its
    // owner only.
    Status WriteToFile(const QString& path, bool temporary) const;

    // The message shown when a note file cannot be written.
    static QString fileErrorText(const QString& path);

private:
    void reserveFor(qint64 length);
    void loadOrEmpty() const;

    mutable QByteArray m_buffer; // size() is the stream's length, unless the bytes are on disk
    mutable std::shared_ptr<const platform::ReadOnlyFile> m_file;
    qint64 m_fileOffset = 0;
    quint32 m_fileLength = 0;
    quint32 m_position = 0;
    quint32 m_growBy = 1024;
    QString m_name;
};
