/*
 * Runs RtfReader over table-driven RTF input and checks the plain text, the runs and the paragraph
 * formats it returns. Most rows wrap a fragment with body(), which puts a fixed rich edit header
 * in front and a final \par after it, so that \f1, \cf2 and the like in a fragment point into that
 * header's font and colour tables. describe and describeRuns turn a Document into a QStringList,
 * so one row can state every run it expects. Later slots feed the reader non-RTF input, broken or
 * hostile input, very deep nesting and oversized counts, and check that it returns sane text.
 */
#include "notes/RtfReader.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace RichText;

namespace {

// The header a rich edit control 2.0 writes in front of a body, with a font table of three
// fonts and a colour table of two colours after the automatic one.
const QByteArray kHeader =
    R"({\rtf1\ansi\ansicpg1252\deff0\deflang1046{\fonttbl{\f0\fswiss\fcharset0 MS Sans Serif;})"
    R"({\f1\fnil\fcharset0 Comic Sans MS;}{\f2\fnil\fcharset2 Symbol;}})"
    "\r\n"
    R"({\colortbl ;\red255\green0\blue0;\red0\green0\blue255;})"
    "\r\n"
    R"(\viewkind4\uc1\pard\f0\fs16 )";

QByteArray body(const QByteArray& content)
{
    // The appended \par closes the fragment's last paragraph, so "x" becomes one paragraph and
    // "um\par" becomes two, the second empty.
    return kHeader + content + "\\par\r\n}\r\n";
}

QString colorText(const std::optional<Color>& color)
{
    if (!color)
        return {};
    // Gives "r.g.b" in decimal, so red 255, green 0, blue 0 gives "255.0.0"; an absent colour
    // gives an empty string.
    return u"%1.%2.%3"_s.arg(color->red).arg(color->green).arg(color->blue);
}

// One run as a short text, so that a table row states the runs it expects.
QString describe(const Run& run)
{
    QStringList parts;
    const RunFormat& f = run.format;
    if (f.bold)
        parts << u"b"_s;
    if (f.italic)
        parts << u"i"_s;
    if (f.underline)
        parts << u"u"_s;
    if (f.strikeOut)
        parts << u"s"_s;
    if (f.script == Script::Subscript)
        parts << u"sub"_s;
    if (f.script == Script::Superscript)
        parts << u"sup"_s;
    // The face and size are compared with the header's \f0 and \fs16, so a run in the header's
    // defaults prints as "text[]"; a font index missing from the table leaves an empty face, shown
    // as "f=".
    if (f.face != u"MS Sans Serif"_s)
        parts << u"f="_s + f.face;
    if (f.sizeHalfPoints != 16)
        parts << u"fs"_s + QString::number(f.sizeHalfPoints);
    if (f.color)
        parts << u"c="_s + colorText(f.color);
    if (f.highlight)
        parts << u"h="_s + colorText(f.highlight);
    return run.text + u'[' + parts.join(u',') + u']';
}

// After each paragraph's runs a "|" is added, so paragraph boundaries show in the list, and an
// empty paragraph shows as a lone "|".
QStringList describeRuns(const Document& document)
{
    QStringList result;
    for (const Paragraph& paragraph : document.paragraphs) {
        for (const Run& run : paragraph.runs)
            result << describe(run);
        result << u"|"_s;
    }
    return result;
}

} // namespace

class TestRtfReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void text_data();
    void text();
    void runs_data();
    void runs();
    void richEditBody();
    void paragraphFormat_data();
    void paragraphFormat();
    void charsets_data();
    void charsets();
    void notRtf_data();
    void notRtf();
    void hostile_data();
    void hostile();
    void deepNesting();
    void unclosedNesting();
    void hugeBinCount();
};

