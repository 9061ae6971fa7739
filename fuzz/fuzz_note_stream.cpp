// Feeds a record to the streaming note decoder in pieces of random sizes (the first four bytes
// of the input choose them), passing over attachment data now and then as a file reader does;
// the outcome must be the same as in one piece: same record, same places, same error.
#include "notes/NoteCodec.h"
#include "notes/NoteStreamDecoder.h"

#include <QtEndian>

#include <cstdint>
#include <cstdlib>

namespace {

QByteArray outcome(const NoteStreamDecoder& d)
{
    QByteArray text = QByteArray::number(int(d.step())) + ' ' + QByteArray::number(d.position()) +
                      ' ' + d.error().toUtf8() + ' ' + NoteCodec::encode(d.record());
    for (const NoteStreamDecoder::Span& s : d.attachments())
        text += ' ' + s.name.toUtf8() + ' ' + QByteArray::number(s.offset) + ' ' +
                QByteArray::number(s.length);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    quint32 state = qFromLittleEndian<quint32>(data) | 1;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data) + 4, qsizetype(size - 4));
    const auto next = [&state] {
        // xorshift: cheap, and the same input always gives the same pieces.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };

    NoteStreamDecoder whole(bytes.size());
    whole.feed(bytes);

    NoteStreamDecoder pieces(bytes.size());
    qsizetype at = 0;
    while (at < bytes.size() && !pieces.isDone() && !pieces.hasFailed()) {
        if (pieces.step() == NoteStreamDecoder::Step::Data && (next() & 1)) {
            const qint64 n = std::min<qint64>(pieces.wanted(), next() % 4096);
            pieces.skip(n);
            at += qsizetype(n);
            continue;
        }
        const qsizetype n = std::min<qsizetype>(bytes.size() - at, 1 + next() % 600);
        const qsizetype taken = pieces.feed(bytes.sliced(at, n));
        if (taken < 0 || taken > n)
            std::abort();
        at += taken;
        if (taken < n && !pieces.isDone() && !pieces.hasFailed())
            std::abort(); // a decoder that is still reading takes all it is given
    }
    if (outcome(whole) != outcome(pieces) || pieces.position() != at)
        std::abort();

    // And the codec agrees: a record decodes exactly when the stream got to its end, with
    // attachments where the places say.
    const Result<NoteRecord> note = NoteCodec::decode(bytes);
    if (note.ok() != whole.isDone())
        std::abort();
    if (note) {
        for (qsizetype i = 0; i < note->attachments.size(); ++i) {
            const NoteStreamDecoder::Span& span = whole.attachments()[i];
            if (note->attachments[i].bytes() !=
                bytes.sliced(qsizetype(span.offset), qsizetype(span.length)))
                std::abort();
        }
    }
    return 0;
}
