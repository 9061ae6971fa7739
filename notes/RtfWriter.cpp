/*
 * Turns a RichText document into RTF bytes with one private Writer per call. run() sizes the
 * buffer from the text, collectTables() gathers the fonts and colours of runs that have writable
 * text, and writeHeader() writes both tables. Each paragraph then follows as \pard formatting,
 * runs and \par. Run formats are written only where they differ from m_current, the last format
 * written, which is first set whole from the document's first writable run. Every byte passes
 * through word, raw, rawChar or textChar, which track the column for line breaking and whether a
 * control word still needs a space before plain text.
 */
#include "notes/RtfWriter.h"

#include "base/CodePage.h"

#include <QHash>

#include <algorithm>
#include <vector>

using namespace RichText;

namespace {

// Lines are broken after a space once this long, and anywhere once kHardLineLength is reached;
// line breaks in RTF text are not part of the text.
constexpr int kSoftLineLength = 200;
// writeText checks both limits before each character, but word() checks only this one, so a
// control word begun at column 249 runs past 250.
constexpr int kHardLineLength = 250;

// A font table entry as written: the face in the bytes of its charset's code page.
struct FontKey
{
    // Already encoded and stripped by faceBytes, so two faces that encode alike compare equal.
    QByteArray name;
    int charset = 0;
    friend bool operator==(const FontKey&, const FontKey&) = default;
};

// The bytes of a face in the code page its charset stands for. ';' would end the entry and is
// left out; a character the code page lacks becomes '?'.
QByteArray faceBytes(const QString& face, int charset)
{
    const int codePage = CodePage::codePageForCharset(charset, 1252);
    QByteArray bytes;
    if (codePage == 1252) {
        bytes = CodePage::fromUnicode(face);
    } else if (codePage == 0) {
        bytes = face.toLatin1();
    } else {
        // When encode gives no value, the face is encoded as for Windows-1252 instead.
        bytes = CodePage::encode(codePage, face).value_or(CodePage::fromUnicode(face));
    }
    bytes.removeIf([](char c) { return c == ';'; });
    for (char& c : bytes) {
        if (quint8(c) < 0x20 || c == 0x7F)
            c = '?'; // a converter's substitute (0x1A) or a control character
    }
    // Only spaces can be left to trim here, since every other whitespace byte became '?' above.
    return bytes.trimmed();
}

QString effectiveFace(const RunFormat& format)
{
    // Tables and lookups both map an empty face to the default, so fontIndex finds the entry
    // collectTables made.
    return format.face.isEmpty() ? QString::fromLatin1(RtfWriter::kDefaultFace) : format.face;
}

// \'hh can carry a character only where the reader decodes bytes as Windows-1252.
bool bytesAreWindows1252(int charset)
{
    return charset == 0 || charset == 1;
}

// Control characters other than tab and line breaks are left out of the body.
bool isWritable(char16_t ch)
{
    return (ch >= 0x20 && ch != 0x7F) || ch == u'\t' || ch == u'\n' || ch == u'\r';
}

// A run made only of control characters writes nothing, so run(), collectTables and the
// first-format search all skip it by this same test.
bool hasWritableText(const QString& text)
{
    for (QChar ch : text) {
        if (isWritable(ch.unicode()))
            return true;
    }
    return false;
}

class Writer
{
public:
    explicit Writer(const Document& doc) : m_doc(doc) {}
    QByteArray run();

private:
    void collectTables();
    int fontIndex(const RunFormat& format) const;
    int colorIndex(const std::optional<Color>& color) const;
    void writeHeader();
    void writeParagraphFormat(const Paragraph& paragraph);
    void writeRunFormat(const RunFormat& format, bool full);
    void writeText(const QString& text, int charset);

    void word(const char* name);
    void word(const char* name, int value);
    void raw(const char* text);
    void rawChar(char c);
    void textChar(char c);
    void endLine();
    void appendNumber(qint64 value);

    // Borrowed, so the document must outlive the Writer, which lives only inside write().
    const Document& m_doc;
    // Does not touch m_column, so endLine's CR LF does not count toward the line length.
    void put(char c)
    {
        // From an empty buffer the size goes 256, then 768, then 1792.
        if (m_size == m_out.size())
            m_out.resize(m_out.size() * 2 + 256); // grows geometrically, trimmed at the end
        m_out.data()[m_size++] = c;
    }

