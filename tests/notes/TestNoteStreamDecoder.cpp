/*
 * Checks NoteStreamDecoder, which takes a note's encoded bytes in pieces, against NoteCodec, which
 * decodes them in one piece. Records are built by noteWith and encoded with NoteCodec::encode, and
 * some are corrupted by overwriting one little-endian field. Each is then fed whole, split at
 * every cut, a byte at a time and in random pieces. outcome() folds everything the decoder reports
 * into one string, so any split can be compared with the whole feed. Other tests check that a bad
 * field fails the decoder exactly when its last byte arrives, that attachment data can be skipped
 * while spans record where it lies, and that feeding stops at the record's end.
 */
#include "notes/NoteCodec.h"
#include "notes/NoteLayout.h"
#include "notes/NoteStreamDecoder.h"

#include "TestSupport.h"

#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;
using Step = NoteStreamDecoder::Step;

namespace {

// Fills every header field, a non-ASCII title and a small RTF body, so each field and the title's
// text encoding take part in the encoding; each pair adds one attachment with that name and those
// bytes, in list order.
NoteRecord noteWith(const QList<QPair<QString, QByteArray>>& files)
{
    NoteRecord n;
    n.windowRect = {5, 6, 205, 306};
    n.noteTime = 1'700'000'000;
    n.senderAddress = {10, 0, 0, 9};
    n.setTitleText(u"Título às 9h"_s);
    n.body = QByteArrayLiteral("{\\rtf1\\ansi corpo}");
    for (const auto& [name, bytes] : files)
        n.attachments.append(CMemoryStream::fromBytes(bytes, name));
    return n;
}

// Everything a decoder tells once fed: the record without attachments (as its bytes), where
// each attachment lies, how far it read and how it ended.
QString outcome(const NoteStreamDecoder& d)
{
    // The record goes in as the hex of its re-encoding, so a difference in any field changes the
    // string; arg(error, hex) fills %3 and %4 in one call.
    QString text = u"step %1 at %2 error '%3' record %4"_s.arg(int(d.step()))
                       .arg(d.position())
                       .arg(d.error(), QString::fromLatin1(NoteCodec::encode(d.record()).toHex()));
    for (const NoteStreamDecoder::Span& s : d.attachments())
        text += u" [%1 %2 %3]"_s.arg(s.name).arg(s.offset).arg(s.length);
    return text;
}

// Feeds a fresh decoder one piece per gap between successive cuts, then the rest. Cuts must ascend
// and stay within 0..size, and no cuts means one whole feed. For example, cuts {3, 10} on 20 bytes
// feed [0,3), [3,10) and [10,20).
QString feedInPieces(const QByteArray& bytes, qint64 limit, const QList<qsizetype>& cuts)
{
    NoteStreamDecoder d(limit);
    qsizetype at = 0;
    for (qsizetype cut : cuts) {
        // A cut equal to the previous one, such as cut 0, gives the decoder an empty piece.
        d.feed(QByteArrayView(bytes).sliced(at, cut - at));
        at = cut;
    }
    d.feed(QByteArrayView(bytes).sliced(at));
    return outcome(d);
}

// Returns a copy with a 16-bit little-endian value written at byte offset at; at + 2 must not pass
// the end.
QByteArray withField16(QByteArray bytes, int at, quint16 value)
{
    qToLittleEndian<quint16>(value, bytes.data() + at);
    return bytes;
}

// Same as withField16 for a 32-bit field; at + 4 must not pass the end.
QByteArray withField32(QByteArray bytes, int at, quint32 value)
{
    qToLittleEndian<quint32>(value, bytes.data() + at);
    return bytes;
}

} // namespace

class TestNoteStreamDecoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void anySplitGivesTheSameResult_data();
    void anySplitGivesTheSameResult();
    void refusedAsSoonAsBad_data();
    void refusedAsSoonAsBad();
    void attachmentsPassedOverWhereTheyLie();
    void bytesAfterTheRecordAreNotTaken();
};

