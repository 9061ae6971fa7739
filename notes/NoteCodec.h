#pragma once

#include "notes/NoteRecord.h"
#include "notes/Result.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// The one byte layout of a note: a 244-byte header, the title, the RTF body and the
// attachments. Note files and (encrypted) wire payloads share it.
namespace NoteCodec {

constexpr int kHeaderSize = 244;
constexpr int kMaxTitleBytes = 255; // what a reader keeps of a longer title
constexpr int kNameWindow = 260;    // an attachment name and its NUL must fit here

// The record's bytes; the sender address, when given, replaces the note's own.
QByteArray encode(const NoteRecord& note, const std::optional<Ipv4Bytes>& sender = std::nullopt);

// The exact size encode() produces.
qint64 encodedSize(const NoteRecord& note);

// Reads a record. A record shorter than its declared lengths, an attachment name with no NUL
// in its 260-byte window or a stored date out of range is an error, and no partial note comes
// back. Bytes after the record are ignored.
Result<NoteRecord> decode(QByteArrayView bytes);

} // namespace NoteCodec
