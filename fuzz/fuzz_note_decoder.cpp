// Feeds arbitrary bytes to the note decoder; a record that decodes must encode to a record that
// decodes to the same values.
#include "notes/NoteCodec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Result<NoteRecord> note = NoteCodec::decode(bytes);
    if (!note)
        return 0;
    const QByteArray again = NoteCodec::encode(note.value());
    Result<NoteRecord> back = NoteCodec::decode(again);
    if (!back || NoteCodec::encode(back.value()) != again)
        std::abort();
    return 0;
}
