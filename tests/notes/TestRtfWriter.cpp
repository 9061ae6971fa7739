/*
 * Checks the bytes RtfWriter produces and reads them back with RtfReader. face, paragraph and
 * oneRun build documents with a Windows-1252 Arial font at 16 half-points unless told otherwise,
 * and content cuts the header off so that checks look at the body alone. Many tests end by
 * comparing the read-back Document with the one written, and roundTrip also writes that read-back
 * document again and expects identical bytes.
 */
#include "notes/RtfReader.h"
#include "notes/RtfWriter.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace RichText;

// Registering Document lets roundTrip_data use it as a QTest column type.
Q_DECLARE_METATYPE(RichText::Document)

namespace {

RunFormat face(const QString& name, int sizeHalfPoints = 16, int charset = 0)
{
    RunFormat format;
    format.face = name;
    format.sizeHalfPoints = sizeHalfPoints;
    format.charset = charset;
    return format;
}

Paragraph paragraph(QList<Run> runs, Alignment alignment = Alignment::Left)
{
    Paragraph p;
    p.runs = std::move(runs);
    p.alignment = alignment;
    return p;
}

Document oneRun(const QString& text, const RunFormat& format = face(u"Arial"_s))
{
    return Document{{paragraph({Run{text, format}})}};
}

// The part of the body between the header and the closing brace.
QByteArray content(const QByteArray& rtf)
{
    const qsizetype start = rtf.indexOf("\\viewkind4\\uc1");
    return rtf.mid(start, rtf.lastIndexOf('}') - start);
}

} // namespace

class TestRtfWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void header();
    void emptyDocument();
    void escapes_data();
    void escapes();
    void nonAnsiCharsetUsesUnicode();
    void fontNames_data();
    void fontNames();
    void facesWrittenAlikeShareAnEntry();
    void fontAndColorTables();
    void formatChanges();
    void shortLines();
    void plainText_data();
    void plainText();
    void roundTrip_data();
    void roundTrip();
};

void TestRtfWriter::header()
{
    // Comic Sans MS at size 20 must appear as the only font entry and as \fs20 in the body.
    const QByteArray rtf = RtfWriter::write(oneRun(u"x"_s, face(u"Comic Sans MS"_s, 20)));
    QVERIFY(rtf.startsWith(R"({\rtf1\ansi\ansicpg1252\deff0)"));
    QVERIFY(rtf.contains(R"({\fonttbl{\f0\fnil\fcharset0 Comic Sans MS;}})"));
    QVERIFY(rtf.contains(R"({\colortbl ;})"));
    QVERIFY(rtf.contains(R"(\viewkind4\uc1\pard\f0\fs20 x\par)"));
    QVERIFY(rtf.endsWith("}\r\n"));
    // Braces in the output must balance.
    QCOMPARE(rtf.count('{'), rtf.count('}'));
}

void TestRtfWriter::emptyDocument()
{
    const QByteArray rtf = RtfWriter::write(Document{});
    // Even with no paragraphs, the default MS Sans Serif font and \fs16 are written, with no \par.
    QCOMPARE(rtf, QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil"
                             "\\fcharset0 MS Sans Serif;}}\r\n{\\colortbl ;}\r\n"
                             "\\viewkind4\\uc1\\pard\\f0\\fs16}\r\n"));
    // Reading the empty output back gives an empty document, and fromPlainText of an empty string
    // gives the same bytes.
    QVERIFY(RtfReader::read(rtf).isEmpty());
    QCOMPARE(RtfWriter::fromPlainText(QString()), rtf);

    // One empty paragraph is not the same as none.
    const Document oneEmpty{{Paragraph{}}};
    // An empty paragraph writes a \par, so it reads back as one paragraph and not as none.
    QCOMPARE(RtfReader::read(RtfWriter::write(oneEmpty)), oneEmpty);
}