    QByteArray m_out; // the first m_size bytes are written
    qsizetype m_size = 0;
    // Counted only by rawChar and reset by endLine.
    int m_column = 0;
    // Set after a control word, so the next plain text byte gets a space first and is not read as
    // part of the word or its number.
    bool m_needDelimiter = false;
    // A font's position here is its \fN number, and entry 0 is what fontIndex falls back to.
    std::vector<FontKey> m_fonts;
    // Faces that write the same bytes share one entry, so they read back as one font.
    QHash<std::pair<QString, int>, int> m_fontIndex;
    std::vector<Color> m_colors; // index 0 of the table is the automatic colour
    // The last format written, so writeRunFormat emits only what differs from it.
    RunFormat m_current;
    int m_currentFont = 0;
};

QByteArray Writer::run()
{
    // Per paragraph 16 bytes and per run its length plus 24: one run of 100 characters gives 512 +
    // 16 + 124 = 652, and 652 + 81 = 733 bytes.
    qsizetype estimate = 512;
    for (const Paragraph& paragraph : m_doc.paragraphs) {
        estimate += 16;
        for (const Run& run : paragraph.runs)
            estimate += run.text.size() + 24;
    }
    // resize, not reserve: put writes through data() up to size(), while m_size marks the real
    // end.
    m_out.resize(estimate + estimate / 8);

    // Both tables must be complete before the header, since every \fN and \cfN in the body indexes
    // into them.
    collectTables();
    writeHeader();

    // The first paragraph states the whole character format, as the rich edit control does.
    const Paragraph* previous = nullptr;
    // Used when no run has writable text, so even an empty document states a face and size.
    RunFormat first;
    first.face = QString::fromLatin1(RtfWriter::kDefaultFace);
    first.sizeHalfPoints = RtfWriter::kDefaultSizeHalfPoints;
    bool found = false;
    for (const Paragraph& paragraph : m_doc.paragraphs) {
        for (const Run& run : paragraph.runs) {
            // Only the first run with writable text counts.
            if (!found && hasWritableText(run.text)) {
                first = run.format;
                found = true;
            }
        }
    }
    word("pard");
    // full also sets m_current, so the body's first run writes only what differs from it.
    writeRunFormat(first, true);
    // The \pard above serves the first paragraph; a later change of format needs its own \pard to
    // reset the previous alignment and indents.
    bool pardWritten = true;

    for (const Paragraph& paragraph : m_doc.paragraphs) {
        // A null previous makes the first paragraph write its format; a following paragraph with
        // equal alignment and indents writes nothing and keeps it.
        const bool sameFormat = previous && previous->alignment == paragraph.alignment &&
                                previous->leftIndent == paragraph.leftIndent &&
                                previous->rightIndent == paragraph.rightIndent &&
                                previous->firstLineIndent == paragraph.firstLineIndent;
        if (!sameFormat) {
            if (!pardWritten)
                word("pard");
            writeParagraphFormat(paragraph);
        }
        pardWritten = false;
        for (const Run& run : paragraph.runs) {
            if (!hasWritableText(run.text))
                continue;
            writeRunFormat(run.format, false);
            writeText(run.text, run.format.charset);
        }
        word("par");
        m_needDelimiter = false; // the line break ends \par
        endLine();
        previous = &paragraph;
    }
    // Closes the group opened by {\rtf1 in the header.
    rawChar('}');
    raw("\r\n");
    // Drops the unused tail; the buffer is squeezed only when more than half again the written
    // size is spare, e.g. 1000 bytes written in a capacity over 1500.
    m_out.truncate(m_size);
    if (m_out.capacity() > m_size + m_size / 2)
        m_out.squeeze();
    return std::move(m_out);
}

void Writer::collectTables()
{
    // Keyed by face text and charset; a new pair whose encoded bytes match an existing entry takes
    // that entry's index, so faces differing only in ';' share one.
    auto addFont = [this](const RunFormat& format) {
        std::pair<QString, int> face{effectiveFace(format), format.charset};
        if (m_fontIndex.contains(face))
            return;
        const FontKey key{faceBytes(face.first, face.second), face.second};
        auto it = std::find(m_fonts.begin(), m_fonts.end(), key);
        if (it == m_fonts.end())
            it = m_fonts.insert(m_fonts.end(), key);
        m_fontIndex.insert(face, int(it - m_fonts.begin()));
    };
    // Each colour is kept once, in first-use order; an absent colour adds nothing.
    auto addColor = [this](const std::optional<Color>& color) {
        if (color && std::find(m_colors.begin(), m_colors.end(), *color) == m_colors.end())
            m_colors.push_back(*color);
    };
    for (const Paragraph& paragraph : m_doc.paragraphs) {
        for (const Run& run : paragraph.runs) {
            if (!hasWritableText(run.text))
                continue;
            addFont(run.format);
            addColor(run.format.color);
            addColor(run.format.highlight);
        }
    }
    // A document with no writable text still needs a font 0 for \deff0 and for the \f0 of the
    // first format.
    if (m_fonts.empty())
        m_fonts.push_back(FontKey{RtfWriter::kDefaultFace, 0});
}

int Writer::fontIndex(const RunFormat& format) const
{
    return m_fontIndex.value({effectiveFace(format), format.charset}, 0);
}

int Writer::colorIndex(const std::optional<Color>& color) const
{
    if (!color)
        return 0;
    const auto it = std::find(m_colors.begin(), m_colors.end(), *color);
    // Plus one, because table entry 0 is the automatic colour written as the bare ';' in
    // writeHeader.
    return it == m_colors.end() ? 0 : int(it - m_colors.begin()) + 1;
}

void Writer::writeHeader()
{
    raw("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl");
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        const FontKey& font = m_fonts[i];
        raw("{");
        word("f", int(i));
        word("fnil");
        word("fcharset", font.charset);
        // This space ends \fcharsetN by hand, so the flag is cleared to keep textChar from adding
        // another.
        rawChar(' ');
        m_needDelimiter = false;
        for (char byte : font.name) {
            const quint8 b = quint8(byte);
            // faceBytes already encoded the face in its own code page, so these bytes go as \'hh:
            // byte 0xE9 becomes \'e9.
            if (b >= 0x80) {
                static const char hex[] = "0123456789abcdef";
                rawChar('\\');
                rawChar('\'');
                rawChar(hex[b >> 4]);
                rawChar(hex[b & 15]);
            } else if (b == '\\' || b == '{' || b == '}') {
                rawChar('\\');
                rawChar(byte);
            } else {
                textChar(byte);
            }
        }
        raw(";}");
    }
    raw("}");
    endLine();
    // The bare ';' is entry 0, the automatic colour that colorIndex's plus one skips.
    raw("{\\colortbl ;");
    for (const Color& color : m_colors) {
        word("red", color.red);
        word("green", color.green);
        word("blue", color.blue);
        rawChar(';');
        // The ';' ends \blueN, so no space is owed.
        m_needDelimiter = false;
    }
    raw("}");
    endLine();
    word("viewkind4");
    word("uc1");
}

