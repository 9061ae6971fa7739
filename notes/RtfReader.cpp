#include "notes/RtfReader.h"

#include "base/CodePage.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace RichText;

namespace {

// Groups nested deeper than this share their parent's state: the braces still balance, the
// text is still shown, and memory stays bounded however deep a hostile body nests.
constexpr int kMaxDepth = 256;
// Font names longer than this are cut to this many bytes in fontTableByte().
constexpr int kMaxFontNameBytes = 256;
constexpr int kMaxSizeHalfPoints = 3276; // 1638 points, the rich edit control's largest font
constexpr int kMaxIndent = 31680;        // 22 inches in twips
constexpr int kMaxUnicodeSkip = 16;

} // namespace

namespace {

using CodePage::codePageForCharset;
using CodePage::codePageName;

// Turns the bytes of one code page into text. Single-byte code pages use a table; multi-byte
// ones (the East Asian double-byte pages, UTF-8) gather bytes until a character is whole.
class ByteDecoder
{
public:
    // Page 0 maps each byte to the code point of the same value. For 1252, or a page the decoder
    // cannot handle, the table comes from CodePage::charFor alone. For other single-byte pages, a
    // byte from 0x80 up takes what the decoder gives for that byte alone when that is exactly one
    // character, and keeps charFor's otherwise. The listed multi-byte pages build no table; their
    // bytes are decoded in groups.
    explicit ByteDecoder(int codePage) : m_decoder(codePage)
    {
        if (codePage == 0) {
            for (int b = 0; b < 256; ++b)
                m_table[b] = char16_t(b);
            return;
        }
        const bool convertible = codePage != 1252 && m_decoder.isValid();
        m_multiByte = convertible && (codePage == 932 || codePage == 936 || codePage == 949 ||
                                      codePage == 950 || codePage == 65001);
        if (m_multiByte)
            return;
        for (int b = 0; b < 256; ++b) {
            m_table[b] = CodePage::charFor(quint8(b));
            if (b >= 0x80 && convertible) {
                const char byte = char(b);
                const QString text = m_decoder.decode(QByteArrayView(&byte, 1));
                if (text.size() == 1)
                    m_table[b] = text.at(0).unicode();
            }
        }
    }

    bool multiByte() const { return m_multiByte; }
    char16_t single(quint8 byte) const { return m_table[byte]; }
    QString decode(QByteArrayView bytes) { return m_decoder.decode(bytes); }