// Each row gives an RTF input and the plain text expected from both reader entry points.
void TestRtfReader::text_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    QTest::newRow("accents") << body(R"(Ol\'e1, voc\'ea est\'e1 a\'ed? Cora\'e7\'e3o)")
                             << u"Olá, você está aí? Coração"_s;
    QTest::newRow("two paragraphs") << body(R"(um\par dois)") << u"um\ndois"_s;
    QTest::newRow("empty paragraph kept") << body(R"(um\par\par tr\'eas)") << u"um\n\ntrês"_s;
    QTest::newRow("trailing empty paragraph")
        << body(R"(um\par)") << u"um\n"_s; // the body's own \par ends the empty last line
    // The first space after \b only ends the control word, so the second space is text.
    QTest::newRow("delimiter space eaten") << body(R"(\b  dois espa\'e7os)") << u" dois espaços"_s;
    QTest::newRow("line breaks in source are not text") << body("ab\r\ncd\nef") << u"abcdef"_s;
    QTest::newRow("euro as \\u") << body(R"(\u8364? 10)") << u"€ 10"_s;
    // The header declares \ansicpg1252, in which byte 0x80 is the euro sign.
    QTest::newRow("euro as byte") << body(R"(\'80 10)") << u"€ 10"_s;
    QTest::newRow("\\uc0 no fallback") << body(R"(\uc0\u8364 x)") << u"€x"_s;
    QTest::newRow("\\uc2 two fallback bytes")
        << body(R"(\uc2\u20013\'d6\'d0x\uc1\u20013?y)") << u"中x中y"_s;
    QTest::newRow("fallback skipped only in its group") << body(R"({\uc3\u8364?}abc)") << u"€abc"_s;
    QTest::newRow("negative \\u") << body(R"(\u-3913?)") << QString(QChar(0xF0B7));
    // -10179 + 65536 = 0xD83D and -8704 + 65536 = 0xDE00; together the two form the surrogate pair
    // of U+1F600.
    QTest::newRow("emoji as surrogates") << body(R"(\u-10179?\u-8704? ok)") << u"\U0001F600 ok"_s;
    // A high surrogate that is not followed by a low one comes out as the replacement character.
    QTest::newRow("lone high surrogate")
        << body(R"(\u-10179?x)") << QString(QChar(QChar::ReplacementCharacter)) + u"x"_s;
    QTest::newRow("tab and line") << body(R"(a\tab b\line c)") << u"a\tb\nc"_s;
    QTest::newRow("escaped specials") << body(R"(\\ \{x\})") << u"\\ {x}"_s;
    // \~, \- and \_ give a no-break space, a soft hyphen and a non-breaking hyphen.
    QTest::newRow("control symbols") << body(R"(a\~b\-c\_d)") << u"a\u00A0b\u00ADc\u2011d"_s;
    QTest::newRow("named symbols")
        << body(R"(\emdash\endash\bullet\lquote x\rquote\ldblquote y\rdblquote)") << u"—–•‘x’“y”"_s;
    QTest::newRow("ignorable destination")
        << body(R"({\*\generator Riched20 5.50.99.2050;}texto)") << u"texto"_s;
    QTest::newRow("unknown ignorable with groups")
        << body(R"({\*\novo {a}{\b b}}texto)") << u"texto"_s;
    // Inside the picture group, \bin3 takes the three raw bytes "}}{" after its delimiter space,
    // so only the following "}" closes the group.
    QTest::newRow("picture skipped")
        << body(R"(antes{\pict\wmetafile8\picw100\pich100 0102ff{}\bin3 }}{}depois)")
        << u"antesdepois"_s;
    // No body() here: a header without a font table, whose \info and \stylesheet groups add no
    // text.
    QTest::newRow("info and stylesheet skipped")
        << QByteArray(R"({\rtf1\ansi{\info{\title T}{\author A}}{\stylesheet{\s0 Normal;}}x\par})")
        << u"x"_s;
    // The starred \fldinst group is dropped and only the \fldrslt text is shown.
    QTest::newRow("field shows its result")
        << body(R"({\field{\*\fldinst HYPERLINK "http://a"}{\fldrslt liga\'e7\'e3o}})")
        << u"ligação"_s;
    // The \pntext group is kept as text, so the bullet and tab show, while the starred \pn group
    // is dropped.
    QTest::newRow("bullet list text as plain text")
        << body(R"({\pntext\f2\'b7\tab}{\*\pn\pnlvlblt\pnf2\pnindent0{\pntxtb\'b7}})"
                R"(\fi-720\li720 item)")
        << u"·\titem"_s;
    QTest::newRow("par in a group") << body(R"({\b um\par}dois)") << u"um\ndois"_s;
    // Each \cell adds a tab and \row ends the line.
    QTest::newRow("table cells") << body(R"(\trowd a\cell b\cell\row)") << u"a\tb\t\n"_s;
    // Text after the outermost group closes is ignored.
    QTest::newRow("text after the closing brace")
        << QByteArray(R"({\rtf1 dentro\par}fora\par)") << u"dentro"_s;
    // A backslash followed by a raw newline counts as a paragraph break.
    QTest::newRow("backslash newline is par") << QByteArray("{\\rtf1 a\\\nb}") << u"a\nb"_s;
    // The explicit length of 9 keeps the embedded NUL in the data; the raw bytes 0x01 and 0x00 and
    // the escaped 0x07 are all dropped.
    QTest::newRow("control characters dropped") << body(QByteArray("a\x01\x00"
                                                                   "b\\'07c",
                                                                   9))
                                                << u"abc"_s;
}

