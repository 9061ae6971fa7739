#include "notes/NoteCodec.h"

#include "notes/CodePage.h"
#include "notes/NoteLayout.h"
#include "notes/NoteTime.h"

#include <QtEndian>

#include <cstring>

namespace {

using namespace NoteLayout;
static_assert(CharFormat::kSize == kFontSize);

template <typename T> void put(char* at, T value)
{
    qToLittleEndian<T>(value, at);
}

template <typename T> T get(const char* at)
{
    return qFromLittleEndian<T>(at);
}

class Reader
{
public:
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}

    qsizetype remaining() const { return m_bytes.size() - m_pos; }
    const char* here() const { return m_bytes.data() + m_pos; }
    bool take(qsizetype n, QByteArrayView& out)
    {
        if (n < 0 || n > remaining())
            return false;
        out = m_bytes.sliced(m_pos, n);
        m_pos += n;
        return true;
    }

private:
    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
};

Error truncated(const char* what)
{
    return Error{QStringLiteral("nota incompleta: faltam bytes %1").arg(QString::fromUtf8(what))};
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
    const NoteTime::SystemTime st = NoteTime::toSystemTime(note.noteTime);
    for (int i = 0; i < kTimeFields; ++i)
        put<quint16>(h + kTime + 2 * i, st[size_t(i)]);
    std::memcpy(h + kTitleFont, note.titleFont.data(), CharFormat::kSize);
    std::memcpy(h + kTextFont, note.textFont.data(), CharFormat::kSize);
    std::memcpy(h + kStatusFont, note.statusFont.data(), CharFormat::kSize);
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
    m_pieces.append(m_head);

    m_prefixes.reserve(note.attachments.size());
    for (const CMemoryStream& a : note.attachments) {
        QByteArray prefix = attachmentName(a);
        prefix.append('\0');
        char length[4];
        put<quint32>(length, a.GetLength());
        prefix.append(length, 4);
        m_prefixes.append(prefix);
        m_pieces.append(m_prefixes.last());
        m_pieces.append(QByteArrayView(a.GetData(), qsizetype(a.GetLength())));
    }
    for (const QByteArrayView& piece : std::as_const(m_pieces))
        m_size += piece.size();
}

QByteArray encode(const NoteRecord& note, const std::optional<Ipv4Bytes>& sender)
{
    const EncodedNote encoded(note, sender);
    QByteArray out(qsizetype(encoded.size()), Qt::Uninitialized);
    char* p = out.data();
    for (const QByteArrayView& piece : encoded.pieces()) {
        if (!piece.isEmpty())
            std::memcpy(p, piece.data(), size_t(piece.size()));
        p += piece.size();
    }
    return out;
}

Result<NoteRecord> decode(QByteArrayView bytes)
{
    Reader in(bytes);
    QByteArrayView header;
    if (!in.take(kHeaderSize, header))
        return truncated("no cabeçalho");
    const char* h = header.data();

    NoteRecord note;
    // The tag and the reserved bytes are ignored, whatever they hold.
    note.windowRect = {get<qint32>(h + kRect), get<qint32>(h + kRect + 4),
                       get<qint32>(h + kRect + 8), get<qint32>(h + kRect + 12)};
    note.backColor = get<quint32>(h + kBackColor);
    note.titleColorBegin = get<quint32>(h + kTitleColorBegin);
    note.titleColorEnd = get<quint32>(h + kTitleColorEnd);
    NoteTime::SystemTime st{};
    for (int i = 0; i < kTimeFields; ++i)
        st[size_t(i)] = get<quint16>(h + kTime + 2 * i);
    Result<qint64> time = NoteTime::fromSystemTime(st);
    if (!time)
        return Error{time.error()};
    note.noteTime = time.value();
    note.titleFont = CharFormat::fromBytes(h + kTitleFont);
    note.textFont = CharFormat::fromBytes(h + kTextFont);
    note.statusFont = CharFormat::fromBytes(h + kStatusFont);
    std::memcpy(note.senderAddress.data(), h + kSender, kSenderSize);
    note.topMost = h[kTopMost] != 0;
    const quint32 bodyLength = get<quint32>(h + kBodyLength);
    const quint16 attachmentCount = get<quint16>(h + kAttachmentCount);
    const quint16 titleLength = get<quint16>(h + kTitleLength);

    QByteArrayView title;
    if (!in.take(titleLength, title))
        return truncated("no título");
    // The title is shown as window text: it ends at its first NUL, and at most 255 bytes fit.
    title = title.first(std::min<qsizetype>(title.size(), kMaxTitleBytes));
    const qsizetype nul = title.indexOf('\0');
    note.title = (nul >= 0 ? title.first(nul) : title).toByteArray();

    QByteArrayView body;
    if (!in.take(qsizetype(bodyLength), body))
        return truncated("no corpo");
    note.body = body.toByteArray();

    note.attachments.reserve(attachmentCount);
    for (int i = 0; i < attachmentCount; ++i) {
        const QByteArrayView window(in.here(), std::min<qsizetype>(in.remaining(), kNameWindow));
        const qsizetype nameLength = window.indexOf('\0');
        if (nameLength < 0) {
            if (window.size() < kNameWindow)
                return truncated("no nome de um anexo");
            return Error{QStringLiteral("nota inválida: o nome do anexo %1 passa de %2 bytes")
                             .arg(i + 1)
                             .arg(kNameWindow - 1)};
        }
        QByteArrayView name, length, data;
        in.take(nameLength + 1, name);
        if (!in.take(4, length))
            return truncated("no tamanho de um anexo");
        if (!in.take(qsizetype(get<quint32>(length.data())), data))
            return truncated("num anexo");
        note.attachments.append(CMemoryStream::fromBytes(
            data.toByteArray(), CodePage::toUnicode(name.first(nameLength))));
    }
    return note;
}

} // namespace NoteCodec
