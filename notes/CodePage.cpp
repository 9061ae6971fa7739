#include "notes/CodePage.h"

namespace {

// 0x80..0x9F; the five bytes the code page leaves undefined map to the C1 control of the same
// value, as the platform's own conversion does, so that no byte is lost.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

namespace CodePage {

char16_t charFor(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHigh[byte - 0x80];
    return byte;
}

int byteFor(char32_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return int(ch);
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == ch)
            return 0x80 + i;
    }
    return -1;
}

QString toUnicode(QByteArrayView ansi)
{
    QString text(ansi.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < ansi.size(); ++i)
        out[i] = QChar(charFor(static_cast<unsigned char>(ansi[i])));
    return text;
}

QByteArray fromUnicode(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t ch = text[i].unicode();
        if (QChar::isHighSurrogate(ch) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ch = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        const int byte = byteFor(ch);
        bytes.append(byte < 0 ? '?' : char(byte));
    }
    return bytes;
}

} // namespace CodePage