    // Whether the gathered bytes end inside a character, so the next byte belongs to it.
    bool needsMore(QByteArrayView bytes, int codePage) const
    {
        // Walks the bytes from the start by character lengths read from lead bytes; a last
        // character that reaches past the end wants more. Example for 65001: E2 82 gives length 3
        // from E2, i becomes 3 > 2, so more is needed; once AC arrives, 3 == 3 and the bytes are
        // decoded.
        qsizetype i = 0;
        if (codePage == 65001) {
            while (i < bytes.size()) {
                const quint8 b = quint8(bytes[i]);
                const int length = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
                i += length;
            }
            return i > bytes.size();
        }
        while (i < bytes.size()) {
            // In the double-byte pages, a byte from 0x81 to 0xFE opens a two-byte character,
            // except 0xA1..0xDF on page 932, which stand alone.
            const quint8 b = quint8(bytes[i]);
            const bool lead =
                b >= 0x81 && b != 0xFF && !(codePage == 932 && b >= 0xA1 && b <= 0xDF);
            i += lead ? 2 : 1;
        }
        return i > bytes.size();
    }

private:
    std::array<char16_t, 256> m_table{};
    bool m_multiByte = false;
    CodePage::Decoder m_decoder;
};

// ---------------------------------------------------------------------------------------------
// Control words

// clang-format off
enum class Kw : quint8 {
    Unknown,
    FontTable, ColorTable, SkipDestination,                                      // destinations
    Ansi, Mac, Pc, Pca, AnsiCodePage, DefaultFont, UnicodeSkip, Unicode, Bin,    // document
    FontCharset, FontCodePage,                                                   // font table
    Red, Green, Blue,                                                            // colour table
    Plain, Font, FontSize, ColorIndex, Highlight, Bold, Italic, Underline,       // characters
    UnderlineNone, Strike, Sub, Super, NoSuperSub, Up, Down,
    Pard, AlignLeft, AlignCenter, AlignRight, AlignJustify,                      // paragraphs
    LeftIndent, RightIndent, FirstIndent,
    Par, Line, Tab, Cell, Symbol,                                                // text
};
// clang-format on

struct KeywordInfo
{
    // symbol is the character a Kw::Symbol word stands for, and 0 for every other word.
    Kw kw = Kw::Unknown;
    char16_t symbol = 0;
};

const std::unordered_map<std::string_view, KeywordInfo>& keywords()
{
    // Built once, on the first call. The keys view string literals, so they stay valid for the
    // program's life; several names map to one Kw (every underline style to Underline, row and
    // page to Par).
    static const std::unordered_map<std::string_view, KeywordInfo> table = [] {
        std::unordered_map<std::string_view, KeywordInfo> t;
        // clang-format off
        const std::pair<std::string_view, Kw> plain[] = {
            {"fonttbl", Kw::FontTable}, {"colortbl", Kw::ColorTable}, {"ansi", Kw::Ansi},
            {"mac", Kw::Mac}, {"pc", Kw::Pc}, {"pca", Kw::Pca}, {"ansicpg", Kw::AnsiCodePage},
            {"deff", Kw::DefaultFont}, {"uc", Kw::UnicodeSkip}, {"u", Kw::Unicode},
            {"bin", Kw::Bin}, {"fcharset", Kw::FontCharset}, {"cpg", Kw::FontCodePage},
            {"red", Kw::Red}, {"green", Kw::Green}, {"blue", Kw::Blue}, {"plain", Kw::Plain},
            {"f", Kw::Font}, {"fs", Kw::FontSize}, {"cf", Kw::ColorIndex},
            {"highlight", Kw::Highlight}, {"cb", Kw::Highlight}, {"chcbpat", Kw::Highlight},
            {"b", Kw::Bold}, {"i", Kw::Italic}, {"ul", Kw::Underline}, {"uld", Kw::Underline},
            {"uldash", Kw::Underline}, {"uldashd", Kw::Underline}, {"uldashdd", Kw::Underline},
            {"uldb", Kw::Underline}, {"ulhwave", Kw::Underline}, {"ulldash", Kw::Underline},
            {"ulth", Kw::Underline}, {"ulthd", Kw::Underline}, {"ulthdash", Kw::Underline},
            {"ulw", Kw::Underline}, {"ulwave", Kw::Underline}, {"ulnone", Kw::UnderlineNone},
            {"strike", Kw::Strike}, {"striked", Kw::Strike}, {"sub", Kw::Sub}, {"super", Kw::Super},
            {"nosupersub", Kw::NoSuperSub}, {"up", Kw::Up}, {"dn", Kw::Down}, {"pard", Kw::Pard},
            {"ql", Kw::AlignLeft}, {"qc", Kw::AlignCenter}, {"qr", Kw::AlignRight},
            {"qj", Kw::AlignJustify}, {"qd", Kw::AlignJustify}, {"li", Kw::LeftIndent},
            {"ri", Kw::RightIndent}, {"fi", Kw::FirstIndent}, {"par", Kw::Par}, {"row", Kw::Par},
            {"page", Kw::Par}, {"line", Kw::Line}, {"softline", Kw::Line}, {"tab", Kw::Tab},
            {"cell", Kw::Cell}, {"nestcell", Kw::Cell},
        };
        // clang-format on
        for (const auto& [name, kw] : plain)
            t[name] = KeywordInfo{kw, 0};
        const std::pair<std::string_view, char16_t> symbols[] = {
            {"emdash", 0x2014},    {"endash", 0x2013},    {"emspace", 0x2003}, {"enspace", 0x2002},
            {"qmspace", 0x2005},   {"bullet", 0x2022},    {"lquote", 0x2018},  {"rquote", 0x2019},
            {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"zwj", 0x200D},     {"zwnj", 0x200C},
            {"zwbo", 0x200B},      {"ltrmark", 0x200E},   {"rtlmark", 0x200F},
        };
        // Each named symbol word yields one fixed character.
        for (const auto& [name, ch] : symbols)
            t[name] = KeywordInfo{Kw::Symbol, ch};
        // Destinations whose content is not text of the document.
        // clang-format off
        const std::string_view skipped[] = {
            "stylesheet", "info", "pict", "object", "objdata", "header", "headerl", "headerr",
            "headerf", "footer", "footerl", "footerr", "footerf", "footnote", "annotation", "atnid",
            "atnauthor", "author", "title", "subject", "operator", "keywords", "doccomm", "comment",
            "creatim", "revtim", "printim", "buptim", "fldinst", "xe", "tc", "txe", "rxe",
            "private", "themedata", "datastore", "latentstyles", "listtable", "listoverridetable",
            "rsidtbl", "generator", "pn", "filetbl", "revtbl", "userprops", "bkmkstart", "bkmkend",
            "shppict", "nonshppict", "shp", "template", "docvar", "ftnsep", "ftnsepc", "ftncn",
            "aftnsep", "aftnsepc", "aftncn", "xmlnstbl", "pgdsctbl", "colorschememapping",
            "mmathPr", "panose", "falt", "fontemb", "fontfile",
        };
        // clang-format on
        for (std::string_view name : skipped)
            t[name] = KeywordInfo{Kw::SkipDestination, 0};
        return t;
    }();
    return table;
}

// ---------------------------------------------------------------------------------------------
// Reader state

enum class Destination : quint8
{
    // Where the current group's text goes: the document, nowhere, or one of the two tables.
    Text,
    Skip,
    FontTable,
    ColorTable
};

struct CharState
{
    int font = -1; // -1: the document's default font
    int size = kDefaultSizeHalfPoints;
    // color and highlight index the colour table; 0 and any index out of range mean no colour (see
    // colorAt).
    int color = 0;
    int highlight = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    Script script = Script::Normal;
};

struct ParaState
{
    Alignment alignment = Alignment::Left;
    int left = 0;
    int right = 0;
    int first = 0;
};

struct GroupState
{
    CharState chr;
    ParaState para;
    Destination destination = Destination::Text;
    int unicodeSkip = 1;
};

struct FontEntry
{
    QString face;
    int charset = 1;  // DEFAULT_CHARSET when the table gives none
    int codePage = 0; // from \cpg; 0: follow the charset
};

// Clamping happens on the 64-bit value before the cast, so a large parameter is bounded instead of
// wrapping.
int clampInt(qint64 value, int low, int high)
{
    return int(std::clamp<qint64>(value, low, high));
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns -1 for a byte that is not a hex digit, which ends a \' escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Bytes that are text as they stand: printable ASCII but the three RTF specials.
constexpr std::array<bool, 256> kPlainText = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x7F; ++c)
        t[c] = c != '\\' && c != '{' && c != '}';
    return t;
}();

