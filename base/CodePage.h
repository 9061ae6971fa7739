#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include <optional>

// Titles, host names and attachment names travel as Windows-1252 bytes. This is the one place
// that converts them. Every byte maps to a character and back, so bytes survive a round trip;
// characters that the code page lacks become '?'.
namespace CodePage {

QString toUnicode(QByteArrayView ansi);
QByteArray fromUnicode(QStringView text);

// The character for one Windows-1252 byte, and the byte for a character (nullopt: none).
char16_t charFor(unsigned char byte);
int byteFor(char32_t ch);

// The code page that \'hh bytes of an RTF font with this \fcharset are in (1 and unknown
// charsets follow the document's \ansicpg; 0 stands for a symbol font, whose bytes are kept as
// they are). The RTF reader and writer share it.
int codePageForCharset(int charset, int documentCodePage = 1252);
// The converter name of a code page known beyond Windows-1252, or nullptr.
const char* codePageName(int codePage);

// Bytes of a code page that codePageName() knows, turned into text by the converter this
// computer has for it: Qt's, or the system's own on Windows, where Qt is built without ICU.
class Decoder
{
public:
    explicit Decoder(int codePage);
    // False: no converter here for that code page.
    bool isValid() const { return m_valid; }
    // Whole characters in, their text out (stateless); bytes that are no character of the code
    // page come out as the converter shows them (a replacement character).
    QString decode(QByteArrayView bytes);

private:
    [[maybe_unused]] int m_codePage = 0; // read by the system converter on Windows
    bool m_valid = false;
    QStringDecoder m_decoder; // Qt's converter, where Qt has it
};

// Text in a code page that codePageName() knows; a character it lacks becomes the converter's
// substitute. nullopt: no converter here for that code page.
std::optional<QByteArray> encode(int codePage, QStringView text);

} // namespace CodePage
