#pragma once

#include "notes/RichText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFont>
#include <QTextCharFormat>

class QTextDocument;

// The editor's side of a note body: a RichText::Document shown in a QTextDocument and read
// back from it. Indents are held in twips in the document and in pixels at 96 dpi (15 twips a
// pixel) in the QTextDocument; the font charset rides along as a character-format property so
// text read from a peer is written back with the charset it came with.
namespace RtfTextDocument {

inline constexpr int kCharsetProperty = QTextFormat::UserProperty + 0x51;

// Replaces the whole content of target by the document.
void fromDocument(QTextDocument* target, const RichText::Document& document);
// The content of source; text without a face or size of its own takes the document's default
// font. An empty QTextDocument gives a document with no paragraphs.
RichText::Document toDocument(const QTextDocument* source);

QTextCharFormat toCharFormat(const RichText::RunFormat& format);
RichText::RunFormat fromCharFormat(const QTextCharFormat& format, const QFont& defaultFont);

// Replaces the content of target by the RTF body (which may be damaged: what can be read is
// shown) and writes the content as an RTF body.
void readRtf(QTextDocument* target, QByteArrayView rtf);
QByteArray writeRtf(const QTextDocument* source);

} // namespace RtfTextDocument

using RtfTextDocument::readRtf;
using RtfTextDocument::writeRtf;