class Reader
{
public:
    // Only pointers into the input are kept, so the input must outlive run().
    explicit Reader(QByteArrayView input) : m_p(input.data()), m_end(input.data() + input.size()) {}

    Document run();

private:
    // tokens
    void openGroup();
    void closeGroup();
    void controlWord();
    void controlSymbol();
    void handleKeyword(const KeywordInfo& info, bool hasParameter, qint64 parameter);
    void textBytes();
    void textByte(quint8 byte);

    // control words, by what they change
    bool documentKeyword(Kw kw, bool hasParameter, qint64 parameter);
    void fontTableKeyword(Kw kw, qint64 parameter);
    void colorTableKeyword(Kw kw, qint64 parameter);
    bool destinationKeyword(Kw kw);
    bool characterKeyword(Kw kw, bool hasParameter, qint64 parameter);
    bool paragraphKeyword(Kw kw, qint64 parameter);
    bool specialCharacterKeyword(const KeywordInfo& info, qint64 parameter);

    // text
    void beginText();
    void appendLatin1(const char* from, qsizetype count);
    void appendChar(char16_t ch);
    void appendUnicodeUnit(char16_t unit);
    void flushPendingBytes();
    void flushHighSurrogate();
    void closeRun();
    void endParagraph();
    RunFormat resolveFormat() const;
    ByteDecoder& decoderFor(int codePage);
    int currentCodePage() const;

    // tables
    void fontTableByte(char byte);
    void commitFont();
    void commitColor();
    std::optional<Color> colorAt(int index) const;

    GroupState& state() { return m_stack.back(); }
    const GroupState& state() const { return m_stack.back(); }

    const char* m_p;
    const char* m_end;
    // Set when the outermost group closes; run() stops there and ignores the rest.
    bool m_done = false;

    std::vector<GroupState> m_stack;
    int m_overflow = 0; // groups opened beyond kMaxDepth, sharing the deepest state
    // True from a '{' until the next token, so "\*" marks a destination only as the group's first
    // token.
    bool m_groupStart = false;
    int m_skipCount = 0; // fallback characters still to skip after \u

    // The page of \ansi until \ansicpg, \mac, \pc or \pca changes it.
    int m_documentCodePage = 1252;
    int m_defaultFont = 0;
    // Keyed by font number; the first definition of a number wins (see commitFont).
    QHash<int, FontEntry> m_fonts;
    // Entry 0 is the table's first entry, which colorAt never returns.
    std::vector<std::optional<Color>> m_colors;

    // font table entry being read
    bool m_fontActive = false;
    int m_fontNumber = 0;
    FontEntry m_fontEntry;
    QByteArray m_fontName;

    // colour table entry being read
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorSet = false;

    // One decoder per code page, created on first use. m_decoder points into this map and stays
    // valid because the decoders live behind unique_ptr.
    std::map<int, std::unique_ptr<ByteDecoder>> m_decoders;
    ByteDecoder* m_decoder = nullptr;
    int m_codePage = 1252;
    QByteArray m_pendingBytes; // multi-byte characters still being gathered
    char16_t m_highSurrogate = 0;

    // Starts true so that the first text resolves its format.
    bool m_formatDirty = true;
    RunFormat m_runFormat;
    QString m_text;
    Paragraph m_paragraph;
    Document m_document;
};

Document Reader::run()
{
    // m_decoder must be set before the first text byte, since flushPendingBytes() uses it without
    // a check.
    m_decoder = &decoderFor(m_codePage);
    while (m_p < m_end && !m_done) {
        const char c = *m_p;
        switch (c) {
        case '{':
            ++m_p;
            openGroup();
            break;
        case '}':
            ++m_p;
            closeGroup();
            break;
        case '\\':
            // A backslash as the last byte ends the input.
            if (m_p + 1 >= m_end) {
                m_p = m_end;
            } else if (isLetter(m_p[1])) {
                controlWord();
            } else {
                controlSymbol();
            }
            break;
        // Raw CR and LF are not text in RTF; only \par, or a backslash before a newline, breaks a
        // paragraph.
        case '\r':
        case '\n':
            ++m_p;
            break;
        default:
            // Any other byte ends the group start, so a later "\*" does not count as the group's
            // first token.
            m_groupStart = false;
            textBytes();
            break;
        }
    }
    // Truncated bodies keep what was read so far.
    if (!m_stack.empty()) {
        // The stack is non-empty here only when the document's group never closed; closeGroup()
        // has already flushed a closed one.
        closeRun();
        if (!m_paragraph.runs.isEmpty())
            endParagraph();
    }
    return std::move(m_document);
}

