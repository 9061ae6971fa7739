/*
 * Decodes a note record incrementally, as a state machine over Step. feed() copies bytes into the
 * current step's buffer until m_want reaches zero; a completion handler (headerComplete,
 * titleComplete, nextAttachmentOrDone, startName) then sets the next step and how many bytes it
 * wants. Each length read from the record is checked against left(), the bytes the limit still
 * allows, before any of its bytes are kept. Attachment bytes are never copied: feed() or skip()
 * only advances the position, and each attachment is recorded as a Span. fail() is the one way
 * into Failed and drops the buffers.
 */
#include "notes/NoteStreamDecoder.h"

#include "base/CodePage.h"
#include "notes/LocalTime.h"
#include "notes/NoteCodec.h"
#include "notes/NoteLayout.h"

#include <QCoreApplication>
#include <QtEndian>

#include <algorithm>
#include <cstring>

using namespace NoteLayout;

namespace {

// Gives this file tr() in the NoteStreamDecoder context, the same context the QT_TRANSLATE_NOOP
// texts are marked in, so truncated() finds their translations.
struct Text
{
    Q_DECLARE_TR_FUNCTIONS(NoteStreamDecoder)
};

} // namespace

namespace {

// Reads a T stored little-endian at the pointer; callers index into the header or the four length
// bytes only once those are gathered in full.
template <typename T> T get(const char* at)
{
    return qFromLittleEndian<T>(at);
}

} // namespace

// A limit that cannot hold even a header fails the decoder from the start, so wanted() is 0 and
// feed() takes nothing.
NoteStreamDecoder::NoteStreamDecoder(qint64 limit) : m_limit(limit)
{
    m_record = NoteRecord();
    m_want = kHeaderSize;
    if (m_limit < kHeaderSize)
        truncated(QT_TRANSLATE_NOOP("NoteStreamDecoder", "no cabeçalho"));
}

// Zeroing m_want keeps wanted() at 0, and the partial header and text are dropped, so keptBytes()
// falls after a refusal.
void NoteStreamDecoder::fail(const QString& message)
{
    m_step = Step::Failed;
    m_error = message;
    m_want = 0;
    m_head.clear();
    m_text.clear();
}

// what is an untranslated text marked with QT_TRANSLATE_NOOP; it is translated here and set into
// the message.
void NoteStreamDecoder::truncated(const char* what)
{
    fail(Text::tr("nota incompleta: faltam bytes %1").arg(Text::tr(what)));
}

qint64 NoteStreamDecoder::wanted() const
{
    return m_step == Step::Done || m_step == Step::Failed ? 0 : m_want;
}

// Each pass takes n = min(m_want, bytes left), so a step never reads into the next step's bytes,
// and a step that ends mid-buffer hands the rest to the next pass. Example: the header wants 10
// more and 25 bytes arrive: 10 go to the header, headerComplete moves to Title, and the next pass
// offers the title the other 15.
qsizetype NoteStreamDecoder::feed(QByteArrayView bytes)
{
    qsizetype taken = 0;
    while (taken < bytes.size() && m_step != Step::Done && m_step != Step::Failed) {
        const char* p = bytes.data() + taken;
        const qsizetype n = qsizetype(std::min<qint64>(m_want, bytes.size() - taken));
        switch (m_step) {
        case Step::Header:
            m_head.append(p, n);
            break;
        case Step::Title:
        case Step::Body:
            m_text.append(p, n);
            break;
        case Step::Name: {
            // Only the n bytes of the name window are searched. The NUL is consumed but not kept,
            // and the step moves to Length at once; continue skips the shared bookkeeping below
            // because taken and m_position were already advanced here.
            const qsizetype nul = QByteArrayView(p, n).indexOf('\0');
            if (nul >= 0) {
                m_text.append(p, nul);
                taken += nul + 1;
                m_position += nul + 1;
                m_spans.append(Span{CodePage::toUnicode(m_text), 0, 0});
                m_text.clear();
                m_step = Step::Length;
                m_lengthHave = 0;
                m_want = 4;
                // The four length bytes must fit in what the limit leaves, or the record is
                // refused before they arrive.
                if (left() < 4)
                    truncated(QT_TRANSLATE_NOOP("NoteStreamDecoder", "no tamanho de um anexo"));
                continue;
            }
            m_text.append(p, n);
            break;
        }
        case Step::Length:
            // The length may arrive split across calls; its bytes gather in m_length until all
            // four are in (n is at most 4 because m_want is).
            std::memcpy(m_length + m_lengthHave, p, size_t(n));
            m_lengthHave += int(n);
            break;
        // Nothing is copied: only the counters below advance, which is how attachment bytes are
        // passed over.
        case Step::Data:
            break;
        case Step::Done:
        case Step::Failed:
            return taken;
        }
        taken += n;
        m_position += n;
        m_want -= n;
        // The step still wants bytes only when this buffer has run out, so this ends the loop.
        if (m_want > 0)
            continue;
        switch (m_step) {
        case Step::Header:
            headerComplete();
            break;
        case Step::Title:
            titleComplete();
            break;
        case Step::Body:
            // The body is moved out, leaving m_text empty for the attachment names.
            m_record.body = std::exchange(m_text, QByteArray());
            nextAttachmentOrDone();
            break;
        // A window shorter than kNameWindow was cut by the limit, so the record ended too early; a
        // full window means the name is too long. The message counts attachments from 1, since a
        // Span is appended only once its NUL is found.
        case Step::Name:
            // The window passed without a NUL.
            if (m_nameWindow < NoteCodec::kNameWindow)
                truncated(QT_TRANSLATE_NOOP("NoteStreamDecoder", "no nome de um anexo"));
            else
                fail(Text::tr("nota inválida: o nome do anexo %1 passa de %2 bytes")
                         .arg(m_spans.size() + 1)
                         .arg(NoteCodec::kNameWindow - 1));
            break;
        case Step::Length: {
            Span& span = m_spans.last();
            span.length = get<quint32>(m_length);
            // The data starts right after the four length bytes, counted from the record's first
            // byte.
            span.offset = m_position;
            if (qint64(span.length) > left()) {
                truncated(QT_TRANSLATE_NOOP("NoteStreamDecoder", "num anexo"));
                break;
            }
            m_step = Step::Data;
            m_want = span.length;
            // A zero-length attachment is finished at once.
            if (m_want == 0)
                nextAttachmentOrDone();
            break;
        }
        case Step::Data:
            nextAttachmentOrDone();
            break;
        case Step::Done:
        case Step::Failed:
            break;
        }
    }
    return taken;
}

