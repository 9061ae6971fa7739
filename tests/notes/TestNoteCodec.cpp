/*
 * Checks that NoteCodec turns note bytes into a NoteRecord and back. A hand-built sample is
 * decoded field by field and must re-encode to the same bytes. Built records must round-trip.
 * Damaged input must fail with a message naming the broken part. The tests probe the layout
 * directly: a 244-byte header with the sender address at 228, the body length at 236, the
 * attachment count at 240 and the title length at 242, then the title, the body and each
 * attachment as a NUL-ended name, a 32-bit length and its data.
 */
#include "base/CodePage.h"
#include "notes/LocalTime.h"
#include "notes/NoteCodec.h"

#include "TestSupport.h"

#include <QDateTime>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

// Decoding checks first that this file is 444 bytes, so a changed sample shows up there before any
// field check.
QByteArray fixture()
{
    return readFile(QStringLiteral(QUILLPOST_TEST_DATA "/notes/sample.note"));
}

// A header with the given lengths and everything else zero.
QByteArray header(quint32 body, quint16 attachments, quint16 title)
{
    // Every byte not set here stays zero, so the eight time fields read as the all-zero time,
    // which lenientFields shows decodes to 0 instead of failing.
    QByteArray h(NoteCodec::kHeaderSize, '\0');
    // The encoder always writes 1 in byte 0, and roundTrip checks it; lenientFields shows that
    // other values still decode.
    h[0] = 1;
    // The lengths are little-endian, so header(10, 0, 0) puts the bytes 0A 00 00 00 at offsets 236
    // to 239.
    qToLittleEndian<quint32>(body, h.data() + 236);
    qToLittleEndian<quint16>(attachments, h.data() + 240);
    qToLittleEndian<quint16>(title, h.data() + 242);
    return h;
}

// Writes eight little-endian 16-bit fields from offset 32, in the order year, month, day of week,
// day, hour, minute, second and milliseconds, as timeConversion's rows show. The record is taken
// by value, so the caller's copy is not changed.
QByteArray withTime(QByteArray record, std::array<quint16, 8> st)
{
    for (int i = 0; i < 8; ++i)
        qToLittleEndian<quint16>(st[size_t(i)], record.data() + 32 + 2 * i);
    return record;
}

// Sets every field to something other than its default, so a field the codec drops or misplaces
// shows up. The record has a negative left edge, a title with characters beyond ASCII, and three
// attachments: one empty and one of 70000 bytes, more than 16 bits can count.
NoteRecord richNote()
{
    NoteRecord n;
    n.windowRect = {-50, 10, 250, 310};
    n.backColor = 0x00C0FFFF;
    n.titleColorBegin = 0x00112233;
    n.titleColorEnd = 0x00445566;
    n.noteTime = 1700000000;
    n.titleFont = CharFormat::make(u"Comic Sans MS"_s, 280, CharFormat::kBold, 0xFF, 0, 0x22);
    n.textFont = CharFormat::make(u"Courier New"_s, 200, CharFormat::kItalic | 0x8, 0x00808000);
    n.statusFont = CharFormat::make(u"Arial"_s, 140, CharFormat::kUnderline, 0x00404040, 2);
    n.senderAddress = {192, 168, 0, 5};
    n.topMost = true;
    // The title is given as text but held as bytes in title; titleText() turns those bytes back
    // into text.
    n.setTitleText(u"Reunião às 15h — €"_s);
    n.body = QByteArrayLiteral("{\\rtf1\\ansi body}");
    n.attachments = {CMemoryStream::fromBytes(QByteArrayLiteral("one"), u"um.txt"_s),
                     CMemoryStream::fromBytes(QByteArray(), u"vazio"_s),
                     CMemoryStream::fromBytes(QByteArray(70000, 'x'), u"grande.bin"_s)};
    return n;
}