void Reader::openGroup()
{
    flushPendingBytes();
    m_skipCount = 0;
    m_groupStart = true;
    // The first '{' makes the root state, and each deeper group copies its parent's state so it
    // inherits and can change it. Beyond kMaxDepth only m_overflow counts, so those groups share
    // the innermost state; the stack never grows past the reserved size.
    if (m_stack.empty()) {
        m_stack.emplace_back();
        m_stack.reserve(kMaxDepth);
    } else if (int(m_stack.size()) >= kMaxDepth) {
        ++m_overflow;
    } else {
        m_stack.push_back(m_stack.back());
    }
}

void Reader::closeGroup()
{
    flushPendingBytes();
    m_skipCount = 0;
    m_groupStart = false;
    // Overflow groups close first, so the braces still pair with the real stack.
    if (m_overflow > 0) {
        --m_overflow;
        return;
    }
    if (m_stack.empty())
        return;
    const Destination leaving = state().destination;
    // Leaving the font table finishes an entry that has a name but no ';'.
    if (leaving == Destination::FontTable && m_fontActive && !m_fontName.isEmpty())
        commitFont();
    if (m_stack.size() == 1) {
        // The document's own group has ended; anything after it is not part of it.
        closeRun();
        if (!m_paragraph.runs.isEmpty())
            endParagraph();
        m_stack.pop_back();
        m_done = true;
        return;
    }
    m_stack.pop_back();
    // The parent's character state comes back, so the format must be resolved again.
    m_formatDirty = true;
}

void Reader::controlWord()
{
    // Reads letters as the name, then a '-' only when a digit follows it, then digits; one space
    // after them is the delimiter and is consumed. Example: "\fs-24 x" gives name fs and parameter
    // -24, and text resumes at x.
    const char* start = ++m_p;
    while (m_p < m_end && isLetter(*m_p))
        ++m_p;
    const std::string_view name(start, size_t(m_p - start));
    bool negative = false;
    bool hasParameter = false;
    qint64 parameter = 0;
    if (m_p + 1 < m_end && *m_p == '-' && isDigit(m_p[1])) {
        negative = true;
        ++m_p;
    }
    while (m_p < m_end && isDigit(*m_p)) {
        hasParameter = true;
        // Saturate: a parameter beyond 32 bits is clamped, never wrapped.
        if (parameter < (qint64(1) << 40))
            parameter = parameter * 10 + (*m_p - '0');
        ++m_p;
    }
    if (negative)
        parameter = -parameter;
    if (m_p < m_end && *m_p == ' ')
        ++m_p;

    KeywordInfo info;
    // Names longer than 32 letters are not looked up and count as Unknown.
    if (name.size() <= 32) {
        const auto& table = keywords();
        const auto it = table.find(name);
        if (it != table.end())
            info = it->second;
    }

    if (info.kw == Kw::Bin) {
        // Binary data is skipped whatever the destination; a count beyond the input ends it.
        if (hasParameter && parameter > 0)
            m_p += std::min<qint64>(parameter, m_end - m_p);
        m_groupStart = false;
        return;
    }
    if (m_skipCount > 0 && info.kw != Kw::Unicode) {
        --m_skipCount;
        m_groupStart = false;
        return;
    }
    handleKeyword(info, hasParameter, parameter);
    m_groupStart = false;
}

void Reader::controlSymbol()
{
    // A byte follows the backslash, because run() checks it before calling.
    const char symbol = m_p[1];
    m_p += 2;
    if (symbol == '*') {
        // An ignorable destination: whatever it is, it holds nothing we show.
        if (m_groupStart && !m_stack.empty() && m_overflow == 0)
            state().destination = Destination::Skip;
        return;
    }
    m_groupStart = false;
    // Example: "\'e9" gives the byte 0xE9; "\'g" gives nothing and leaves g to be read as text.
    if (symbol == '\'') {
        // Two hex digits; a body cut short after one still gives that one.
        int value = -1;
        for (int digits = 0; digits < 2 && m_p < m_end && hexValue(*m_p) >= 0; ++digits)
            value = (value < 0 ? 0 : value * 16) + hexValue(*m_p++);
        if (value < 0)
            return;
        // A hex escape counts as one fallback character.
        if (m_skipCount > 0) {
            --m_skipCount;
            return;
        }
        textByte(quint8(value));
        return;
    }
    if (m_skipCount > 0) {
        --m_skipCount;
        return;
    }
    if (m_stack.empty())
        return;
    switch (symbol) {
    case '\\':
    case '{':
    case '}':
        textByte(quint8(symbol));
        break;
    // A backslash before a newline acts as \par.
    case '\r':
    case '\n':
        handleKeyword(KeywordInfo{Kw::Par, 0}, false, 0);
        break;
    case '\t':
        handleKeyword(KeywordInfo{Kw::Tab, 0}, false, 0);
        break;
    case '~':
        handleKeyword(KeywordInfo{Kw::Symbol, 0x00A0}, false, 0);
        break;
    case '-':
        handleKeyword(KeywordInfo{Kw::Symbol, 0x00AD}, false, 0);
        break;
    case '_':
        handleKeyword(KeywordInfo{Kw::Symbol, 0x2011}, false, 0);
        break;
    default:
        break; // \: \| and unknown symbols carry nothing to show
    }
}