void TestRtfReader::text()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    // Both entry points must agree on every row.
    QCOMPARE(RtfReader::toPlainText(rtf), expected);
    QCOMPARE(RtfReader::read(rtf).plainText(), expected);
}

// Each row lists the expected runs in describe's notation, with "|" ending each paragraph.
void TestRtfReader::runs_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QStringList>("expected");

    // A complete document with its own one-colour table, so \cf1 is red; \cf0 goes back to the
    // automatic colour, and the space before \cf1 stays in the first run.
    QTest::newRow("rich edit sample")
        << QByteArray(
               R"({\rtf1\ansi\ansicpg1252\deff0\deflang1046{\fonttbl{\f0\fswiss\fcharset0 )"
               R"(MS Sans Serif;}{\f1\fnil\fcharset0 Comic Sans MS;}}{\colortbl ;\red255)"
               R"(\green0\blue0;}\viewkind4\uc1\pard\f0\fs16 Ol\'e1 \cf1\b mundo\cf0\b0\par})")
        << QStringList{u"Olá []"_s, u"mundo[b,c=255.0.0]"_s, u"|"_s};
    // Each effect is switched on and then off; \nosupersub ends subscript and \super0 ends
    // superscript.
    QTest::newRow("effects on and off")
        << body(R"(\b b\b0\i i\i0\ul u\ulnone\strike s\strike0\sub 2\nosupersub\super 3\super0 n)")
        << QStringList{u"b[b]"_s,   u"i[i]"_s,   u"u[u]"_s, u"s[s]"_s,
                       u"2[sub]"_s, u"3[sup]"_s, u"n[]"_s,  u"|"_s};
    QTest::newRow("underline variants")
        << body(R"(\uldb a\ul0 b\ulwave c\ulnone d)")
        << QStringList{u"a[u]"_s, u"b[]"_s, u"c[u]"_s, u"d[]"_s, u"|"_s};
    // Colour indexes count from 1 after the automatic entry, so in the header's table \cf2 is
    // 0.0.255 and \highlight1 is 255.0.0.
    QTest::newRow("font, size, colour, highlight")
        << body(R"(\f1\fs28\cf2\highlight1 x\f0\fs16\cf0\highlight0 y)")
        << QStringList{u"x[f=Comic Sans MS,fs28,c=0.0.255,h=255.0.0]"_s, u"y[]"_s, u"|"_s};
    // \cb, the background colour, is read into the highlight field.
    QTest::newRow("cb is a highlight")
        << body(R"(\cb2 x)") << QStringList{u"x[h=0.0.255]"_s, u"|"_s};
    QTest::newRow("group restores format")
        << body(R"(a{\b\i\cf1 b}c)")
        << QStringList{u"a[]"_s, u"b[b,i,c=255.0.0]"_s, u"c[]"_s, u"|"_s};
    // \plain clears bold and returns to the \deff0 font, but resets the size to 24 half-points
    // rather than the header's \fs16.
    QTest::newRow("plain resets to the default font")
        << body(R"(\f1\b\fs30 a\plain b)")
        << QStringList{u"a[b,f=Comic Sans MS,fs30]"_s, u"b[fs24]"_s, u"|"_s};
    QTest::newRow("format survives par")
        << body(R"(\b a\par b)") << QStringList{u"a[b]"_s, u"|"_s, u"b[b]"_s, u"|"_s};
    // Neighbouring runs with equal formats are merged, even across an empty bold toggle and a
    // group.
    QTest::newRow("same format merges")
        << body(R"(a\b\b0 b{c})") << QStringList{u"abc[]"_s, u"|"_s};
    // Colour indexes outside the table give no colour, so both letters merge into one plain run.
    QTest::newRow("colour index out of the table is automatic")
        << body(R"(\cf9 x\highlight7 y)") << QStringList{u"xy[]"_s, u"|"_s};
    QTest::newRow("unknown font keeps text") << body(R"(\f9 x)") << QStringList{u"x[f=]"_s, u"|"_s};
    QTest::newRow("up and dn") << body(R"(\up6 a\up0 b\dn4 c)")
                               << QStringList{u"a[sup]"_s, u"b[]"_s, u"c[sub]"_s, u"|"_s};
}

