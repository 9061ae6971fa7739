#include "notes/RtfReader.h"
#include "notes/RtfWriter.h"
#include "ui/note/RtfTextDocument.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

using namespace Qt::StringLiterals;
using namespace RichText;

namespace {

// Three paragraphs: the first in font 0 at fs16 with a red bold word; the second centred with
// margins, an italic underlined word, a \line break and struck text; the third right-aligned in
// the charset 204 font with a green highlight, a subscript digit and a superscript digit. Lines
// end in CR LF.
const QByteArray kRichEditBody =
    R"({\rtf1\ansi\ansicpg1252\deff0\deflang1046{\fonttbl{\f0\fswiss\fcharset0 MS Sans Serif;})"
    R"({\f1\fnil\fcharset0 Comic Sans MS;}{\f2\fnil\fcharset204 Arial CYR;}})"
    "\r\n"
    R"({\colortbl ;\red255\green0\blue0;\red0\green128\blue0;})"
    "\r\n"
    R"(\viewkind4\uc1\pard\f0\fs16 Ol\'e1 \cf1\b mundo\cf0\b0\par)"
    "\r\n"
    R"(\pard\qc\li720\ri360\fi-180\f1\fs24\i\ul t\'edtulo\i0\ulnone\line \strike x\strike0\par)"
    "\r\n"
    R"(\pard\qr\f2\fs16\highlight2\'c4\'e0\highlight0\sub 2\nosupersub\super 3\nosupersub\par)"
    "\r\n}\r\n";

// Returns the format of the character at position, not at a gap: a cursor reports the format of
// the character just before it, so it is placed one past. For position 4 in "Olá mundo" the cursor
// sits at 5 and yields the format of the m.
QTextCharFormat formatAt(QTextDocument& document, int position)
{
    QTextCursor cursor(&document);
    cursor.setPosition(position + 1); // the format of the character before the cursor
    return cursor.charFormat();
}

} // namespace

class TestRtfTextDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsRichEditBody();
    void writesWhatWasRead();
    void writesEditedText();
    void defaultFontFillsGaps();
    void emptyDocument();
    void roundTripThroughEditor_data();
    void roundTripThroughEditor();
    void typedTextInEditor();
};