void Reader::handleKeyword(const KeywordInfo& info, bool hasParameter, qint64 parameter)
{
    // Document words work in any destination; then a skipped destination drops everything, the
    // tables take their own words, and only text reaches the rest.
    if (m_stack.empty())
        return;
    // Document-wide words and the table destinations work in any destination.
    if (documentKeyword(info.kw, hasParameter, parameter))
        return;

    switch (state().destination) {
    case Destination::Skip:
        return;
    case Destination::FontTable:
        fontTableKeyword(info.kw, parameter);
        return;
    case Destination::ColorTable:
        colorTableKeyword(info.kw, parameter);
        return;
    case Destination::Text:
        break;
    }

    if (destinationKeyword(info.kw) || specialCharacterKeyword(info, parameter) ||
        paragraphKeyword(info.kw, parameter))
        return;
    // Only a character word changes the run's format, so only it marks the format dirty.
    if (characterKeyword(info.kw, hasParameter, parameter))
        m_formatDirty = true;
}

bool Reader::documentKeyword(Kw kw, bool hasParameter, qint64 parameter)
{
    GroupState& s = state();
    const int value = clampInt(parameter, -2147483647, 2147483647);
    switch (kw) {
    case Kw::Ansi:
        m_documentCodePage = 1252;
        // A new page changes how later bytes decode, so the decoder is chosen again on the next
        // text.
        m_formatDirty = true;
        return true;
    case Kw::Mac:
        m_documentCodePage = 10000;
        m_formatDirty = true;
        return true;
    case Kw::Pc:
        m_documentCodePage = 437;
        m_formatDirty = true;
        return true;
    case Kw::Pca:
        m_documentCodePage = 850;
        m_formatDirty = true;
        return true;
    case Kw::AnsiCodePage:
        // A page is taken only when CodePage names it or it is 1252; any other value leaves the
        // page as it was.
        if (hasParameter && codePageName(value) != nullptr)
            m_documentCodePage = value;
        else if (hasParameter && value == 1252)
            m_documentCodePage = 1252;
        m_formatDirty = true;
        return true;
    case Kw::DefaultFont:
        if (hasParameter)
            m_defaultFont = value;
        m_formatDirty = true;
        return true;
    case Kw::UnicodeSkip:
        if (hasParameter)
            s.unicodeSkip = clampInt(parameter, 0, kMaxUnicodeSkip);
        return true;
    case Kw::SkipDestination:
        // Overflowing groups share the deepest real group's state, and closing them pops nothing,
        // so a destination set there would outlive its braces.
        if (m_overflow == 0)
            s.destination = Destination::Skip;
        return true;
    default:
        return false;
    }
}

void Reader::fontTableKeyword(Kw kw, qint64 parameter)
{
    switch (kw) {
    case Kw::Font:
        // \f starts an entry, first finishing a previous one that had a name but no ';'.
        if (m_fontActive && !m_fontName.isEmpty())
            commitFont();
        m_fontActive = true;
        m_fontNumber = clampInt(parameter, -2147483647, 2147483647);
        m_fontEntry = FontEntry{};
        m_fontName.clear();
        break;
    case Kw::FontCharset:
        m_fontEntry.charset = clampInt(parameter, 0, 255);
        break;
    case Kw::FontCodePage:
        m_fontEntry.codePage = clampInt(parameter, 0, 65535);
        break;
    case Kw::Unicode:
        m_skipCount = state().unicodeSkip; // names are read as bytes: skip the fallback
        break;
    default:
        break;
    }
}

void Reader::colorTableKeyword(Kw kw, qint64 parameter)
{
    switch (kw) {
    // Any of \red, \green or \blue marks the entry as set; an entry with none of them becomes an
    // empty optional, the automatic colour, at its ';'.
    case Kw::Red:
        m_red = clampInt(parameter, 0, 255);
        m_colorSet = true;
        break;
    case Kw::Green:
        m_green = clampInt(parameter, 0, 255);
        m_colorSet = true;
        break;
    case Kw::Blue:
        m_blue = clampInt(parameter, 0, 255);
        m_colorSet = true;
        break;
    default:
        break;
    }
}

bool Reader::destinationKeyword(Kw kw)
{
    GroupState& s = state();
    switch (kw) {
    case Kw::FontTable:
        // Entering a table resets the entry being read, so nothing unfinished from an earlier
        // table carries over.
        if (m_overflow == 0) {
            s.destination = Destination::FontTable;
            m_fontActive = false;
        }
        return true;
    case Kw::ColorTable:
        if (m_overflow == 0) {
            s.destination = Destination::ColorTable;
            m_red = m_green = m_blue = 0;
            m_colorSet = false;
        }
        return true;
    default:
        return false;
    }
}

