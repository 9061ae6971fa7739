// Any body must read without a crash, a hang or unbounded memory, and what the writer makes of
// the result must read back to the same document: writing that again gives the same bytes.
#include "notes/RtfReader.h"
#include "notes/RtfWriter.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    const RichText::Document document = RtfReader::read(input);
    const QByteArray first = RtfWriter::write(document);
    const RichText::Document again = RtfReader::read(first);
    const QByteArray second = RtfWriter::write(again);
    if (first != second) {
        std::fprintf(stderr, "writer output does not read back the same:\n%s\n---\n%s\n",
                     first.constData(), second.constData());
        std::abort();
    }
    (void)RtfReader::toPlainText(input);
    return 0;
}
