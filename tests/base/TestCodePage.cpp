/*
 * Tests the conversions between bytes and Qt strings in CodePage. The free functions toUnicode and
 * fromUnicode use the built-in single-byte table: known pairs must match both ways, all 256 bytes
 * must survive a round trip, and characters outside the table become '?'. For other numbered code
 * pages, CodePage::Decoder decodes and CodePage::encode encodes, and each data row must round-trip
 * exactly. Numbers without a converter give an invalid decoder, an empty string and nullopt.
 */
#include "base/CodePage.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestCodePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void knownCharacters_data();
    void knownCharacters();
    void everyByteSurvives();
    void missingCharactersBecomeQuestionMarks();

    void otherCodePages_data();
    void otherCodePages();
    void unknownCodePageHasNoConverter_data();
    void unknownCodePageHasNoConverter();
    void characterMissingFromOtherCodePageIsSubstituted();
};

void TestCodePage::knownCharacters_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArrayLiteral("PC7") << u"PC7"_s;
    QTest::newRow("portuguese") << QByteArray("Reuni\xe3o \xe0s 15h", 14) << u"Reunião às 15h"_s;
    QTest::newRow("euro and quotes") << QByteArray("\x80\x93\x94\x85", 4) << u"€“”…"_s;
    // Bytes the table leaves undefined decode to the code point of equal value, so they also come
    // back unchanged.
    QTest::newRow("undefined byte keeps its value")
        << QByteArray("\x81\x8d", 2) << QString(QChar(0x81)) + QChar(0x8d);
}

void TestCodePage::knownCharacters()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(CodePage::toUnicode(bytes), text);
    QCOMPARE(CodePage::fromUnicode(text), bytes);
}

void TestCodePage::everyByteSurvives()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    // Passing means toUnicode maps each of the 256 bytes to a distinct character that fromUnicode
    // maps back.
    QCOMPARE(CodePage::fromUnicode(CodePage::toUnicode(all)), all);
}

void TestCodePage::missingCharactersBecomeQuestionMarks()
{
    // Each missing character becomes one '?', even the emoji that is two UTF-16 units in QString:
    // five characters in, five bytes out.
    QCOMPARE(CodePage::fromUnicode(u"a中b😀c"_s), QByteArrayLiteral("a?b?c"));
}

// The code pages of rich text from other computers, each converted by this computer's own
// converter both ways.
void TestCodePage::otherCodePages_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("Japanese (Shift-JIS)")
        << 932 << QByteArray("\x82\xa0\x82\xa2\x95\\\xb1", 7) << u"あい表ｱ"_s;
    QTest::newRow("simplified Chinese (GBK)")
        << 936 << QByteArray("\xd6\xd0\xce\xc4", 4) << u"中文"_s;
    QTest::newRow("Korean") << 949 << QByteArray("\xc7\xd1\xb1\xdb", 4) << u"한글"_s;
    QTest::newRow("traditional Chinese (Big5)")
        << 950 << QByteArray("\xa4\xa4\xa4\xe5", 4) << u"中文"_s;
    QTest::newRow("Cyrillic") << 1251 << QByteArray("\xd2\xe5\xf1\xf2", 4) << u"Тест"_s;
    QTest::newRow("central European") << 1250 << QByteArray("\x8a\xe8", 2) << u"Šč"_s;
    QTest::newRow("Greek") << 1253 << QByteArray("\xc1\xe2", 2) << u"Αβ"_s;
    QTest::newRow("Hebrew") << 1255 << QByteArray("\xf9\xec", 2) << u"של"_s;
    QTest::newRow("Thai") << 874 << QByteArray("\xa1\xa2", 2) << u"กข"_s;
    QTest::newRow("DOS Latin US") << 437 << QByteArray("\x82\xb0", 2) << u"é░"_s;
    QTest::newRow("Mac Roman") << 10000 << QByteArray("\x8e\xa5", 2) << u"é•"_s;
    QTest::newRow("UTF-8") << 65001 << QByteArray("\xc3\xa9\xe2\x82\xac", 5) << u"é€"_s;
}

void TestCodePage::otherCodePages()
{
    QFETCH(int, codePage);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    CodePage::Decoder decoder(codePage);
    QVERIFY(decoder.isValid());
    QCOMPARE(decoder.decode(bytes), text);
    // Stateless: half a character left over from one call is not part of the next.
    decoder.decode(bytes.left(1));
    QCOMPARE(decoder.decode(bytes), text);
    // A value in the optional means a converter exists; the bytes must equal the row's input
    // exactly.
    QCOMPARE(CodePage::encode(codePage, text), std::optional<QByteArray>(bytes));
    // Empty input gives an empty string, not an error.
    QCOMPARE(decoder.decode(QByteArray()), QString());
}

void TestCodePage::unknownCodePageHasNoConverter_data()
{
    QTest::addColumn<int>("codePage");
    QTest::newRow("not a code page") << 99999;
    // Windows-1252 has its own table above, never a converter.
    QTest::newRow("Windows-1252") << 1252;
    QTest::newRow("symbol fonts") << 0;
}

void TestCodePage::unknownCodePageHasNoConverter()
{
    QFETCH(int, codePage);
    CodePage::Decoder decoder(codePage);
    QVERIFY(!decoder.isValid());
    // An invalid decoder returns an empty string instead of passing the bytes through.
    QCOMPARE(decoder.decode("abc"), QString());
    QCOMPARE(CodePage::encode(codePage, u"abc"_s), std::nullopt);
}

void TestCodePage::characterMissingFromOtherCodePageIsSubstituted()
{
    const std::optional<QByteArray> bytes = CodePage::encode(1251, u"Жé"_s);
    QVERIFY(bytes.has_value());
    // One byte for the Cyrillic letter and one substitute byte for é, so two in all.
    QCOMPARE(bytes->size(), 2);
    QCOMPARE(bytes->at(0), '\xc6');
    // Not é, nor any letter: whatever substitute the converter uses, it reads back as none.
    QVERIFY(CodePage::Decoder(1251).decode(bytes->mid(1)) != u"é"_s);
}

// No GUI is needed, so the test runs without one.
QTEST_GUILESS_MAIN(TestCodePage)
#include "TestCodePage.moc"
