#pragma once

#include "base/Result.h"
#include "notes/NoteLayout.h"
#include "notes/NoteRecord.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// The one byte layout of a note: a 244-byte header, the title, the RTF body and the
// attachments. Note files and (encrypted) wire payloads share it.
namespace NoteCodec {

constexpr int kHeaderSize = NoteLayout::kHeaderSize;
constexpr int kMaxTitleBytes = 255; // what a reader keeps of a longer title
constexpr int kNameWindow = 260;    // an attachment name and its NUL must fit here

// The record's bytes, produced in order a piece at a time, so that large attachments are
// written or sent where they lie (in memory or in a file) instead of being copied into one
// buffer first. Points into this object and into the note's attachments, which must outlive it.
class EncodedNote
{
public:
    EncodedNote(const NoteRecord& note, const std::optional<Ipv4Bytes>& sender = std::nullopt);
    EncodedNote(const EncodedNote&) = delete;
    EncodedNote& operator=(const EncodedNote&) = delete;

    qint64 size() const { return m_size; }
    // Copies the next bytes, at most max, into `into`: 0 once every byte was read. An
    // attachment whose file cannot be read is an error.
    Result<qint64> read(char* into, qint64 max);

private:
    // Bytes in memory, or an attachment whose bytes may lie in a file.
    struct Piece
    {
        QByteArrayView memory;
        const CMemoryStream* stream = nullptr;
        qint64 size() const { return stream ? qint64(stream->GetLength()) : memory.size(); }
    };

    QByteArray m_head;
    QList<QByteArray> m_prefixes;
    QList<Piece> m_pieces;
    qint64 m_size = 0;
    qsizetype m_piece = 0; // where read() is
    qint64 m_offset = 0;
};

// The record's bytes in one buffer; the sender address, when given, replaces the note's own.
// Empty (and said in the log) when an attachment's file cannot be read: write and send records
// through EncodedNote, which reports it.
QByteArray encode(const NoteRecord& note, const std::optional<Ipv4Bytes>& sender = std::nullopt);

// An attachment's name as the record carries it: Windows-1252, cut at any NUL and to 259
// bytes, so that a reader's 260-byte window always finds its terminator.
QByteArray attachmentName(const CMemoryStream& attachment);

// The exact size encode() produces.
qint64 encodedSize(const NoteRecord& note);

// Reads a record. A record shorter than its declared lengths, an attachment name with no NUL
// in its 260-byte window or a stored date out of range is an error, and no partial note comes
// back. Bytes after the record are ignored.
Result<NoteRecord> decode(QByteArrayView bytes);

} // namespace NoteCodec