// Does nothing outside Data. n is clamped to [0, m_want], so a skip never passes the attachment's
// end; reaching that end moves on to the next attachment or to Done.
void NoteStreamDecoder::skip(qint64 n)
{
    if (m_step != Step::Data)
        return;
    n = std::clamp<qint64>(n, 0, m_want);
    m_position += n;
    m_want -= n;
    if (m_want == 0)
        nextAttachmentOrDone();
}

void NoteStreamDecoder::headerComplete()
{
    // Called once m_head holds the whole header; every field is read at its fixed offset from
    // NoteLayout.
    const char* h = m_head.constData();
    // The tag and the reserved bytes are ignored, whatever they hold.
    m_record.windowRect = {get<qint32>(h + kRect), get<qint32>(h + kRect + 4),
                           get<qint32>(h + kRect + 8), get<qint32>(h + kRect + 12)};
    m_record.backColor = get<quint32>(h + kBackColor);
    m_record.titleColorBegin = get<quint32>(h + kTitleColorBegin);
    m_record.titleColorEnd = get<quint32>(h + kTitleColorEnd);
    LocalTime::SystemTime st{};
    for (int i = 0; i < kTimeFields; ++i)
        st[size_t(i)] = get<quint16>(h + kTime + 2 * i);
    // A time that does not convert refuses the whole record with the conversion's message.
    const Result<qint64> time = LocalTime::fromSystemTime(st);
    if (!time) {
        fail(time.error());
        return;
    }
    m_record.noteTime = time.value();
    m_record.titleFont = CharFormat::fromBytes(h + kTitleFont);
    m_record.textFont = CharFormat::fromBytes(h + kTextFont);
    m_record.statusFont = CharFormat::fromBytes(h + kStatusFont);
    std::memcpy(m_record.senderAddress.data(), h + kSender, kSenderSize);
    m_record.topMost = h[kTopMost] != 0;
    m_bodyLength = get<quint32>(h + kBodyLength);
    m_attachmentsLeft = get<quint16>(h + kAttachmentCount);
    const quint16 titleLength = get<quint16>(h + kTitleLength);
    // The header's fields are copied out, so its buffer is released and no longer counts in
    // heldBytes().
    m_head = QByteArray();

    // Both lengths are checked now, before a byte of either is kept.
    if (titleLength > left()) {
        truncated(QT_TRANSLATE_NOOP("NoteStreamDecoder", "no título"));
        return;
    }
    // Example: with 100 bytes left, a title of 30 and a body of 80 are refused here as truncated
    // in the body (80 > 70), before a title byte arrives.
    if (qint64(m_bodyLength) > left() - titleLength) {
        truncated(QT_TRANSLATE_NOOP("NoteStreamDecoder", "no corpo"));
        return;
    }
    m_step = Step::Title;
    m_want = titleLength;
    if (m_want == 0)
        titleComplete();
}

void NoteStreamDecoder::titleComplete()
{
    // The title is shown as window text: it ends at its first NUL, and at most 255 bytes fit.
    QByteArrayView title(m_text);
    // The whole title is still read from the stream even when only part is kept, so the position
    // stays in step with the record.
    title = title.first(std::min<qsizetype>(title.size(), NoteCodec::kMaxTitleBytes));
    const qsizetype nul = title.indexOf('\0');
    m_record.title = (nul >= 0 ? title.first(nul) : title).toByteArray();
    m_text = QByteArray();
    m_step = Step::Body;
    // An empty body goes straight on to the attachments.
    m_want = m_bodyLength;
    if (m_want == 0) {
        m_record.body = QByteArray();
        nextAttachmentOrDone();
    }
}

void NoteStreamDecoder::nextAttachmentOrDone()
{
    // The count from the header is counted down; each attachment starts with its name.
    if (m_attachmentsLeft == 0) {
        m_step = Step::Done;
        m_want = 0;
        return;
    }
    --m_attachmentsLeft;
    startName();
}

void NoteStreamDecoder::startName()
{
    m_step = Step::Name;
    m_text.clear();
    // The NUL must come within kNameWindow bytes or within what the limit leaves, whichever is
    // fewer; m_nameWindow keeps which bound applied, for the message in feed().
    m_nameWindow = std::min<qint64>(left(), NoteCodec::kNameWindow);
    m_want = m_nameWindow;
    // With no byte left at all, the name is missing and the record is truncated.
    if (m_want == 0)
        truncated(QT_TRANSLATE_NOOP("NoteStreamDecoder", "no nome de um anexo"));
}
