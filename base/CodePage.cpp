/*
 * Converts between Windows-1252 bytes and text through one 32-entry table: only bytes 0x80 to 0x9F
 * differ from their Unicode value, so every other byte passes through unchanged. The rest maps RTF
 * charsets to code pages and code pages to converter names.
 */
#include "base/CodePage.h"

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

// Bytes below 0x80 and from 0xA0 up return their own value, e.g. 0x41 gives U+0041; only the 32
// bytes in between are looked up.
char16_t charFor(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHigh[byte - 0x80];
    return byte;
}

// The inverse of charFor, returning -1 when no byte maps to the character; anything outside the
// pass-through ranges is found only by a linear search of the table.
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

// Each byte yields exactly one UTF-16 unit, so the string is sized to the input and every slot is
// written.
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
        // A valid pair is joined into one code point so it becomes a single '?', which also keeps
        // the reserve above enough; a lone surrogate keeps its own value, which byteFor rejects.
        if (QChar::isHighSurrogate(ch) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ch = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        const int byte = byteFor(ch);
        bytes.append(byte < 0 ? '?' : char(byte));
    }
    return bytes;
}

// Charsets without a case, 1 among them, return documentCodePage; 2 returns 0.
int codePageForCharset(int charset, int documentCodePage)
{
    switch (charset) {
    case 0:
        return 1252;
    case 2:
        return 0; // symbol fonts: bytes are glyph numbers, kept as they are
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        return documentCodePage;
    }
}

// Code pages without a case, 1252 and 0 among them, return nullptr, which leaves a Decoder invalid
// and encode() returning nullopt.
const char* codePageName(int codePage)
{
    switch (codePage) {
    case 437:
        return "IBM437";
    case 850:
        return "IBM850";
    case 874:
        return "windows-874";
    case 932:
        return "Shift_JIS";
    case 936:
        return "GBK";
    case 949:
        return "windows-949";
    case 950:
        return "Big5";
    case 1250:
        return "windows-1250";
    case 1251:
        return "windows-1251";
    case 1253:
        return "windows-1253";
    case 1254:
        return "windows-1254";
    case 1255:
        return "windows-1255";
    case 1256:
        return "windows-1256";
    case 1257:
        return "windows-1257";
    case 1258:
        return "windows-1258";
    case 10000:
        return "macintosh";
    case 65001:
        return "UTF-8";
    default:
        return nullptr;
    }
}

} // namespace CodePage