bool Reader::characterKeyword(Kw kw, bool hasParameter, qint64 parameter)
{
    CharState& chr = state().chr;
    const int value = clampInt(parameter, -2147483647, 2147483647);
    // A word with no parameter, or with a non-zero one, switches on; "\b0" switches off.
    const bool on = !hasParameter || parameter != 0;
    switch (kw) {
    case Kw::Plain:
        chr = CharState{};
        return true;
    case Kw::Font:
        chr.font = value;
        return true;
    case Kw::FontSize:
        // A size of 0 or less returns to the default 24 half-points; a larger one is capped, so
        // "\fs100000" gives 3276.
        chr.size = value > 0 ? std::min(value, kMaxSizeHalfPoints) : kDefaultSizeHalfPoints;
        return true;
    case Kw::ColorIndex:
        // Negative indexes become 0, which means no colour.
        chr.color = std::max(value, 0);
        return true;
    case Kw::Highlight:
        chr.highlight = std::max(value, 0);
        return true;
    case Kw::Bold:
        chr.bold = on;
        return true;
    case Kw::Italic:
        chr.italic = on;
        return true;
    case Kw::Underline:
        chr.underline = on;
        return true;
    case Kw::UnderlineNone:
        chr.underline = false;
        return true;
    case Kw::Strike:
        chr.strike = on;
        return true;
    case Kw::Sub:
        chr.script = on ? Script::Subscript : Script::Normal;
        return true;
    case Kw::Super:
        chr.script = on ? Script::Superscript : Script::Normal;
        return true;
    case Kw::NoSuperSub:
        chr.script = Script::Normal;
        return true;
    case Kw::Up:
        // Only an explicit 0 returns to normal; any other value, or none, raises or lowers the
        // text, and the distance is not kept.
        chr.script = hasParameter && parameter == 0 ? Script::Normal : Script::Superscript;
        return true;
    case Kw::Down:
        chr.script = hasParameter && parameter == 0 ? Script::Normal : Script::Subscript;
        return true;
    default:
        return false;
    }
}

bool Reader::paragraphKeyword(Kw kw, qint64 parameter)
{
    ParaState& para = state().para;
    switch (kw) {
    case Kw::Pard:
        para = ParaState{};
        return true;
    case Kw::AlignLeft:
        para.alignment = Alignment::Left;
        return true;
    case Kw::AlignCenter:
        para.alignment = Alignment::Center;
        return true;
    case Kw::AlignRight:
        para.alignment = Alignment::Right;
        return true;
    case Kw::AlignJustify:
        para.alignment = Alignment::Justify;
        return true;
    case Kw::LeftIndent:
        // Indents are clamped to plus or minus kMaxIndent twips.
        para.left = clampInt(parameter, -kMaxIndent, kMaxIndent);
        return true;
    case Kw::RightIndent:
        para.right = clampInt(parameter, -kMaxIndent, kMaxIndent);
        return true;
    case Kw::FirstIndent:
        para.first = clampInt(parameter, -kMaxIndent, kMaxIndent);
        return true;
    default:
        return false;
    }
}

bool Reader::specialCharacterKeyword(const KeywordInfo& info, qint64 parameter)
{
    switch (info.kw) {
    case Kw::Unicode: {
        qint64 unit = parameter;
        if (unit < 0)
            unit += 65536;
        appendUnicodeUnit(char16_t(unit & 0xFFFF));
        m_skipCount = state().unicodeSkip;
        return true;
    }
    case Kw::Par:
        // The run is closed before the paragraph ends, so its text lands in this paragraph.
        flushPendingBytes();
        closeRun();
        endParagraph();
        return true;
    case Kw::Line:
        appendChar(kLineBreak);
        return true;
    case Kw::Tab:
    case Kw::Cell:
        appendChar(u'\t');
        return true;
    case Kw::Symbol:
        appendChar(info.symbol);
        return true;
    default:
        return false;
    }
}

void Reader::textBytes()
{
    // In a skipped destination, runs of ordinary bytes are jumped over up to the next special; in
    // text, a run of printable ASCII is appended in one go. Anything else is read one byte at a
    // time.
    if (m_stack.empty()) {
        ++m_p; // text outside the document's group
        return;
    }
    const Destination destination = state().destination;
    // The fast skip is taken only when no fallback is owed; otherwise the byte path below counts
    // the fallback down.
    if (destination == Destination::Skip && m_skipCount == 0) {
        while (m_p < m_end && *m_p != '\\' && *m_p != '{' && *m_p != '}')
            ++m_p;
        return;
    }
    if (destination != Destination::Text) {
        const char c = *m_p++;
        if (m_skipCount > 0) {
            --m_skipCount;
            return;
        }
        if (destination == Destination::FontTable)
            fontTableByte(c);
        else if (destination == Destination::ColorTable && c == ';')
            commitColor();
        return;
    }
    // Byte by byte when a fallback character is owed, when a multi-byte character is half gathered
    // (so its trail byte, even an ASCII one, joins it), or when the byte is not plain text.
    if (m_skipCount > 0 || !m_pendingBytes.isEmpty() || !kPlainText[quint8(*m_p)]) {
        const quint8 c = quint8(*m_p++);
        if (m_skipCount > 0) {
            --m_skipCount;
            return;
        }
        if (c == '\t')
            appendChar(u'\t');
        else if (c >= 0x20 || !m_pendingBytes.isEmpty())
            textByte(c);
        return; // other control characters carry nothing
    }
    const char* start = m_p;
    while (m_p < m_end && kPlainText[quint8(*m_p)])
        ++m_p;
    appendLatin1(start, m_p - start);
}