void TestRtfWriter::escapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");

    // Each row's expected bytes are a substring of the body; a leading space is the delimiter that
    // ends the control word before the text.
    QTest::newRow("ascii") << u"Hello"_s << QByteArray(R"(\fs16 Hello\par)");
    QTest::newRow("specials") << u"a\\b{c}"_s << QByteArray(R"( a\\b\{c\}\par)");
    QTest::newRow("accents as bytes") << u"Olá ção"_s << QByteArray(R"( Ol\'e1 \'e7\'e3o\par)");
    // The euro sign is in Windows-1252 as byte 0x80, and text after a hex escape needs no
    // delimiter.
    QTest::newRow("euro is in the code page") << u"€5"_s << QByteArray(R"(\fs16\'805\par)");
    QTest::newRow("greek as unicode") << u"Ω"_s << QByteArray(R"(\fs16\u937?\par)");
    QTest::newRow("CJK as unicode") << u"中文"_s << QByteArray(R"(\fs16\u20013?\u25991?\par)");
    // Values above 32767 go out as signed 16-bit: 0xF0B7 is 61623, and 61623 - 65536 = -3913.
    QTest::newRow("above 32767 is negative")
        << QString(QChar(0xF0B7)) << QByteArray(R"(\fs16\u-3913?\par)");
    QTest::newRow("emoji as a surrogate pair")
        << u"\U0001F600"_s << QByteArray(R"(\fs16\u-10179?\u-8704?\par)");
    // A lone surrogate becomes U+FFFD, and 65533 - 65536 = -3.
    QTest::newRow("lone surrogate replaced")
        << QString(QChar(0xD800)) << QByteArray(R"(\fs16\u-3?\par)");
    QTest::newRow("tab") << u"a\tb"_s << QByteArray(R"( a\tab b\par)");
    QTest::newRow("line break") << u"a\u2028b"_s << QByteArray(R"( a\line b\par)");
    // A newline inside a run ends the line but not the paragraph.
    QTest::newRow("newline in a run is a line break")
        << u"a\nb"_s << QByteArray(R"( a\line b\par)");
    QTest::newRow("control characters dropped") << u"a\x01\x1f"
                                                   "b"_s
                                                << QByteArray(R"( ab\par)");
    // After the '?' fallback a letter can follow at once, since it cannot extend a control word.
    QTest::newRow("text after unicode needs no space") << u"Ωx"_s << QByteArray(R"(\u937?x\par)");
}

void TestRtfWriter::escapes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    const QByteArray rtf = RtfWriter::write(oneRun(text));
    QVERIFY2(content(rtf).contains(expected), content(rtf).constData());
}

// A byte \'hh in a Cyrillic font would be read in Windows-1251: Latin accents there must go
// as \u, or "é" would come back as "й".
void TestRtfWriter::nonAnsiCharsetUsesUnicode()
{
    const Document document = oneRun(u"é Ж"_s, face(u"Arial CYR"_s, 16, 204));
    const QByteArray rtf = RtfWriter::write(document);
    QVERIFY(content(rtf).contains(R"(\u233? \u1046?)"));
    QVERIFY(rtf.contains(R"(\fcharset204 Arial CYR;)"));
    QCOMPARE(RtfReader::read(rtf), document);

    // A face outside Windows-1252 is written in its charset's code page and reads back.
    const Document cyrillicFace = oneRun(u"x"_s, face(u"Тест"_s, 16, 204));
    const QByteArray faceRtf = RtfWriter::write(cyrillicFace);
    // The Cyrillic face name is written as bytes of the charset's code page and read back as the
    // same face.
    QVERIFY(faceRtf.contains(R"(\fcharset204 \'d2\'e5\'f1\'f2;)"));
    QCOMPARE(RtfReader::read(faceRtf), cyrillicFace);
}

void TestRtfWriter::fontNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("readBack");

    // Each row gives a face, the font table bytes expected for it, and the face read back.
    QTest::newRow("plain") << u"Comic Sans MS"_s << QByteArray(R"(\fcharset0 Comic Sans MS;})")
                           << u"Comic Sans MS"_s;
    QTest::newRow("accent") << u"Fonte Três"_s << QByteArray(R"(\fcharset0 Fonte Tr\'eas;})")
                            << u"Fonte Três"_s;
    QTest::newRow("specials escaped")
        << u"A\\B{C}"_s << QByteArray(R"(\fcharset0 A\\B\{C\};})") << u"A\\B{C}"_s;
    // A semicolon ends a font table entry, so it is dropped from the name.
    QTest::newRow("semicolon dropped") << u"A;B"_s << QByteArray(R"(\fcharset0 AB;})") << u"AB"_s;
    // Characters a face cannot hold in the code page are written as '?', and that is what reads
    // back.
    QTest::newRow("outside the code page") << u"中"_s << QByteArray(R"(\fcharset0 ?;})") << u"?"_s;
}

void TestRtfWriter::fontNames()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, written);
    QFETCH(QString, readBack);
    const QByteArray rtf = RtfWriter::write(oneRun(u"x"_s, face(name)));
    QVERIFY2(rtf.contains(written), rtf.constData());
    const Document back = RtfReader::read(rtf);
    QCOMPARE(back.paragraphs.first().runs.first().format.face, readBack);
    QCOMPARE(back.plainText(), u"x"_s);
}