void TestRtfReader::runs()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QStringList, expected);
    QCOMPARE(describeRuns(RtfReader::read(rtf)), expected);
}

// A body as a rich edit control 2.0 writes it: accents, a centred bold line in another font,
// a bullet list with hanging indent, colours, strike-out, a non-Latin character.
void TestRtfReader::richEditBody()
{
    const QByteArray rtf =
        R"({\rtf1\ansi\ansicpg1252\deff0\deflang1046{\fonttbl{\f0\fswiss\fcharset0 MS Sans Serif;})"
        R"({\f1\fswiss\fprq2\fcharset0 Arial;}{\f2\fnil\fcharset2 Symbol;}})"
        "\r\n"
        R"({\colortbl ;\red0\green0\blue255;\red255\green0\blue0;})"
        "\r\n"
        R"({\*\generator Msftedit 5.41.15.1515;}\viewkind4\uc1\pard\f0\fs16 Reuni\'e3o amanh\'e3 )"
        R"(\'e0s 10h\par)"
        "\r\n"
        R"(\pard\qc\b\f1\fs20 Importante\b0\par)"
        "\r\n"
        R"(\pard{\pntext\f2\'b7\tab}{\*\pn\pnlvlblt\pnf2\pnindent0{\pntxtb\'b7}}\fi-720\li720)"
        R"(\f0\fs16\cf1\ul caf\'e9\cf0\ulnone\par)"
        "\r\n"
        R"({\pntext\f2\'b7\tab}p\'e3o \u8364?2\par)"
        "\r\n"
        R"(\pard\cf2\strike riscado\strike0\cf0\par)"
        "\r\n}\r\n";
    // The body mixes paragraph formats with character formats that carry across paragraphs.
    const Document document = RtfReader::read(rtf);
    QCOMPARE(document.plainText(),
             u"Reunião amanhã às 10h\nImportante\n·\tcafé\n·\tpão €2\nriscado"_s);
    QCOMPARE(document.paragraphs.size(), 5);
    QCOMPARE(document.paragraphs[0].alignment, Alignment::Left);
    QCOMPARE(document.paragraphs[1].alignment, Alignment::Center);
    QCOMPARE(document.paragraphs[2].alignment, Alignment::Left);
    QCOMPARE(document.paragraphs[2].leftIndent, 720);
    QCOMPARE(document.paragraphs[2].firstLineIndent, -720);
    QCOMPARE(document.paragraphs[3].leftIndent, 720); // \pard did not come between them
    // The \pard before the last paragraph clears the indents set for the bullet items.
    QCOMPARE(document.paragraphs[4].leftIndent, 0);
    // The first bullet run is at fs20 because \pard resets only paragraph formats, and the \fs20
    // from "Importante" is still in force until \fs16 follows it.
    QCOMPARE(
        describeRuns(document),
        (QStringList{u"Reunião amanhã às 10h[]"_s, u"|"_s, u"Importante[b,f=Arial,fs20]"_s, u"|"_s,
                     u"·\t[f=Symbol,fs20]"_s, u"café[u,c=0.0.255]"_s, u"|"_s, u"·\t[f=Symbol]"_s,
                     u"pão €2[]"_s, u"|"_s, u"riscado[s,c=255.0.0]"_s, u"|"_s}));
    // The charset of the run's font is kept on each run: Arial has charset 0 and the Symbol bullet
    // has charset 2.
    QCOMPARE(document.paragraphs[1].runs[0].format.charset, 0);
    QCOMPARE(document.paragraphs[2].runs[0].format.charset, 2);
}