void Reader::textByte(quint8 byte)
{
    if (m_stack.empty())
        return;
    // Tables and skipped destinations take the byte first; in text it is decoded in the current
    // code page.
    switch (state().destination) {
    case Destination::Text:
        break;
    case Destination::FontTable:
        fontTableByte(char(byte));
        return;
    case Destination::ColorTable:
        if (byte == ';')
            commitColor();
        return;
    case Destination::Skip:
        return;
    }
    beginText();
    if (m_decoder->multiByte()) {
        // In a multi-byte page, an ASCII byte with nothing gathered is a character on its own;
        // otherwise bytes gather until needsMore() says the character is whole.
        if (byte < 0x80 && m_pendingBytes.isEmpty()) {
            appendChar(char16_t(byte));
            return;
        }
        flushHighSurrogate();
        m_pendingBytes.append(char(byte));
        if (!m_decoder->needsMore(m_pendingBytes, m_codePage))
            flushPendingBytes();
        return;
    }
    appendChar(m_decoder->single(byte));
}

void Reader::beginText()
{
    // The format is resolved only when something marked it dirty.
    if (!m_formatDirty)
        return;
    m_formatDirty = false;
    const int codePage = currentCodePage();
    const RunFormat format = resolveFormat();
    // Gathered bytes are decoded with the old decoder before it is switched. The run closes only
    // when the visible format changes, so a change of code page alone keeps one run.
    if (codePage != m_codePage || !(format == m_runFormat)) {
        flushPendingBytes();
        if (!(format == m_runFormat)) {
            closeRun();
            m_runFormat = format;
        }
        m_codePage = codePage;
        m_decoder = &decoderFor(codePage);
    }
}

void Reader::appendLatin1(const char* from, qsizetype count)
{
    // The caller passes only printable ASCII bytes, which are appended as their Latin-1 characters
    // without the decoder.
    beginText();
    flushPendingBytes();
    flushHighSurrogate();
    m_text.append(QLatin1StringView(from, count));
}

void Reader::appendChar(char16_t ch)
{
    // Control characters are dropped before beginText(), so they never open a run.
    if ((ch < 0x20 && ch != u'\t') || ch == 0x7F)
        return; // control characters are not text of a note
    beginText();
    flushPendingBytes();
    flushHighSurrogate();
    m_text.append(QChar(ch));
}

void Reader::appendUnicodeUnit(char16_t unit)
{
    if (unit < 0x20 || unit == 0x7F) {
        if (unit == u'\t')
            appendChar(unit);
        return;
    }
    beginText();
    flushPendingBytes();
    if (QChar::isHighSurrogate(unit)) {
        flushHighSurrogate();
        m_highSurrogate = unit;
        return;
    }
    if (QChar::isLowSurrogate(unit)) {
        if (m_highSurrogate != 0) {
            m_text.append(QChar(m_highSurrogate));
            m_text.append(QChar(unit));
            m_highSurrogate = 0;
        } else {
            m_text.append(QChar(QChar::ReplacementCharacter));
        }
        return;
    }
    flushHighSurrogate();
    m_text.append(QChar(unit));
}

void Reader::flushHighSurrogate()
{
    if (m_highSurrogate != 0) {
        m_text.append(QChar(QChar::ReplacementCharacter)); // a lone half of a pair
        m_highSurrogate = 0;
    }
}

void Reader::flushPendingBytes()
{
    if (m_pendingBytes.isEmpty())
        return;
    // The gathered bytes are decoded as one piece, and the control characters the decoder yields
    // are removed as appendChar() would remove them.
    QString decoded = m_decoder->decode(m_pendingBytes);
    m_pendingBytes.clear();
    decoded.removeIf(
        [](QChar ch) { return (ch.unicode() < 0x20 && ch != u'\t') || ch.unicode() == 0x7F; });
    m_text.append(decoded);
}

void Reader::closeRun()
{
    flushPendingBytes();
    flushHighSurrogate();
    if (m_text.isEmpty())
        return;
    // appendText() extends the paragraph's last run when the formats are equal.
    appendText(m_paragraph, m_text, m_runFormat);
    m_text.clear();
}

void Reader::endParagraph()
{
    // Paragraph formatting is the state at the moment the paragraph ends, so a \qc anywhere in it
    // applies to the whole paragraph.
    const ParaState& para = m_stack.empty() ? ParaState{} : state().para;
    m_paragraph.alignment = para.alignment;
    m_paragraph.leftIndent = para.left;
    m_paragraph.rightIndent = para.right;
    m_paragraph.firstLineIndent = para.first;
    m_document.paragraphs.append(std::move(m_paragraph));
    m_paragraph = Paragraph{};
}