// Two faces that the code page turns into the same bytes are one font once read back; the
// table says so from the start, and writing what was read gives the same body again.
void TestRtfWriter::facesWrittenAlikeShareAnEntry()
{
    const Document document{{paragraph({Run{u"a"_s, face(u"中Y"_s)}, Run{u"b"_s, face(u"文Y"_s)},
                                        Run{u"c"_s, face(u"Arial"_s)}})}};
    const QByteArray rtf = RtfWriter::write(document);
    QVERIFY2(rtf.contains(R"({\fonttbl{\f0\fnil\fcharset0 ?Y;}{\f1\fnil\fcharset0 Arial;}})"),
             rtf.constData());
    // Runs "a" and "b" share \f0 and have equal formats, so they are written as one stretch of
    // text "ab".
    QVERIFY(content(rtf).contains(R"(\f0\fs16 ab\f1 c)"));
    QCOMPARE(RtfWriter::write(RtfReader::read(rtf)), rtf);
}

void TestRtfWriter::fontAndColorTables()
{
    RunFormat red = face(u"Arial"_s);
    red.color = Color{255, 0, 0};
    RunFormat blueOnYellow = face(u"Courier New"_s);
    blueOnYellow.color = Color{0, 0, 255};
    blueOnYellow.highlight = Color{255, 255, 0};
    RunFormat redAgain = face(u"Arial"_s, 24);
    redAgain.color = Color{255, 0, 0};
    const Document document{{paragraph({Run{u"a"_s, red}, Run{u"b"_s, blueOnYellow}}),
                             paragraph({Run{u"c"_s, redAgain}})}};
    const QByteArray rtf = RtfWriter::write(document);
    // Fonts are numbered in order of first use; colours are numbered from 1, in order of first
    // use, and the repeated red reuses entry 1.
    QVERIFY(
        rtf.contains(R"({\fonttbl{\f0\fnil\fcharset0 Arial;}{\f1\fnil\fcharset0 Courier New;}})"));
    QVERIFY(rtf.contains(
        R"({\colortbl ;\red255\green0\blue0;\red0\green0\blue255;\red255\green255\blue0;})"));
    QVERIFY(content(rtf).contains(R"(\f1\cf2\highlight3 b)"));
    // For run "c", \highlight0 clears the highlight left over from "b", and \fs24 reflects the new
    // size.
    QVERIFY(content(rtf).contains(R"(\f0\fs24\cf1\highlight0 c)"));
    QCOMPARE(RtfReader::read(rtf), document);
}

void TestRtfWriter::formatChanges()
{
    RunFormat plain = face(u"Arial"_s);
    RunFormat all = plain;
    all.bold = all.italic = all.underline = all.strikeOut = true;
    RunFormat sub = plain;
    sub.script = Script::Subscript;
    RunFormat super = plain;
    super.script = Script::Superscript;
    const Document document{
        {paragraph({Run{u"a"_s, plain}, Run{u"b"_s, all}, Run{u"c"_s, plain}, Run{u"d"_s, sub},
                    Run{u"e"_s, super}, Run{u"f"_s, plain}})}};
    const QByteArray body = content(RtfWriter::write(document));
    // Only changed properties are written; effects are ended with their off forms, and \nosupersub
    // returns from superscript to normal.
    QVERIFY2(body.contains(R"( a\b\i\ul\strike b\b0\i0\ulnone\strike0 c\sub d\super e)"
                           R"(\nosupersub f\par)"),
             body.constData());
    QCOMPARE(RtfReader::read(RtfWriter::write(document)), document);

    // Paragraph formats are stated once and reset with \pard when they change.
    Paragraph centred = paragraph({Run{u"x"_s, plain}}, Alignment::Center);
    Paragraph indented = paragraph({Run{u"y"_s, plain}});
    indented.leftIndent = 720;
    indented.firstLineIndent = -360;
    indented.rightIndent = 100;
    // The second centred paragraph repeats no paragraph format, the indented one starts with \pard
    // and its indents, and the empty last paragraph is \pard\par.
    const Document paragraphs{{centred, centred, indented, Paragraph{}}};
    const QByteArray rtf = RtfWriter::write(paragraphs);
    QVERIFY2(content(rtf).contains("\\pard\\f0\\fs16\\qc x\\par\r\nx\\par\r\n"
                                   "\\pard\\fi-360\\li720\\ri100 y\\par\r\n\\pard\\par\r\n"),
             content(rtf).constData());
    QCOMPARE(RtfReader::read(rtf), paragraphs);
}

void TestRtfWriter::shortLines()
{
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += u"palavra "_s + (i % 7 == 0 ? u"ação€中😀 "_s : QString());
    text += QString(3000, u'x');     // no space to break at
    text += QString(500, u'\u00e9'); // only escapes
    const Document document = oneRun(text);
    const QByteArray rtf = RtfWriter::write(document);
    // Every line of the output must be at most 270 bytes long, whether the text has spaces to
    // break at or not.
    for (const QByteArray& line : rtf.split('\n'))
        QVERIFY2(line.size() <= 270, line.left(80).constData());
    QCOMPARE(RtfReader::read(rtf), document);
}

