/*
 * Implements the helpers of RichText: colour conversion from the COLORREF layout, plain text
 * joined from runs and paragraphs, and documents built from plain text. appendText() merges text
 * into the last run when the formats are equal, so neighbouring text of one format stays in one
 * run.
 */
#include "notes/RichText.h"

namespace RichText {

Color Color::fromColorRef(quint32 colorRef)
{
    // Example: 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
    return Color{quint8(colorRef & 0xFF), quint8((colorRef >> 8) & 0xFF),
                 quint8((colorRef >> 16) & 0xFF)};
}

QString Paragraph::text() const
{
    QString result;
    for (const Run& run : runs)
        result += run.text;
    return result;
}

QString Document::plainText() const
{
    QString result;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        if (i > 0)
            result += u'\n';
        result += paragraphs[i].text();
    }
    result.replace(QChar(kLineBreak), QChar(u'\n'));
    return result;
}

void appendText(Paragraph& paragraph, const QString& text, const RunFormat& format)
{
    if (text.isEmpty())
        return;
    if (!paragraph.runs.isEmpty() && paragraph.runs.last().format == format)
        paragraph.runs.last().text += text;
    else
        paragraph.runs.append(Run{text, format});
}

Document fromPlainText(const QString& text, const RunFormat& format)
{
    Document document;
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (start < size) {
        qsizetype end = start;
        while (end < size && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        Paragraph paragraph;
        appendText(paragraph, text.mid(start, end - start), format);
        document.paragraphs.append(std::move(paragraph));
        // A "\r\n" pair counts as one break. When the break is the last character, an empty
        // paragraph follows, so "a\n" gives two paragraphs and "" gives none.
        if (end < size && text[end] == u'\r' && end + 1 < size && text[end + 1] == u'\n')
            ++end;
        if (end + 1 == size)
            document.paragraphs.append(Paragraph{});
        start = end + 1;
    }
    return document;
}

} // namespace RichText