// A failed QCOMPARE or QVERIFY here returns only from this helper, so the calling test records the
// failure and goes on. Fonts are compared with == through QVERIFY.
void compareNotes(const NoteRecord& a, const NoteRecord& b)
{
    QCOMPARE(a.windowRect, b.windowRect);
    QCOMPARE(a.backColor, b.backColor);
    QCOMPARE(a.titleColorBegin, b.titleColorBegin);
    QCOMPARE(a.titleColorEnd, b.titleColorEnd);
    QCOMPARE(a.noteTime, b.noteTime);
    QVERIFY(a.titleFont == b.titleFont);
    QVERIFY(a.textFont == b.textFont);
    QVERIFY(a.statusFont == b.statusFont);
    QCOMPARE(a.senderAddress, b.senderAddress);
    QCOMPARE(a.topMost, b.topMost);
    QCOMPARE(a.title, b.title);
    QCOMPARE(a.body, b.body);
    QCOMPARE(a.attachments.size(), b.attachments.size());
    // Attachments are compared by name and by the bytes from bytes(), not by their stream
    // positions.
    for (int i = 0; i < a.attachments.size(); ++i) {
        QCOMPARE(a.attachments[i].GetName(), b.attachments[i].GetName());
        QCOMPARE(a.attachments[i].bytes(), b.attachments[i].bytes());
    }
}

} // namespace

class TestNoteCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodesHandBuiltFixture();
    void fixtureReencodesToSameBytes();
    void roundTrip_data();
    void roundTrip();
    void emptyNoteIsHeaderPlusBody();
    void zeroLengthAttachmentLayout();
    void senderOverrideChangesOnlyThatField();
    void failures_data();
    void failures();
    void lenientFields_data();
    void lenientFields();
    void longTitleKeepsFirst255Bytes();
    void trailingBytesAreIgnored();
    void timeConversion_data();
    void timeConversion();
};

void TestNoteCodec::decodesHandBuiltFixture()
{
    const QByteArray bytes = fixture();
    // The 444 bytes are the 244-byte header, the title, a 161-byte body and two attachments, the
    // second with length 0.
    QCOMPARE(bytes.size(), 444);
    Result<NoteRecord> r = NoteCodec::decode(bytes);
    QVERIFY2(r.ok(), qPrintable(r.error()));
    const NoteRecord& n = r.value();
    QCOMPARE(n.windowRect, (NoteRect{100, 120, 300, 320}));
    QCOMPARE(n.backColor, 0x0080FFFFu);
    QCOMPARE(n.titleColorBegin, 0x00FF0000u);
    QCOMPARE(n.titleColorEnd, 0x000000FFu);
    // Tests run in UTC: the stored local time is the UTC time.
    QCOMPARE(n.noteTime, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC).toSecsSinceEpoch());
    QCOMPARE(n.titleFont.faceName(), u"Comic Sans MS"_s);
    QCOMPARE(n.titleFont.height(), 240);
    QCOMPARE(n.titleFont.effects(), CharFormat::kBold);
    QCOMPARE(n.titleFont.color(), 0x000000FFu);
    // After decoding, the title font's mask is the full mask.
    QCOMPARE(n.titleFont.mask(), CharFormat::kFullMask);
    QCOMPARE(n.textFont.faceName(), u"MS Sans Serif"_s);
    QCOMPARE(n.textFont.height(), 160);
    QCOMPARE(n.statusFont.faceName(), u"Arial"_s);
    QCOMPARE(n.statusFont.effects(), CharFormat::kItalic);
    QCOMPARE(n.senderAddress, (Ipv4Bytes{10, 0, 0, 7}));
    QVERIFY(n.topMost);
    QCOMPARE(n.titleText(), u"Olá mundo"_s);
    QVERIFY(n.body.startsWith("{\\rtf1\\ansi"));
    QCOMPARE(n.body.size(), 161);
    QCOMPARE(n.attachments.size(), 2);
    QCOMPARE(n.attachments[0].GetName(), u"a.txt"_s);
    QCOMPARE(n.attachments[0].bytes(), QByteArrayLiteral("hello\n"));
    QCOMPARE(n.attachments[1].GetName(), u"vazio.bin"_s);
    QCOMPARE(n.attachments[1].GetLength(), 0u);
}