// Each row gives one paragraph's expected alignment and its left, right and first-line indents.
void TestRtfReader::paragraphFormat_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("first");

    QTest::newRow("default") << body("x") << int(Alignment::Left) << 0 << 0 << 0;
    QTest::newRow("centre") << body(R"(\qc x)") << int(Alignment::Center) << 0 << 0 << 0;
    QTest::newRow("right") << body(R"(\qr x)") << int(Alignment::Right) << 0 << 0 << 0;
    QTest::newRow("justify") << body(R"(\qj x)") << int(Alignment::Justify) << 0 << 0 << 0;
    QTest::newRow("indents") << body(R"(\li1440\ri720\fi-360 x)") << int(Alignment::Left) << 1440
                             << 720 << -360;
    // \pard discards the centring and indent set before it in the same paragraph.
    QTest::newRow("pard resets") << body(R"(\qc\li100 \pard x)") << int(Alignment::Left) << 0 << 0
                                 << 0;
    // Paragraph properties are taken when the \par comes, so a \qr after the text overrides the
    // earlier \qc.
    QTest::newRow("value at the par wins")
        << body(R"(\qc x\qr)") << int(Alignment::Right) << 0 << 0 << 0;
    // An indent far beyond 32 bits is expected to be clamped to 31680.
    QTest::newRow("huge indent clamped")
        << body(R"(\li99999999999 x)") << int(Alignment::Left) << 31680 << 0 << 0;
}

void TestRtfReader::paragraphFormat()
{
    QFETCH(QByteArray, rtf);
    QFETCH(int, alignment);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, first);
    const Document document = RtfReader::read(rtf);
    QCOMPARE(document.paragraphs.size(), 1);
    const Paragraph& paragraph = document.paragraphs.first();
    QCOMPARE(int(paragraph.alignment), alignment);
    QCOMPARE(paragraph.leftIndent, left);
    QCOMPARE(paragraph.rightIndent, right);
    QCOMPARE(paragraph.firstLineIndent, first);
}

void TestRtfReader::charsets_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    // Fonts with different \fcharset values; f4 has none, so it follows the document's code page.
    const QByteArray fonts =
        R"({\fonttbl{\f0\fnil\fcharset0 Arial;}{\f1\fnil\fcharset204 Arial CYR;})"
        R"({\f2\fnil\fcharset128 MS Gothic;}{\f3\fnil\fcharset161 Arial Greek;})"
        R"({\f4\fnil Plain;}{\f5\fnil\fcharset238 Arial CE;}{\f6\fnil\fcharset134 SimSun;}})";
    // The same byte \'c0 is decoded through the charset of the current font, and going back to \f0
    // gives "À" again.
    QTest::newRow("byte follows the font's charset")
        << QByteArray(R"({\rtf1\ansi\ansicpg1252\deff0)" + fonts +
                      R"(\f0\'c0\f1\'c0\'e1\f3\'c1\f5\'8a\f0\'c0\par})")
        << u"ÀАбΑŠÀ"_s;
    // In the charset 128 font, \'82 is a lead byte that takes the next escaped byte as its trail,
    // so four bytes give two characters.
    QTest::newRow("double-byte Japanese")
        << QByteArray(R"({\rtf1\ansi\deff0)" + fonts + R"(\f2\'82\'a0\'82\'a2 ok\par})")
        << u"あい ok"_s;
    // The trail byte can also be a literal character, here the escaped backslash, so "x" stays
    // separate.
    QTest::newRow("double-byte with a literal trail byte")
        << QByteArray(R"({\rtf1\ansi\deff0)" + fonts + R"(\f2\'95\\x\par})") << u"表x"_s;
    // \'b1 and \'b2 are single-byte characters in this code page, so each one stands alone.
    QTest::newRow("half-width katakana is one byte")
        << QByteArray(R"({\rtf1\ansi\deff0)" + fonts + R"(\f2\'b1\'b2\par})") << u"ｱｲ"_s;
    QTest::newRow("Chinese") << QByteArray(R"({\rtf1\ansi\deff0)" + fonts +
                                           R"(\f6\'d6\'d0\'ce\'c4\par})")
                             << u"中文"_s;
    // f4 has no charset, so it uses \ansicpg1251, while f0 keeps charset 0 and gives "À".
    QTest::newRow("no charset follows ansicpg")
        << QByteArray(R"({\rtf1\ansi\ansicpg1251\deff0)" + fonts + R"(\f4\'c0\f0\'c0\par})")
        << u"АÀ"_s;
    QTest::newRow("no font table follows ansicpg")
        << QByteArray(R"({\rtf1\ansi\ansicpg1253 \'c1\par})") << u"Α"_s;
    // An unrecognised \ansicpg value is expected to decode as Windows-1252.
    QTest::newRow("unknown code page falls back to 1252")
        << QByteArray(R"({\rtf1\ansi\ansicpg99999 \'e9\par})") << u"é"_s;
    // The font name's bytes are decoded in the font's own charset; charsets() checks the face for
    // this tag.
    QTest::newRow("font name in its own charset")
        << QByteArray(R"({\rtf1\ansi{\fonttbl{\f0\fnil\fcharset204 \'d2\'e5\'f1\'f2;}}\f0 x\par})")
        << u"x"_s;
}

