#pragma once

#include "notes/NoteLayout.h"
#include "notes/NoteRecord.h"
#include "notes/Result.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// The one byte layout of a note: a 244-byte header, the title, the RTF body and the
// attachments. Note files and (encrypted) wire payloads share it.
namespace NoteCodec {

constexpr int kHeaderSize = NoteLayout::kHeaderSize;
constexpr int kMaxTitleBytes = 255; // what a reader keeps of a longer title
constexpr int kNameWindow = 260;    // an attachment name and its NUL must fit here

// The record's bytes as a list of ranges, so that large attachments are written or sent where
// they lie instead of being copied into one buffer: the header, title and body first, then
// for each attachment its name-and-length prefix and its data. The ranges point into this
// object and into the note's attachments, which must outlive it.
class EncodedNote
{
public:
    EncodedNote(const NoteRecord& note, const std::optional<Ipv4Bytes>& sender = std::nullopt);
    EncodedNote(const EncodedNote&) = delete;
    EncodedNote& operator=(const EncodedNote&) = delete;

    const QList<QByteArrayView>& pieces() const { return m_pieces; }
    qint64 size() const { return m_size; }

private:
    QByteArray m_head;
    QList<QByteArray> m_prefixes;
    QList<QByteArrayView> m_pieces;
    qint64 m_size = 0;
};

// The record's bytes in one buffer; the sender address, when given, replaces the note's own.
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