void TestNoteStreamDecoder::anySplitGivesTheSameResult_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray plain = NoteCodec::encode(noteWith({}));
    const QByteArray files = NoteCodec::encode(noteWith(
        {{u"um.txt"_s, "one"}, {u"vazio"_s, {}}, {u"dados.bin"_s, patternBytes(3000, 7)}}));
    QTest::newRow("no attachment") << plain;
    QTest::newRow("attachments") << files;
    QTest::newRow("stored fixture")
        << readFile(QStringLiteral(QUILLPOST_TEST_DATA "/notes/sample.note"));
    // The four truncations stop in the header, 20 bytes into the body, two bytes into the name
    // "vazio", and ten bytes before the end.
    QTest::newRow("cut in the header") << files.left(100);
    QTest::newRow("cut in the body") << files.left(NoteLayout::kHeaderSize + 20);
    QTest::newRow("cut in a name") << files.left(files.indexOf("vazio") + 2);
    QTest::newRow("cut in data") << files.left(files.size() - 10);
    // Writes 13 into the 16-bit field two bytes into the time field.
    QTest::newRow("month 13") << withField16(files, NoteLayout::kTime + 2, 13);
    QTest::newRow("body past the end")
        << withField32(plain, NoteLayout::kBodyLength, quint32(plain.size()));
    QTest::newRow("name without NUL")
        << withField16(plain, NoteLayout::kAttachmentCount, 1) + QByteArray(400, 'n');
    QTest::newRow("trailing bytes") << files + QByteArray(50, 'z');
}

// Whole, in two pieces cut anywhere, a byte at a time and in random pieces: always the same.
void TestNoteStreamDecoder::anySplitGivesTheSameResult()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!bytes.isEmpty());
    // Using the input's own size as the limit keeps the same limit for every split of a row.
    const qint64 limit = bytes.size();
    const QString whole = feedInPieces(bytes, limit, {});
    // Cuts run from 0 to size inclusive, so an empty first piece and an empty last piece are both
    // tried.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut)
        QCOMPARE(feedInPieces(bytes, limit, {cut}), whole);
    QList<qsizetype> every;
    // Cutting at every position from 1 to size-1 gives size one-byte feeds.
    for (qsizetype at = 1; at < bytes.size(); ++at)
        every << at;
    QCOMPARE(feedInPieces(bytes, limit, every), whole);
    // The fixed seed repeats the same splits on each run: the first cut falls in 0..299 and each
    // later gap is 1..300.
    QRandomGenerator random(42);
    for (int round = 0; round < 50; ++round) {
        QList<qsizetype> cuts;
        for (qsizetype at = random.bounded(300); at < bytes.size(); at += 1 + random.bounded(300))
            cuts << at;
        QCOMPARE(feedInPieces(bytes, limit, cuts), whole);
    }
    // And the codec, which decodes in one piece, says the same.
    const Result<NoteRecord> decoded = NoteCodec::decode(bytes);
    // Decoding in one piece must succeed exactly when the streamed outcome begins with the Done
    // step's number.
    QCOMPARE(decoded.ok(), whole.startsWith(u"step %1 "_s.arg(int(Step::Done))));
}

// A record is refused the moment a field that cannot be right has arrived; no more bytes are
// needed to know it.
void TestNoteStreamDecoder::refusedAsSoonAsBad_data()
{
    // badAfter is the number of bytes after which the decoder must have failed; 0 means it fails
    // from its limit alone, before any byte.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("badAfter");
    QTest::addColumn<QString>("error");

    const int head = NoteLayout::kHeaderSize;
    const QByteArray plain = NoteCodec::encode(noteWith({}));
    const QByteArray one = NoteCodec::encode(noteWith({{u"a.bin"_s, patternBytes(100, 1)}}));
    // 2 << 30 is 2147483648, above every well-formed row's size.
    const qint64 big = qint64(2) << 30;
    QTest::newRow("limit below a header") << plain << qint64(100) << qint64(0) << u"cabeçalho"_s;
    QTest::newRow("date") << withField16(plain, NoteLayout::kTime + 2, 0) << big << qint64(head)
                          << u"data"_s;
    // A title length of 65535 is more than the 10000-byte limit, so the header alone is enough to
    // refuse.
    QTest::newRow("title past the limit") << withField16(plain, NoteLayout::kTitleLength, 0xFFFF)
                                          << qint64(10000) << qint64(head) << u"título"_s;
    QTest::newRow("body past the limit") << withField32(plain, NoteLayout::kBodyLength, 0xFFFFFFF0u)
                                         << big << qint64(head) << u"corpo"_s;
    // The attachment's 32-bit length starts 6 bytes into "a.bin": just past the five name bytes
    // and the byte that ends the name.
    const qint64 lengthAt = one.indexOf("a.bin") + 6;
    QTest::newRow("attachment past the limit") << withField32(one, int(lengthAt), 0x7FFFFFFF)
                                               << qint64(one.size()) << lengthAt + 4 << u"anexo"_s;
    // Fails once kNameWindow bytes beyond the plain record have come without ending the name.
    QTest::newRow("name without NUL")
        << withField16(plain, NoteLayout::kAttachmentCount, 1) + QByteArray(300, 'n') << big
        << qint64(plain.size() + NoteCodec::kNameWindow) << u"259"_s;
    // With the limit at the plain record's size, nothing is left for the declared attachment's
    // name.
    QTest::newRow("no room for a name")
        << withField16(plain, NoteLayout::kAttachmentCount, 1) << qint64(plain.size())
        << qint64(plain.size()) << u"nome"_s;
}

