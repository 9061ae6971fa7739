#pragma once

#include "notes/RichText.h"

#include <QByteArrayView>
#include <QString>

// Reads the RTF of a note body: what a rich edit control writes, and general RTF 1.x.
// Reading never fails: a damaged or truncated body gives what could be read, and input that
// does not start as RTF reads as plain Windows-1252 text, as the rich edit control does.
// Time and memory stay linear in the input whatever it holds.
namespace RtfReader {

RichText::Document read(QByteArrayView rtf);
QString toPlainText(QByteArrayView rtf); // paragraphs joined by '\n'

} // namespace RtfReader
