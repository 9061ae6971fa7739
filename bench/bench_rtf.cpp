// Read and write throughput of note bodies: a 10 MiB RTF body with mixed formatting (fonts,
// sizes, colours, bold, italic, underline, accents, characters beyond the code page).
#include "notes/RtfReader.h"
#include "notes/RtfWriter.h"

#include <QElapsedTimer>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace RichText;

namespace {

// The RTF size the generated document is grown to reach before timing.
constexpr qsizetype kTargetBytes = 10 * 1024 * 1024;
constexpr int kRounds = 5;

Paragraph sampleParagraph(int n)
{
    // Fragments picked by (r + n) % 5. They mix accented Latin, a euro sign, CJK and an emoji
    // outside the Basic Multilingual Plane, so bodies hold characters a single-byte code page
    // cannot.
    static const QString words[] = {
        u"Reunião amanhã às 10h com a equipe de vendas; "_s,
        u"o relatório está pronto e o café também. "_s,
        u"Total: €1.250,00 (IVA incluído) "_s,
        u"中文 テスト 😀 "_s,
        u"plain ASCII text that makes up most of a typical note, "_s,
    };
    Paragraph paragraph;
    paragraph.alignment = Alignment(n % 4);
    paragraph.leftIndent = (n % 3) * 360;
    // Eight runs, each formatted from r + n under different moduli so neighbours differ. For
    // example, r + n = 6 gives Comic Sans MS, size 16 + 2 * 2 = 20, bold, not italic, not
    // underlined and no colour.
    for (int r = 0; r < 8; ++r) {
        RunFormat format;
        format.face = (r + n) % 3 == 0 ? u"Comic Sans MS"_s : u"MS Sans Serif"_s;
        format.sizeHalfPoints = 16 + 2 * ((r + n) % 4);
        format.bold = (r + n) % 2 == 0;
        format.italic = (r + n) % 5 == 0;
        format.underline = (r + n) % 7 == 0;
        if ((r + n) % 3 == 1)
            format.color = Color{quint8(40 * (r % 6)), 0, 200};
        paragraph.runs.append(Run{words[(r + n) % 5], format});
    }
    return paragraph;
}

double megabytesPerSecond(qsizetype bytes, qint64 nanoseconds)
{
    return (double(bytes) / (1024.0 * 1024.0)) / (double(nanoseconds) / 1e9);
}

} // namespace

int main()
{
    Document document;
    QByteArray rtf;
    int paragraphs = 1000;
    while (true) {
        document.paragraphs.clear();
        for (int n = 0; n < paragraphs; ++n)
            document.paragraphs.append(sampleParagraph(n));
        rtf = RtfWriter::write(document);
        if (rtf.size() >= kTargetBytes)
            break;
        // Scales the paragraph count by how far the last body fell short. For example, 1000
        // paragraphs giving 2 MiB lead to int(1000 * 10 / 2) + 1 = 5001. The + 1 keeps the count
        // growing when the estimate rounds down.
        paragraphs = int(double(paragraphs) * double(kTargetBytes) / double(rtf.size())) + 1;
    }

    // Start at the largest value so the first round always sets them; each round keeps the
    // minimum.
    qint64 bestWrite = std::numeric_limits<qint64>::max();
    qint64 bestRead = std::numeric_limits<qint64>::max();
    // Adds each written size and paragraph count, so both results feed the printed number.
    qsizetype check = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray written = RtfWriter::write(document);
        bestWrite = std::min(bestWrite, timer.nsecsElapsed());
        check += written.size();

        timer.restart();
        const Document read = RtfReader::read(written);
        bestRead = std::min(bestRead, timer.nsecsElapsed());
        check += read.paragraphs.size();
    }
    // Round-trips the generated body; the exit code depends on the read document matching the
    // original.
    const bool same = RtfReader::read(rtf) == document;

    std::printf("RTF body: %.2f MiB, %d paragraphs, %d runs each\n",
                double(rtf.size()) / (1024.0 * 1024.0), paragraphs, 8);
    std::printf("write: %8.1f MB/s  (best of %d, goal > 50)\n",
                megabytesPerSecond(rtf.size(), bestWrite), kRounds);
    std::printf("read:  %8.1f MB/s  (best of %d, goal > 50)\n",
                megabytesPerSecond(rtf.size(), bestRead), kRounds);
    std::printf("read back equal: %s (%lld)\n", same ? "yes" : "NO", static_cast<long long>(check));
    return same ? 0 : 1;
}
