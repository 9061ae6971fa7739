/*
 * Lays out a note record as a fixed header, the title, the body and then, for each attachment, its
 * name, a NUL, a 4-byte little-endian length and its bytes. EncodedNote builds the header and each
 * name-and-length prefix in memory and keeps each attachment as its stream. Its read() walks that
 * list of pieces with a cursor, so callers can pull the record out in chunks of any size. encode()
 * drains it into one buffer. decode() hands the bytes to NoteStreamDecoder and copies each
 * attachment span it reports into its own stream.
 */
#include "notes/NoteCodec.h"

#include "base/CodePage.h"
#include "notes/LocalTime.h"
#include "notes/NoteLayout.h"
#include "notes/NoteStreamDecoder.h"
#include "platform/Logging.h"

#include <QCoreApplication>
#include <QtEndian>

#include <cstring>

namespace {

using namespace NoteLayout;

namespace {

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(NoteCodec)
};

} // namespace
static_assert(CharFormat::kSize == kFontSize);

template <typename T> void put(char* at, T value)
{
    qToLittleEndian<T>(value, at);
}

} // namespace

namespace NoteCodec {

qint64 encodedSize(const NoteRecord& note)
{
    qint64 total = kHeaderSize + note.title.size() + note.body.size();
    for (const CMemoryStream& a : note.attachments)
        total += attachmentName(a).size() + 1 + 4 + a.GetLength();
    return total;
}

QByteArray attachmentName(const CMemoryStream& attachment)
{
    // A NUL would end the name early and a name of 260 bytes or more has no room for its
    // NUL in the reader's window: both would make the record unreadable.
    QByteArray name = CodePage::fromUnicode(attachment.GetName());
    const qsizetype nul = name.indexOf('\0');
    if (nul >= 0)
        name.truncate(nul);
    return name.left(kNameWindow - 1);
}

EncodedNote::EncodedNote(const NoteRecord& note, const std::optional<Ipv4Bytes>& sender)
{
    Q_ASSERT(note.title.size() <= 0xFFFF && note.attachments.size() <= 0xFFFF);
    // Title and body follow the header in the same array, so the first piece covers all three.
    m_head = QByteArray(kHeaderSize + note.title.size() + note.body.size(), Qt::Uninitialized);
    char* h = m_head.data();
    std::memset(h, 0, kHeaderSize);
    h[kTag] = 1;
    put<qint32>(h + kRect, note.windowRect.left);
    put<qint32>(h + kRect + 4, note.windowRect.top);
    put<qint32>(h + kRect + 8, note.windowRect.right);
    put<qint32>(h + kRect + 12, note.windowRect.bottom);
    put<quint32>(h + kBackColor, note.backColor);
    put<quint32>(h + kTitleColorBegin, note.titleColorBegin);
    put<quint32>(h + kTitleColorEnd, note.titleColorEnd);
    const LocalTime::SystemTime st = LocalTime::toSystemTime(note.noteTime);
    for (int i = 0; i < kTimeFields; ++i)
        put<quint16>(h + kTime + 2 * i, st[size_t(i)]);
    std::memcpy(h + kTitleFont, note.titleFont.data(), CharFormat::kSize);
    std::memcpy(h + kTextFont, note.textFont.data(), CharFormat::kSize);
    std::memcpy(h + kStatusFont, note.statusFont.data(), CharFormat::kSize);
    // A given sender address replaces the note's own in the encoded header only; the note itself
    // is not changed.
    const Ipv4Bytes address = sender.value_or(note.senderAddress);
    std::memcpy(h + kSender, address.data(), kSenderSize);
    h[kTopMost] = note.topMost ? 1 : 0;
    put<quint32>(h + kBodyLength, quint32(note.body.size()));
    put<quint16>(h + kAttachmentCount, quint16(note.attachments.size()));
    put<quint16>(h + kTitleLength, quint16(note.title.size()));
    char* p = h + kHeaderSize;
    if (!note.title.isEmpty())
        std::memcpy(p, note.title.constData(), size_t(note.title.size()));
    p += note.title.size();
    if (!note.body.isEmpty())
        std::memcpy(p, note.body.constData(), size_t(note.body.size()));
    // The pieces are views into m_head and m_prefixes, not copies, so those arrays must not change
    // while the record is being read.
    m_pieces.append(Piece{m_head});

    m_prefixes.reserve(note.attachments.size());
    for (const CMemoryStream& a : note.attachments) {
        QByteArray prefix = attachmentName(a);
        prefix.append('\0');
        char length[4];
        put<quint32>(length, a.GetLength());
        prefix.append(length, 4);
        m_prefixes.append(prefix);
        m_pieces.append(Piece{m_prefixes.last()});
        m_pieces.append(Piece{{}, &a});
    }
    for (const Piece& piece : std::as_const(m_pieces))
        m_size += piece.size();
}

Result<qint64> EncodedNote::read(char* into, qint64 max)
{
    qint64 done = 0;
    while (done < max && m_piece < m_pieces.size()) {
        const Piece& piece = m_pieces.at(m_piece);
        // An empty piece gives n = 0 and is then stepped over by the m_offset == size() check, so
        // an empty attachment does not stall the loop.
        const qint64 n = std::min(max - done, piece.size() - m_offset);
        if (piece.stream) {
            if (const Status read =
                    piece.stream->readAt(quint32(m_offset), into + done, quint32(n));
                !read)
                return Error{read.error()};
        } else if (n > 0) {
            std::memcpy(into + done, piece.memory.data() + m_offset, size_t(n));
        }
        done += n;
        m_offset += n;
        if (m_offset == piece.size()) {
            ++m_piece;
            m_offset = 0;
        }
    }
    return done;
}

QByteArray encode(const NoteRecord& note, const std::optional<Ipv4Bytes>& sender)
{
    EncodedNote encoded(note, sender);
    QByteArray out(qsizetype(encoded.size()), Qt::Uninitialized);
    // read() stops short of max only at the end of the pieces, so this single call fills the whole
    // buffer of encoded.size() bytes.
    const Result<qint64> read = encoded.read(out.data(), out.size());
    if (!read) {
        // Never a record with a hole where an attachment should be.
        qCWarning(lcNotes).noquote() << read.error();
        return QByteArray();
    }
    return out;
}

Result<NoteRecord> decode(QByteArrayView bytes)
{
    NoteStreamDecoder decoder(bytes.size());
    decoder.feed(bytes);
    if (!decoder.isDone())
        return Error{decoder.hasFailed() ? decoder.error()
                                         : Text::tr("nota incompleta: faltam bytes")};
    NoteRecord note = decoder.record();
    note.attachments.reserve(decoder.attachments().size());
    // Each span's bytes are copied out with toByteArray, so the returned note does not refer to
    // the input bytes.
    for (const NoteStreamDecoder::Span& span : decoder.attachments()) {
        note.attachments.append(CMemoryStream::fromBytes(
            bytes.sliced(qsizetype(span.offset), qsizetype(span.length)).toByteArray(), span.name));
    }
    return note;
}

} // namespace NoteCodec