void TestRtfReader::charsets()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QCOMPARE(RtfReader::toPlainText(rtf), expected);
    // Only this row has a face and charset worth checking beyond the text.
    if (QByteArray(QTest::currentDataTag()) == "font name in its own charset") {
        const Document document = RtfReader::read(rtf);
        QCOMPARE(document.paragraphs.first().runs.first().format.face, u"Тест"_s);
        QCOMPARE(document.paragraphs.first().runs.first().format.charset, 204);
    }
}

void TestRtfReader::notRtf_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("paragraphs");

    // Empty input gives no paragraphs at all, not one empty one.
    QTest::newRow("empty") << QByteArray() << QString() << 0;
    // Input that is not RTF is read as plain text: the byte 0xE1 comes out as "á", and CRLF and LF
    // both end a paragraph.
    QTest::newRow("plain lines") << QByteArray("ol\xe1\r\nmundo\nfim") << u"olá\nmundo\nfim"_s << 3;
    // Outside RTF, braces and backslashes are ordinary characters.
    QTest::newRow("braces are text") << QByteArray("{x} \\b") << u"{x} \\b"_s << 1;
    // Blank lines and spaces before "{\rtf" do not stop the input from being read as RTF.
    QTest::newRow("leading blanks before rtf")
        << QByteArray("\r\n  {\\rtf1 x\\par}") << u"x"_s << 1;
}

void TestRtfReader::notRtf()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    QFETCH(int, paragraphs);
    const Document document = RtfReader::read(input);
    QCOMPARE(document.plainText(), expected);
    QCOMPARE(document.paragraphs.size(), paragraphs);
}