void Writer::writeParagraphFormat(const Paragraph& paragraph)
{
    // Left and zero indents write nothing, since \pard resets the paragraph to them.
    switch (paragraph.alignment) {
    case Alignment::Left:
        break;
    case Alignment::Center:
        word("qc");
        break;
    case Alignment::Right:
        word("qr");
        break;
    case Alignment::Justify:
        word("qj");
        break;
    }
    if (paragraph.firstLineIndent != 0)
        word("fi", paragraph.firstLineIndent);
    if (paragraph.leftIndent != 0)
        word("li", paragraph.leftIndent);
    if (paragraph.rightIndent != 0)
        word("ri", paragraph.rightIndent);
}

// With full, font and size are always written, while other attributes appear only when set;
// otherwise each is written only when it differs from m_current.
void Writer::writeRunFormat(const RunFormat& format, bool full)
{
    const int font = fontIndex(format);
    if (full || font != m_currentFont)
        word("f", font);
    if (full || format.sizeHalfPoints != m_current.sizeHalfPoints)
        word("fs", std::clamp(format.sizeHalfPoints, 1, 3276)); // what the control takes
    // Without full, a colour that becomes absent writes \cf0, since colorIndex gives 0 for it.
    if ((full && format.color) || format.color != m_current.color)
        word("cf", colorIndex(format.color));
    if ((full && format.highlight) || format.highlight != m_current.highlight)
        word("highlight", colorIndex(format.highlight));
    if ((full && format.bold) || (!full && format.bold != m_current.bold))
        format.bold ? word("b") : word("b", 0);
    if ((full && format.italic) || (!full && format.italic != m_current.italic))
        format.italic ? word("i") : word("i", 0);
    if ((full && format.underline) || (!full && format.underline != m_current.underline))
        format.underline ? word("ul") : word("ulnone");
    if ((full && format.strikeOut) || (!full && format.strikeOut != m_current.strikeOut))
        format.strikeOut ? word("strike") : word("strike", 0);
    if ((full && format.script != Script::Normal) || (!full && format.script != m_current.script)) {
        switch (format.script) {
        case Script::Normal:
            word("nosupersub");
            break;
        case Script::Subscript:
            word("sub");
            break;
        case Script::Superscript:
            word("super");
            break;
        }
    }
    m_current = format;
    m_currentFont = font;
}

