#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Titles, host names and attachment names travel as Windows-1252 bytes. This is the one place
// that converts them. Every byte maps to a character and back, so bytes survive a round trip;
// characters that the code page lacks become '?'.
namespace CodePage {

QString toUnicode(QByteArrayView ansi);
QByteArray fromUnicode(QStringView text);

// The character for one Windows-1252 byte, and the byte for a character (nullopt: none).
char16_t charFor(unsigned char byte);
int byteFor(char32_t ch);

} // namespace CodePage
