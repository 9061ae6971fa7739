#pragma once

#include <QList>
#include <QString>

#include <optional>

// A small rich-text document: what a note body holds once its RTF is read, and what the RTF
// writer turns back into RTF. Kept free of QtGui so the command line and the headless
// receiver use it too; the editor maps it to and from a QTextDocument.
namespace RichText {

// A colour of the colour table. "No colour" (the automatic colour) is an empty optional.
struct Color
{
    quint8 red = 0;
    quint8 green = 0;
    quint8 blue = 0;

    // COLORREF layout 0x00BBGGRR, as the note's font records store colours.
    static Color fromColorRef(quint32 colorRef);
    quint32 toColorRef() const { return red | (quint32(green) << 8) | (quint32(blue) << 16); }
    friend bool operator==(const Color&, const Color&) = default;
};

enum class Alignment
{
    Left,
    Center,
    Right,
    Justify
};
enum class Script
{
    Normal,
    Subscript,
    Superscript
};

inline constexpr int kDefaultSizeHalfPoints = 24; // 12 points: what RTF assumes without \fs

// Character formatting of a run. An empty face means "the document's default font".
struct RunFormat
{
    QString face;
    int charset = 0; // \fcharset: 0 ANSI (Windows-1252), 204 Cyrillic, 128 Shift-JIS, ...
    int sizeHalfPoints = kDefaultSizeHalfPoints;
    std::optional<Color> color;     // text colour; none = automatic
    std::optional<Color> highlight; // background of the text; none = no highlight
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    Script script = Script::Normal;

    friend bool operator==(const RunFormat&, const RunFormat&) = default;
};

// A stretch of text with one format. Text may hold '\t' and U+2028 (a line break inside the
// paragraph); it never holds a paragraph break.
struct Run
{
    QString text;
    RunFormat format;

    friend bool operator==(const Run&, const Run&) = default;
};

inline constexpr char16_t kLineBreak = 0x2028;

struct Paragraph
{
    Alignment alignment = Alignment::Left;
    int leftIndent = 0;      // twips
    int rightIndent = 0;     // twips
    int firstLineIndent = 0; // twips, relative to the left indent; negative hangs
    QList<Run> runs;

    QString text() const; // runs joined, line breaks kept as U+2028
    friend bool operator==(const Paragraph&, const Paragraph&) = default;
};

struct Document
{
    QList<Paragraph> paragraphs;

    bool isEmpty() const { return paragraphs.isEmpty(); }
    // Paragraphs joined by '\n'; line breaks inside a paragraph become '\n' as well.
    QString plainText() const;
    friend bool operator==(const Document&, const Document&) = default;
};

// Adds text to the paragraph, extending its last run when the format is the same.
void appendText(Paragraph& paragraph, const QString& text, const RunFormat& format);

// Plain text as a document: one paragraph per line ("\r\n", "\r" or "\n"), in one format. A
// final line break ends the last line and opens an empty one, as an editor shows it.
Document fromPlainText(const QString& text, const RunFormat& format);

} // namespace RichText