void TestRtfReader::hostile_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    // With no closing braces at all, the text up to the end is still returned.
    QTest::newRow("missing closing braces")
        << QByteArray(R"({\rtf1 {\b um\par dois)") << u"um\ndois"_s;
    // After the outermost group closes, "b" is ignored, as are the surplus braces.
    QTest::newRow("extra closing braces") << QByteArray(R"({\rtf1 a}}}b)") << u"a"_s;
    QTest::newRow("truncated after backslash") << QByteArray(R"({\rtf1 abc\)") << u"abc"_s;
    QTest::newRow("truncated hex escape") << QByteArray(R"({\rtf1 abc\'e)") << u"abc"_s;
    QTest::newRow("bad hex escape") << QByteArray(R"({\rtf1 a\'zzb})") << u"azzb"_s;
    // A control word cut off at the end of input is dropped, not read as text.
    QTest::newRow("truncated control word") << QByteArray(R"({\rtf1 abc\pa)") << u"abc"_s;
    // Input that ends inside the font table gives no text.
    QTest::newRow("truncated in font table")
        << QByteArray(R"({\rtf1{\fonttbl{\f0\fcharset0 Ari)") << QString();
    // Parameters that overflow 32 bits must not stop the following text from being read.
    QTest::newRow("parameter beyond 32 bits")
        << QByteArray(R"({\rtf1 \fs99999999999999999999 a\cf-99999999999999 b\li4294967297 c})")
        << u"abc"_s;
    QTest::newRow("\\u beyond 16 bits") << QByteArray(R"({\rtf1 \u4294967361?\u-99999999999?x})")
                                        << QString(); // checked below: only the low 16 bits count
    QTest::newRow("huge uc") << QByteArray(R"({\rtf1 \uc99999999999\u65 bcd})") << u"A"_s;
    // A control word or parameter of 100000 characters must still let the following text through.
    QTest::newRow("very long control word")
        << QByteArray("{\\rtf1 \\" + QByteArray(100000, 'a') + " x}") << u"x"_s;
    QTest::newRow("very long parameter")
        << QByteArray("{\\rtf1 \\b" + QByteArray(100000, '9') + " x}") << u"x"_s;
    // A \* that does not follow an opening brace is ignored, and the text around it is kept.
    QTest::newRow("star outside a group start") << QByteArray(R"({\rtf1 a\*b})") << u"ab"_s;
    // The length of 16 keeps the raw NUL in the data; both it and the escaped \'00 are dropped.
    QTest::newRow("nul bytes") << QByteArray("{\\rtf1 a\0b\\'00c}", 16) << u"abc"_s;
}

void TestRtfReader::hostile()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    // Only toPlainText is used here, since the rows check text alone.
    const QString text = RtfReader::toPlainText(rtf);
    if (QByteArray(QTest::currentDataTag()) == "\\u beyond 16 bits") {
        // Only the low 16 bits count; the point is a sane character and no crash.
        QVERIFY(text.startsWith(u'A'));
        QVERIFY(text.endsWith(u'x'));
        return;
    }
    QCOMPARE(text, expected);
}

void TestRtfReader::deepNesting()
{
    // 100,000 nested groups, bold switched on inside: the text shows, the format of the outer
    // group comes back after they close.
    const int depth = 100000;
    QByteArray rtf = "{\\rtf1 a";
    // Each level opens a group that turns bold on, so "deep" is bold only inside them.
    for (int i = 0; i < depth; ++i)
        rtf += "{\\b ";
    rtf += "deep";
    rtf += QByteArray(depth, '}');
    rtf += "z}";
    const Document document = RtfReader::read(rtf);
    QCOMPARE(document.plainText(), u"adeepz"_s);
    const QList<Run>& runs = document.paragraphs.first().runs;
    // Three runs, "a", "deep" and "z": the outer plain format comes back once all the groups
    // close.
    QCOMPARE(runs.size(), 3);
    QVERIFY(runs[1].format.bold);
    QVERIFY(!runs[2].format.bold);
}

void TestRtfReader::unclosedNesting()
{
    // 200000 opening braces that never close; the text before and after them must still come out.
    QByteArray rtf = "{\\rtf1 x";
    rtf += QByteArray(200000, '{');
    rtf += "y";
    QCOMPARE(RtfReader::toPlainText(rtf), u"xy"_s);
}

void TestRtfReader::hugeBinCount()
{
    // The count runs past the end: the binary is skipped and the rest is simply the end.
    QCOMPARE(RtfReader::toPlainText(R"({\rtf1 antes{\pict\bin99999999999999 abc}depois})"),
             u"antes"_s);
    // Binary data may hold braces and backslashes; they are not RTF.
    QCOMPARE(RtfReader::toPlainText("{\\rtf1 a{\\pict\\bin5 }\\{{\\}b}"), u"ab"_s);
    // A negative count skips nothing.
    QCOMPARE(RtfReader::toPlainText(R"({\rtf1 a\bin-5 b})"), u"ab"_s);
}

QTEST_GUILESS_MAIN(TestRtfReader)
#include "TestRtfReader.moc"