void TestNoteCodec::fixtureReencodesToSameBytes()
{
    const QByteArray bytes = fixture();
    Result<NoteRecord> r = NoteCodec::decode(bytes);
    QVERIFY(r.ok());
    // This holds only because the sample's tag is 1 and its reserved bytes are zero. lenientFields
    // shows that other values there come back as 1 and zero.
    QCOMPARE(NoteCodec::encode(r.value()), bytes);
}

void TestNoteCodec::roundTrip_data()
{
    QTest::addColumn<NoteRecord>("note");

    QTest::newRow("default") << NoteRecord();
    QTest::newRow("rich") << richNote();

    NoteRecord emptyTitle = richNote();
    emptyTitle.title.clear();
    QTest::newRow("empty title") << emptyTitle;

    NoteRecord longName;
    longName.attachments = {
        CMemoryStream::fromBytes(QByteArrayLiteral("data"), QString(259, u'n'))};
    // 259 characters is the longest name that decodes. With its NUL it fills the 260 bytes the
    // decoder searches, and a longer name fails with a message naming 259.
    QTest::newRow("259-character attachment name") << longName;

    NoteRecord accentedName;
    accentedName.attachments = {
        CMemoryStream::fromBytes(QByteArray(1, '\0'), u"relatório ção.pdf"_s)};
    QTest::newRow("accented attachment name") << accentedName;

    NoteRecord notTop = richNote();
    notTop.topMost = false;
    notTop.senderAddress = {};
    QTest::newRow("not on top, made here") << notTop;

    NoteRecord everyByte;
    // Bytes 1 to 255 make a 255-byte title, the most that decoding keeps (see
    // longTitleKeepsFirst255Bytes).
    for (int b = 1; b < 256; ++b)
        everyByte.title.append(char(b));
    QTest::newRow("every title byte") << everyByte;
}

void TestNoteCodec::roundTrip()
{
    QFETCH(NoteRecord, note);
    const QByteArray bytes = NoteCodec::encode(note);
    // encodedSize must predict the encoder's output exactly, byte for byte in count.
    QCOMPARE(bytes.size(), NoteCodec::encodedSize(note));
    QCOMPARE(quint8(bytes[0]), quint8(1));
    Result<NoteRecord> back = NoteCodec::decode(bytes);
    QVERIFY2(back.ok(), qPrintable(back.error()));
    compareNotes(back.value(), note);
    // Decoding and then encoding again must give the same bytes as the first encoding.
    QCOMPARE(NoteCodec::encode(back.value()), bytes);
}

void TestNoteCodec::emptyNoteIsHeaderPlusBody()
{
    NoteRecord n;
    n.body = QByteArrayLiteral("{\\rtf1 }");
    const QByteArray bytes = NoteCodec::encode(n);
    // No title and no attachments add no bytes: the 8-byte body "{\rtf1 }" gives 244 + 8 = 252.
    QCOMPARE(bytes.size(), 244 + n.body.size());
    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 242), quint16(0));
    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 240), quint16(0));
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 236), quint32(n.body.size()));
}

void TestNoteCodec::zeroLengthAttachmentLayout()
{
    NoteRecord n;
    n.attachments = {CMemoryStream::fromBytes(QByteArray(), u"x.bin"_s)};
    const QByteArray bytes = NoteCodec::encode(n);
    // The attachment is its 5-byte name, the NUL, and four zero bytes for the length, with no
    // data: 10 bytes from offset 244.
    QCOMPARE(bytes.mid(244), QByteArray("x.bin\0\0\0\0\0", 10));
}

void TestNoteCodec::senderOverrideChangesOnlyThatField()
{
    const NoteRecord n = richNote();
    const QByteArray file = NoteCodec::encode(n);
    // The second argument replaces only the sender address in the output. The record itself keeps
    // 192.168.0.5.
    const QByteArray wire = NoteCodec::encode(n, Ipv4Bytes{127, 0, 0, 2});
    QCOMPARE(wire.size(), file.size());
    QCOMPARE(wire.mid(228, 4), QByteArray("\x7f\x00\x00\x02", 4));
    QCOMPARE(file.mid(228, 4), QByteArray("\xc0\xa8\x00\x05", 4));
    // Apart from the four address bytes at 228 to 231, the two encodings are identical.
    QCOMPARE(wire.left(228) + wire.mid(232), file.left(228) + file.mid(232));
}