void Writer::writeText(const QString& text, int charset)
{
    static const char hex[] = "0123456789abcdef";
    const bool ansi = bytesAreWindows1252(charset);
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* end = p + text.size();
    while (p < end) {
        const char16_t ch = *p++;
        // A soft break falls just before a space, so the space starts the next line, where it is
        // still text.
        if (m_column >= kHardLineLength || (m_column >= kSoftLineLength && ch == ' '))
            endLine();
        if (ch >= 0x20 && ch < 0x7F) {
            if (ch == '\\' || ch == '{' || ch == '}') {
                rawChar('\\');
                rawChar(char(ch));
                // An escaped symbol ends any control word before it, so no space is owed
                // afterwards.
                m_needDelimiter = false;
            } else {
                textChar(char(ch));
            }
            continue;
        }
        if (ch == u'\t') {
            word("tab");
            continue;
        }
        // Every line-break form, ParagraphSeparator included, becomes \line, so text inside a run
        // never starts a new paragraph.
        if (ch == kLineBreak || ch == u'\n' || ch == u'\r' || ch == QChar::ParagraphSeparator) {
            word("line");
            continue;
        }
        if (!isWritable(ch))
            continue;
        if (ansi && ch >= 0x80) {
            const int byte = CodePage::byteFor(ch);
            if (byte >= 0x80) {
                rawChar('\\');
                rawChar('\'');
                rawChar(hex[byte >> 4]);
                rawChar(hex[byte & 15]);
                m_needDelimiter = false;
                continue;
            }
        }
        char16_t unit = ch;
        if (QChar::isHighSurrogate(ch) && p < end && QChar::isLowSurrogate(*p)) {
            // Characters beyond the basic plane go as their two UTF-16 halves.
            word("u", qint16(ch));
            rawChar('?');
            m_needDelimiter = false;
            unit = *p++;
        } else if (QChar::isSurrogate(ch)) {
            unit = QChar::ReplacementCharacter;
        }
        word("u", qint16(unit));
        rawChar('?');
        m_needDelimiter = false;
    }
}

void Writer::word(const char* name)
{
    if (m_column >= kHardLineLength)
        endLine();
    rawChar('\\');
    raw(name);
    m_needDelimiter = true;
}

void Writer::word(const char* name, int value)
{
    word(name);
    // The number follows the name directly and ends at the next space, backslash or delimiter.
    appendNumber(value);
}

void Writer::raw(const char* text)
{
    for (; *text; ++text)
        rawChar(*text);
}

void Writer::rawChar(char c)
{
    put(c);
    ++m_column;
}

void Writer::textChar(char c)
{
    if (m_needDelimiter) {
        rawChar(' ');
        m_needDelimiter = false;
    }
    rawChar(c);
}

void Writer::endLine()
{
    if (m_needDelimiter)
        put(' '); // end the control word before the line break, never after it
    put('\r');
    put('\n');
    m_column = 0;
    m_needDelimiter = false; // the line break ends the control word
}

// Digits are collected least significant first and written in reverse: 305 collects '5', '0', '3'
// and writes 305.
void Writer::appendNumber(qint64 value)
{
    char buffer[24];
    int length = 0;
    const bool negative = value < 0;
    quint64 magnitude = negative ? quint64(-value) : quint64(value);
    do {
        buffer[length++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        rawChar('-');
    while (length > 0)
        rawChar(buffer[--length]);
}

} // namespace

namespace RtfWriter {

QByteArray write(const RichText::Document& doc)
{
    // A fresh Writer per call, so no tables or format carry over between documents.
    return Writer(doc).run();
}

QByteArray fromPlainText(const QString& text)
{
    RunFormat format;
    format.face = QString::fromLatin1(kDefaultFace);
    // Charset 0 lets writeText use \'hh escapes, since bytesAreWindows1252 accepts it.
    format.charset = 0;
    format.sizeHalfPoints = kDefaultSizeHalfPoints;

    return write(RichText::fromPlainText(text, format));
}

} // namespace RtfWriter
