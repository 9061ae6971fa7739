#pragma once

#include "notes/RichText.h"

#include <QByteArray>
#include <QString>

// Writes a document as the RTF of a note body, in the form a rich edit control 2.0 (8-bit)
// reads back to the same text and formatting: Windows-1252 header, font and colour tables,
// characters beyond the code page as \uN? escapes, short lines.
namespace RtfWriter {

inline constexpr char kDefaultFace[] = "MS Sans Serif"; // a run with no face is written in it
inline constexpr int kDefaultSizeHalfPoints = 16;       // 8 points

QByteArray write(const RichText::Document& doc);
// Plain text as a body: one paragraph a line, default font "MS Sans Serif" 8 pt.
QByteArray fromPlainText(const QString& text);

} // namespace RtfWriter