// Each row's expected text is a word the error message must contain, naming the part that was cut
// or out of range.
void TestNoteCodec::failures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QByteArray() << u"incompleta"_s;
    QTest::newRow("short header") << QByteArray(243, '\0') << u"incompleta"_s;
    // The title length is 5, but only 3 bytes follow the header.
    QTest::newRow("title missing") << header(0, 0, 5) + "abc" << u"título"_s;
    QTest::newRow("body short") << header(10, 0, 0) + "123456789" << u"corpo"_s;
    QTest::newRow("attachment name cut") << header(0, 1, 0) + "abc" << u"nome"_s;
    // The name "a" and its NUL are followed by only two of the four length bytes.
    QTest::newRow("attachment length cut")
        << header(0, 1, 0) + QByteArray("a\0\1\0", 4) << u"tamanho"_s;
    // The length says 5, but only 4 data bytes follow.
    QTest::newRow("attachment data short")
        << header(0, 1, 0) + QByteArray("a\0\x05\0\0\0abcd", 10) << u"anexo"_s;
    // The count says 2, but the input ends after one complete empty attachment.
    QTest::newRow("second attachment missing")
        << header(0, 2, 0) + QByteArray("a\0\0\0\0\0", 6) << u"nome"_s;
    QTest::newRow("name without NUL in 260 bytes")
        << header(0, 1, 0) + QByteArray(300, 'n') << u"259"_s;
    // These times have years from 1950 on and one field out of range, and each fails.
    // lenientFields shows that a year below 1900 passes as time 0 instead.
    QTest::newRow("month 13") << withTime(header(0, 0, 0), {2024, 13, 0, 1, 0, 0, 0, 0})
                              << u"data"_s;
    QTest::newRow("month 0") << withTime(header(0, 0, 0), {2024, 0, 0, 1, 0, 0, 0, 0}) << u"data"_s;
    QTest::newRow("day 32") << withTime(header(0, 0, 0), {2024, 1, 0, 32, 0, 0, 0, 0}) << u"data"_s;
    QTest::newRow("hour 24") << withTime(header(0, 0, 0), {2024, 1, 0, 1, 24, 0, 0, 0})
                             << u"data"_s;
    QTest::newRow("second 60") << withTime(header(0, 0, 0), {2024, 1, 0, 1, 0, 0, 60, 0})
                               << u"data"_s;
    QTest::newRow("before 1970") << withTime(header(0, 0, 0), {1950, 1, 0, 1, 0, 0, 0, 0})
                                 << u"data"_s;
    // The largest body length, with nothing after the header, must still be reported as a short
    // body.
    QTest::newRow("huge body length") << header(0xFFFFFFFFu, 0, 0) << u"corpo"_s;
}

void TestNoteCodec::failures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    Result<NoteRecord> r = NoteCodec::decode(bytes);
    QVERIFY(!r.ok());
    QVERIFY2(r.error().contains(expected), qPrintable(r.error()));
}

void TestNoteCodec::lenientFields_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("time");

    QByteArray tag = header(0, 0, 0);
    // Tag 7 and nonzero reserved bytes at 1 and 233 must not stop decoding.
    tag[0] = 7;
    tag[1] = 'x';
    tag[233] = 'y';
    QTest::newRow("tag other than 1, reserved bytes set") << tag << qint64(0);
    QTest::newRow("all-zero time") << header(0, 0, 0) << qint64(0);
    // Year 1899, with every other field out of range, still decodes, to time 0, the same as the
    // all-zero time.
    QTest::newRow("year before 1900")
        << withTime(header(0, 0, 0), {1899, 13, 9, 40, 99, 99, 99, 0}) << qint64(0);
    // February 2023 has 28 days, so day 31 is three days past its end and becomes 3 March at
    // midnight.
    QTest::newRow("day 31 of February rolls on")
        << withTime(header(0, 0, 0), {2023, 2, 0, 31, 0, 0, 0, 0})
        << QDateTime(QDate(2023, 3, 3), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    // A day of week of 6 and 999 milliseconds change nothing: the result is exactly midnight on 1
    // January 2000.
    QTest::newRow("day of week and milliseconds ignored")
        << withTime(header(0, 0, 0), {2000, 1, 6, 1, 0, 0, 0, 999})
        << QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
}