RunFormat Reader::resolveFormat() const
{
    const CharState& c = state().chr;
    RunFormat format;
    // Font -1 means the default font from \deff; a font missing from the table gives an empty face
    // and charset 1.
    const auto font = m_fonts.constFind(c.font < 0 ? m_defaultFont : c.font);
    if (font != m_fonts.constEnd()) {
        format.face = font->face;
        format.charset = font->charset;
    } else {
        format.charset = 1;
    }
    format.sizeHalfPoints = c.size;
    format.color = colorAt(c.color);
    format.highlight = colorAt(c.highlight);
    format.bold = c.bold;
    format.italic = c.italic;
    format.underline = c.underline;
    format.strikeOut = c.strike;
    format.script = c.script;
    return format;
}

int Reader::currentCodePage() const
{
    const CharState& c = state().chr;
    const auto font = m_fonts.constFind(c.font < 0 ? m_defaultFont : c.font);
    if (font == m_fonts.constEnd())
        return m_documentCodePage;
    // A font's \cpg wins when CodePage knows it; otherwise its charset maps to a page, with the
    // document's page as the fallback. Text with no known font uses the document's page.
    if (font->codePage != 0 && (codePageName(font->codePage) || font->codePage == 1252))
        return font->codePage;
    return codePageForCharset(font->charset, m_documentCodePage);
}

ByteDecoder& Reader::decoderFor(int codePage)
{
    // Each page's decoder is built on first use; later calls return the same object.
    std::unique_ptr<ByteDecoder>& decoder = m_decoders[codePage];
    if (!decoder)
        decoder = std::make_unique<ByteDecoder>(codePage);
    return *decoder;
}

std::optional<Color> Reader::colorAt(int index) const
{
    // Index 0 and any index outside the table mean no colour. Example:
    // "{\colortbl;\red255\green0\blue0;}" gives the entries [none, red], and \cf1 is red.
    if (index <= 0 || size_t(index) >= m_colors.size())
        return std::nullopt;
    return m_colors[size_t(index)];
}

void Reader::fontTableByte(char byte)
{
    if (!m_fontActive)
        return;
    // ';' ends the entry; control bytes and bytes beyond kMaxFontNameBytes are dropped.
    if (byte == ';') {
        commitFont();
        return;
    }
    if (quint8(byte) >= 0x20 && byte != 0x7F && m_fontName.size() < kMaxFontNameBytes)
        m_fontName.append(byte);
}

void Reader::commitFont()
{
    int codePage = m_fontEntry.codePage;
    // The name's bytes are decoded in the font's own page, from \cpg when known or else from
    // \fcharset.
    if (codePage == 0 || (!codePageName(codePage) && codePage != 1252))
        codePage = codePageForCharset(m_fontEntry.charset, m_documentCodePage);
    ByteDecoder& decoder = decoderFor(codePage);
    QString face;
    if (decoder.multiByte()) {
        face = decoder.decode(m_fontName);
    } else {
        face.reserve(m_fontName.size());
        for (char b : std::as_const(m_fontName))
            face.append(QChar(decoder.single(quint8(b))));
    }
    face.removeIf([](QChar ch) { return ch.unicode() < 0x20 || ch.unicode() == 0x7F; });
    m_fontEntry.face = face.trimmed();
    // The first definition of a font number is kept, and later ones are ignored.
    if (!m_fonts.contains(m_fontNumber))
        m_fonts.insert(m_fontNumber, m_fontEntry);
    m_fontActive = false;
    m_fontName.clear();
    m_formatDirty = true;
}

void Reader::commitColor()
{
    // Each ';' adds one entry, so entry indexes follow the table's order.
    if (m_colorSet)
        m_colors.push_back(Color{quint8(m_red), quint8(m_green), quint8(m_blue)});
    else
        m_colors.push_back(std::nullopt);
    m_red = m_green = m_blue = 0;
    m_colorSet = false;
    m_formatDirty = true;
}

// Input that is not RTF: the rich edit control shows it as plain text, one paragraph a line.
Document readPlain(QByteArrayView bytes)
{
    // NUL characters are removed before the text is split into lines.
    QString text = CodePage::toUnicode(bytes);
    text.remove(QChar(0));
    return RichText::fromPlainText(text, RunFormat{});
}

} // namespace

namespace RtfReader {

RichText::Document read(QByteArrayView rtf)
{
    qsizetype start = 0;
    // Leading whitespace is skipped only for the signature test; plain input goes to readPlain()
    // whole, and the Reader starts at the first '{'.
    while (start < rtf.size() &&
           (rtf[start] == ' ' || rtf[start] == '\t' || rtf[start] == '\r' || rtf[start] == '\n'))
        ++start;
    const QByteArrayView body = rtf.sliced(start);
    if (!body.startsWith("{\\rtf"))
        return readPlain(rtf);
    return Reader(body).run();
}

QString toPlainText(QByteArrayView rtf)
{
    return read(rtf).plainText();
}

} // namespace RtfReader