void TestRtfTextDocument::readsRichEditBody()
{
    QTextDocument document;
    readRtf(&document, kRichEditBody);
    // Each \par ends one of three blocks, and toRawText joins them with U+2029. \line becomes
    // U+2028 inside the second block, so "título" takes offsets 0 to 5 of that block, the break is
    // at 6 and x is at 7.
    QCOMPARE(document.blockCount(), 3);
    QCOMPARE(document.toRawText(), u"Olá mundo\u2029título\u2028x\u2029Да23"_s);

    const QTextBlock first = document.firstBlock();
    QCOMPARE(first.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    const QTextCharFormat ola = formatAt(document, 0);
    QCOMPARE(ola.fontFamilies().toStringList(), QStringList{u"MS Sans Serif"_s});
    // fs counts half-points: fs16 is 8 pt here, and fs24 is 12 pt in the second paragraph.
    QCOMPARE(ola.fontPointSize(), 8.0);
    QVERIFY(ola.fontWeight() < QFont::Bold);
    // No \cf precedes the first run, so it carries no foreground property at all rather than a
    // black one.
    QVERIFY(!ola.hasProperty(QTextFormat::ForegroundBrush));
    const QTextCharFormat mundo = formatAt(document, 4);
    QCOMPARE(mundo.fontWeight(), int(QFont::Bold));
    QCOMPARE(mundo.foreground().color(), QColor(255, 0, 0));

    const QTextBlock second = first.next();
    QCOMPARE(second.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // Twips are 1/1440 inch: li720 is half an inch, 48 px at 96 dpi; ri360 gives 24, and fi-180
    // gives -12.
    QCOMPARE(second.blockFormat().leftMargin(), 48.0); // 720 twips at 96 dpi
    QCOMPARE(second.blockFormat().rightMargin(), 24.0);
    QCOMPARE(second.blockFormat().textIndent(), -12.0);
    const int titulo = second.position();
    QCOMPARE(formatAt(document, titulo).fontFamilies().toStringList(),
             QStringList{u"Comic Sans MS"_s});
    QCOMPARE(formatAt(document, titulo).fontPointSize(), 12.0);
    QVERIFY(formatAt(document, titulo).fontItalic());
    QVERIFY(formatAt(document, titulo).fontUnderline());
    // titulo + 7 skips the six letters and the U+2028 of \line to reach x, which is struck and,
    // after \i0, no longer italic.
    QVERIFY(formatAt(document, titulo + 7).fontStrikeOut());
    QVERIFY(!formatAt(document, titulo + 7).fontItalic());

    const QTextBlock third = second.next();
    QCOMPARE(third.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    const int da = third.position();
    QCOMPARE(formatAt(document, da).background().color(), QColor(0, 128, 0));
    // The charset of the \f2 font entry is kept on the characters as a custom property, so it can
    // be written out again.
    QCOMPARE(formatAt(document, da).intProperty(RtfTextDocument::kCharsetProperty), 204);
    // In "Да23" the digits sit at da + 2 and da + 3, under \sub and \super respectively.
    QCOMPARE(formatAt(document, da + 2).verticalAlignment(), QTextCharFormat::AlignSubScript);
    QCOMPARE(formatAt(document, da + 3).verticalAlignment(), QTextCharFormat::AlignSuperScript);
}

// What the editor shows of a peer's body goes back out with the same text and formatting.
void TestRtfTextDocument::writesWhatWasRead()
{
    QTextDocument document;
    readRtf(&document, kRichEditBody);
    const Document original = RtfReader::read(kRichEditBody);
    const QByteArray written = writeRtf(&document);
    // The comparison is between parsed Documents, so the written RTF may differ byte for byte from
    // kRichEditBody as long as it parses to the same content.
    QCOMPARE(RtfReader::read(written), original);
    // The Cyrillic run keeps its charset, so its letters stay in its font.
    QVERIFY(written.contains(R"(\fcharset204 Arial CYR;)"));
}

void TestRtfTextDocument::writesEditedText()
{
    QTextDocument document;
    document.setDefaultFont(QFont(u"MS Sans Serif"_s, 8));
    QTextCursor cursor(&document);
    cursor.insertText(u"plain "_s);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setForeground(QColor(0, 0, 255));
    cursor.insertText(u"azul"_s, bold);
    QTextCharFormat demi;
    demi.setFontWeight(QFont::DemiBold);
    cursor.insertText(u" meio"_s, demi);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.insertBlock(centred);
    cursor.insertText(u"€ 中 😀"_s);

    const Document back = RtfReader::read(writeRtf(&document));
    QCOMPARE(back.plainText(), u"plain azul meio\n€ 中 😀"_s);
    QCOMPARE(back.paragraphs.size(), 2);
    const QList<Run>& runs = back.paragraphs[0].runs;
    QCOMPARE(runs.size(), 3);
    QCOMPARE(runs[0].format.face, u"MS Sans Serif"_s);
    // The 8 pt default font is not set on any run, yet the first run is written with that face and
    // as 16 half-points.
    QCOMPARE(runs[0].format.sizeHalfPoints, 16);
    QVERIFY(!runs[0].format.bold);
    QVERIFY(runs[1].format.bold);
    QCOMPARE(runs[1].format.color, std::optional<Color>(Color{0, 0, 255}));
    QVERIFY(!runs[2].format.bold); // 600 is not bold for the rich edit control
    QCOMPARE(back.paragraphs[1].alignment, Alignment::Center);
}

void TestRtfTextDocument::defaultFontFillsGaps()
{
    QTextDocument document;
    document.setDefaultFont(QFont(u"Comic Sans MS"_s, 14));
    document.setPlainText(u"sem formato"_s);
    const Document back = RtfTextDocument::toDocument(&document);
    QCOMPARE(back.paragraphs.size(), 1);
    QCOMPARE(back.paragraphs[0].runs.size(), 1);
    QCOMPARE(back.paragraphs[0].runs[0].format.face, u"Comic Sans MS"_s);
    // 14 pt gives 28 half-points. A document filled only through setPlainText has one run whose
    // face and size come entirely from the default font.
    QCOMPARE(back.paragraphs[0].runs[0].format.sizeHalfPoints, 28);
}

void TestRtfTextDocument::emptyDocument()
{
    QTextDocument document;
    readRtf(&document, kRichEditBody);
    readRtf(&document, QByteArray()); // replaces everything
    QVERIFY(document.isEmpty());
    QVERIFY(RtfTextDocument::toDocument(&document).isEmpty());
    // After the reset, both the model conversion and the written bytes must match those of an
    // empty Document.
    QCOMPARE(writeRtf(&document), RtfWriter::write(Document{}));

    // A damaged body shows what could be read.
    readRtf(&document, R"({\rtf1 {\b meio)");
    // The body lacks both closing braces, yet the text read before its end still appears.
    QCOMPARE(document.toPlainText(), u"meio"_s);
}

void TestRtfTextDocument::roundTripThroughEditor_data()
{
    QTest::addColumn<QByteArray>("rtf");

    QTest::newRow("rich edit body") << kRichEditBody;
    QTest::newRow("plain text") << RtfWriter::fromPlainText(u"linha 1\nlinha 2\n\nfim"_s);
    QTest::newRow("unicode") << RtfWriter::fromPlainText(u"Ação €, 中文, 😀 e\ttab"_s);
}

// Body -> editor -> body -> editor gives the same document both times.
void TestRtfTextDocument::roundTripThroughEditor()
{
    QFETCH(QByteArray, rtf);
    const Document original = RtfReader::read(rtf);
    QTextDocument first;
    RtfTextDocument::fromDocument(&first, original);
    // The first compare checks the model conversion alone. The second adds writeRtf and readRtf,
    // so a loss in either step shows against the same original.
    QCOMPARE(RtfTextDocument::toDocument(&first), original);
    QTextDocument second;
    readRtf(&second, writeRtf(&first));
    QCOMPARE(RtfTextDocument::toDocument(&second), original);
}

void TestRtfTextDocument::typedTextInEditor()
{
    QTextEdit edit;
    edit.document()->setDefaultFont(QFont(u"MS Sans Serif"_s, 8));
    edit.show();
    QTest::keyClicks(&edit, u"Oi"_s);
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClicks(&edit, u"{x}\\"_s);
    // Selecting everything before setting italic means every run, across both paragraphs, must
    // come back italic.
    edit.selectAll();
    edit.setFontItalic(true);

    const QByteArray rtf = writeRtf(edit.document());
    QVERIFY(rtf.contains(R"(\{x\}\\)"));
    const Document back = RtfReader::read(rtf);
    QCOMPARE(back.plainText(), u"Oi\n{x}\\"_s);
    for (const Paragraph& paragraph : back.paragraphs) {
        for (const Run& run : paragraph.runs)
            QVERIFY(run.format.italic);
    }
}

QTEST_MAIN(TestRtfTextDocument)
#include "TestRtfTextDocument.moc"