void TestNoteCodec::lenientFields()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, time);
    Result<NoteRecord> r = NoteCodec::decode(bytes);
    QVERIFY2(r.ok(), qPrintable(r.error()));
    QCOMPARE(r->noteTime, time);
    QVERIFY(r->title.isEmpty());
    QVERIFY(r->body.isEmpty());
    QVERIFY(r->attachments.isEmpty());
    // Written back, the tag is 1 and the reserved bytes are zero again.
    const QByteArray again = NoteCodec::encode(r.value());
    QCOMPARE(again[0], '\1');
    QCOMPARE(again[1], '\0');
    QCOMPARE(again[233], '\0');
}

void TestNoteCodec::longTitleKeepsFirst255Bytes()
{
    // The title length in the header is 300. Byte 254 ('z') is the last one kept, and byte 255
    // ('Q') is the first one dropped.
    QByteArray title(300, 'a');
    title[254] = 'z';
    title[255] = 'Q';
    // The attachment after the long title must still be found where it really starts.
    const QByteArray bytes = header(2, 1, 300) + title + "{}" + QByteArray("n\0\1\0\0\0X", 7);
    Result<NoteRecord> r = NoteCodec::decode(bytes);
    QVERIFY2(r.ok(), qPrintable(r.error()));
    // Only 255 bytes are kept, yet the decoder must step over all 300 before reading the body.
    QCOMPARE(r->title.size(), 255);
    QVERIFY(r->title.endsWith('z'));
    QCOMPARE(r->body, QByteArrayLiteral("{}"));
    QCOMPARE(r->attachments.size(), 1);
    QCOMPARE(r->attachments[0].bytes(), QByteArrayLiteral("X"));
}

void TestNoteCodec::trailingBytesAreIgnored()
{
    // Bytes after the last attachment are ignored, not reported as an error.
    const QByteArray bytes = NoteCodec::encode(richNote()) + "extra";
    Result<NoteRecord> r = NoteCodec::decode(bytes);
    QVERIFY(r.ok());
    compareNotes(r.value(), richNote());
}

void TestNoteCodec::timeConversion_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QList<int>>("fields");

    // 1 January 1970 has day-of-week field 4, and so does 29 February 2024.
    QTest::newRow("epoch") << qint64(0) << QList<int>{1970, 1, 4, 1, 0, 0, 0, 0};
    QTest::newRow("leap day")
        << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), Qt::UTC).toSecsSinceEpoch()
        << QList<int>{2024, 2, 4, 29, 23, 59, 59, 0};
    // Seconds before 1970 or after the year 3000 give eight zero fields instead of an error.
    QTest::newRow("negative has no local form") << qint64(-1) << QList<int>{0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("after 3000 has no local form")
        << QDateTime(QDate(3001, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch()
        << QList<int>{0, 0, 0, 0, 0, 0, 0, 0};
}

void TestNoteCodec::timeConversion()
{
    QFETCH(qint64, seconds);
    QFETCH(QList<int>, fields);
    const LocalTime::SystemTime st = LocalTime::toSystemTime(seconds);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(int(st[size_t(i)]), fields[i]);
    // Eight zero fields would not convert back to -1 or to the year-3001 seconds, so only rows
    // with a real date go through the reverse conversion.
    if (fields[0] != 0) {
        Result<qint64> back = LocalTime::fromSystemTime(st);
        QVERIFY(back.ok());
        QCOMPARE(back.value(), seconds);
    }
}

QTEST_GUILESS_MAIN(TestNoteCodec)
#include "TestNoteCodec.moc"