void TestNoteStreamDecoder::refusedAsSoonAsBad()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, limit);
    QFETCH(qint64, badAfter);
    QFETCH(QString, error);
    NoteStreamDecoder d(limit);
    // With badAfter 0 nothing is fed; construction alone must have failed.
    if (badAfter > 0) {
        // One byte short of it, all is still well.
        d.feed(QByteArrayView(bytes).first(qsizetype(badAfter - 1)));
        QVERIFY2(!d.hasFailed(), qPrintable(d.error()));
        d.feed(QByteArrayView(bytes).sliced(qsizetype(badAfter - 1), 1));
    }
    QVERIFY(d.hasFailed());
    QCOMPARE(d.position(), badAfter);
    QVERIFY2(d.error().contains(error), qPrintable(d.error()));
    // A failed decoder asks for no more bytes.
    QCOMPARE(d.wanted(), 0);
    // Nothing more is taken.
    QCOMPARE(d.feed(QByteArrayView(bytes).sliced(qsizetype(badAfter))), 0);
}

// A reader that holds the bytes elsewhere skips attachment data; the spans say where it is.
void TestNoteStreamDecoder::attachmentsPassedOverWhereTheyLie()
{
    // The first attachment is far larger than one 4096-byte skip, and the empty one gives a
    // zero-length span.
    const QList<QPair<QString, QByteArray>> files{
        {u"primeiro.bin"_s, patternBytes(70000, 3)}, {u"vazio"_s, {}}, {u"último.txt"_s, "fim"}};
    const QByteArray bytes = NoteCodec::encode(noteWith(files));
    NoteStreamDecoder d(bytes.size());
    qint64 skipped = 0;
    // Outside the Data step, one byte is fed at the decoder's position, so that position is also
    // the index into bytes; in Data, up to 4096 wanted bytes are skipped instead of fed.
    while (!d.isDone() && !d.hasFailed()) {
        if (d.step() == Step::Data) {
            const qint64 n = std::min<qint64>(d.wanted(), 4096);
            d.skip(n);
            skipped += n;
            continue;
        }
        QCOMPARE(d.feed(QByteArrayView(bytes).sliced(qsizetype(d.position()), 1)), 1);
    }
    QVERIFY2(d.isDone(), qPrintable(d.error()));
    QCOMPARE(d.position(), qint64(bytes.size()));
    // 70000 bytes of the first attachment plus the 3 of "fim"; the empty attachment adds none.
    QCOMPARE(skipped, qint64(70000 + 3));
    QCOMPARE(d.attachments().size(), files.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        const NoteStreamDecoder::Span& span = d.attachments()[i];
        QCOMPARE(span.name, files[i].first);
        // Span offsets and lengths index into the whole encoded stream.
        QCOMPARE(bytes.mid(span.offset, span.length), files[i].second);
    }
    QCOMPARE(d.record().titleText(), u"Título às 9h"_s);
    // Only the header, title and body were kept in memory, not the attachment.
    QVERIFY(d.heldBytes() < 4096);
}

void TestNoteStreamDecoder::bytesAfterTheRecordAreNotTaken()
{
    const QByteArray record = NoteCodec::encode(noteWith({{u"x"_s, "data"}}));
    NoteStreamDecoder d(record.size() + 100);
    // feed returns how many bytes it took: the record's, leaving the 100 trailing 'z' bytes.
    QCOMPARE(d.feed(record + QByteArray(100, 'z')), record.size());
    QVERIFY(d.isDone());
    // Once done, later feeds take nothing.
    QCOMPARE(d.feed("more"), 0);
}

QTEST_GUILESS_MAIN(TestNoteStreamDecoder)
#include "TestNoteStreamDecoder.moc"