void TestRtfWriter::plainText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("paragraphs");

    // Each row gives the plain text, the expected read-back text and the number of paragraphs.
    QTest::newRow("one line") << u"Olá"_s << u"Olá"_s << 1;
    QTest::newRow("lines") << u"a\nb\nc"_s << u"a\nb\nc"_s << 3;
    // CRLF and a lone CR both become a single paragraph break.
    QTest::newRow("crlf") << u"a\r\nb"_s << u"a\nb"_s << 2;
    QTest::newRow("cr") << u"a\rb"_s << u"a\nb"_s << 2;
    // A final newline leaves an empty last paragraph, so two paragraphs read back.
    QTest::newRow("final newline") << u"a\n"_s << u"a\n"_s << 2;
    QTest::newRow("blank lines") << u"\n\nx"_s << u"\n\nx"_s << 3;
    QTest::newRow("braces and unicode") << u"{€ \\ 中 😀}"_s << u"{€ \\ 中 😀}"_s << 1;
}

void TestRtfWriter::plainText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(int, paragraphs);
    const QByteArray rtf = RtfWriter::fromPlainText(text);
    // fromPlainText always uses MS Sans Serif at \fs16, and every run read back must carry that
    // font and size.
    QVERIFY(rtf.contains(R"({\f0\fnil\fcharset0 MS Sans Serif;})"));
    QVERIFY(rtf.contains(R"(\pard\f0\fs16)"));
    const Document document = RtfReader::read(rtf);
    QCOMPARE(document.plainText(), expected);
    QCOMPARE(document.paragraphs.size(), paragraphs);
    for (const Paragraph& p : document.paragraphs) {
        for (const Run& run : p.runs) {
            QCOMPARE(run.format.face, u"MS Sans Serif"_s);
            QCOMPARE(run.format.sizeHalfPoints, 16);
        }
    }
}

void TestRtfWriter::roundTrip_data()
{
    QTest::addColumn<Document>("document");

    QTest::newRow("portuguese") << oneRun(u"Reunião às 10h: café, pão e maçã; AÇÚCAR"_s);
    QTest::newRow("euro") << oneRun(u"Custa €15,00 ou ‰ — “aspas”"_s);
    QTest::newRow("CJK") << oneRun(u"中文 日本語 한국어"_s, face(u"SimSun"_s, 20, 134));
    QTest::newRow("emoji") << oneRun(u"ok 😀👍🏽 fim"_s);
    QTest::newRow("specials") << oneRun(u"\\{}\t;x\u2028y"_s);

    RunFormat bold = face(u"Comic Sans MS"_s, 28);
    bold.bold = true;
    bold.color = Color{10, 20, 30};
    RunFormat fancy = face(u"Arial"_s, 16);
    fancy.italic = fancy.underline = fancy.strikeOut = true;
    fancy.highlight = Color{255, 255, 0};
    fancy.script = Script::Superscript;
    Paragraph centred = paragraph({Run{u"Título"_s, bold}}, Alignment::Center);
    Paragraph right =
        paragraph({Run{u"a "_s, face(u"Arial"_s)}, Run{u"b²"_s, fancy}}, Alignment::Right);
    Paragraph justified = paragraph({Run{u"justo"_s, face(u"Arial"_s)}}, Alignment::Justify);
    justified.leftIndent = 1440;
    justified.rightIndent = 720;
    justified.firstLineIndent = -360;
    // Centred, right-aligned and justified paragraphs with indents, and two empty paragraphs
    // between them.
    QTest::newRow("mixed formatting")
        << Document{{centred, right, Paragraph{}, justified, Paragraph{}}};
    // Characters written in fonts with charsets other than 0 must still read back unchanged.
    QTest::newRow("symbol charset") << oneRun(u"\u00b7 item"_s, face(u"Symbol"_s, 16, 2));
    QTest::newRow("greek charset") << oneRun(u"αβγ é"_s, face(u"Arial Greek"_s, 16, 161));
}

void TestRtfWriter::roundTrip()
{
    QFETCH(Document, document);
    const QByteArray rtf = RtfWriter::write(document);
    const Document back = RtfReader::read(rtf);
    QCOMPARE(back.plainText(), document.plainText());
    // Paragraph count, alignment and run counts are checked before full equality, so a mismatch
    // points at the part that differs.
    QCOMPARE(back.paragraphs.size(), document.paragraphs.size());
    for (qsizetype i = 0; i < document.paragraphs.size(); ++i) {
        QCOMPARE(back.paragraphs[i].alignment, document.paragraphs[i].alignment);
        QCOMPARE(back.paragraphs[i].runs.size(), document.paragraphs[i].runs.size());
    }
    QVERIFY(back == document);
    // What is written again is byte for byte the same.
    QCOMPARE(RtfWriter::write(back), rtf);
}

QTEST_GUILESS_MAIN(TestRtfWriter)
#include "TestRtfWriter.moc"
