/*
 * Tests the attachment reader, which reads a batch of paths off the calling thread and hands back
 * one list per batch. That list keeps the order asked and gives each path either an attachment or
 * a reason. A path is refused unread when the note cannot hold it. Batches wait their turn, and
 * each asks for the note's current size only when it begins. HeldWork, installed through
 * setFileHook, records which paths the reader began and can hold one until the test releases it.
 * Delivered collects what comes back, and cancelling or destroying the reader must leave it empty.
 */
#include "notes/AttachmentReader.h"

#include "HeldWork.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using File = AttachmentReader::File;

// What a batch delivered, once it did.
struct Delivered
{
    // One entry per call of the Done callback, in the order the calls came.
    QList<QList<File>> batches;
    AttachmentReader::Done collect()
    {
        // Captures this, so the Delivered must outlive every delivery; each test keeps it in scope
        // past the batch settling.
        return [this](const QList<File>& files) { batches << files; };
    }
};

QStringList namesOf(const QList<File>& files)
{
    QStringList names;
    for (const File& f : files)
        names << (f.attachment ? f.attachment->GetName() : u"!"_s + f.error);
    return names;
}

// A file of that size that takes no room on the disk.
bool makeSparse(const QString& path, qint64 size)
{
    QFile f(path);
    // Opening for writing truncates, so resize alone sets the size; a false result makes the
    // caller skip the test.
    return f.open(QIODevice::WriteOnly) && f.resize(size);
}

AttachmentReader::NoteSize noteOf(qint64 bytes)
{
    // NoteSize says how many bytes the note holds already; this one gives the same count every
    // time it is asked.
    return [bytes] { return bytes; };
}

} // namespace

class TestAttachmentReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsInOrderWithNamesAndReasons();
    void nameIsWhatFollowsTheLastSeparator_data();
    void nameIsWhatFollowsTheLastSeparator();
    void fileTheNoteCannotCarryIsRefusedUnread_data();
    void fileTheNoteCannotCarryIsRefusedUnread();
    void batchTakesTheRoomItsFilesLeave();
    void laterBatchWaitsForTheEarlierOne();
    void cancelledOrGoneReaderDeliversNothing_data();
    void cancelledOrGoneReaderDeliversNothing();
};

void TestAttachmentReader::readsInOrderWithNamesAndReasons()
{
    TempEnvironment env;
    const QString big = env.path() + u"/big.bin"_s;
    // 3 << 20 is 3 MiB of patterned bytes from seed 7.
    const QByteArray bigBytes = patternBytes(3 << 20, 7); // several pieces
    QVERIFY(writeFile(big, bigBytes));
    QVERIFY(writeFile(env.path() + u"/empty"_s, QByteArray()));
    QVERIFY(writeFile(env.path() + u"/z.txt"_s, "zed"));
    HeldWork held(&AttachmentReader::setFileHook);
    AttachmentReader reader;
    Delivered delivered;
    // One readable file, a missing path, a large file, the folder itself and an empty file, so
    // each outcome appears in one batch.
    const QStringList files{env.path() + u"/z.txt"_s, env.path() + u"/missing.txt"_s, big,
                            env.path(), env.path() + u"/empty"_s};
    const quint64 batch = reader.read(files, noteOf(244), delivered.collect());
    QVERIFY(reader.isReading());
    // QTRY keeps serving events, because the result comes back to this thread through its event
    // loop.
    QTRY_VERIFY(reader.isSettled(batch));
    QVERIFY(!reader.isReading());
    QCOMPARE(delivered.batches.size(), 1);
    const QList<File>& got = delivered.batches.first();
    QCOMPARE(got.size(), 5);
    // Failed paths keep their place, so results line up with the input by index.
    for (int i = 0; i < got.size(); ++i)
        QCOMPARE(got[i].path, files[i]);
    QCOMPARE(got[0].attachment->GetName(), u"z.txt"_s);
    QCOMPARE(got[0].attachment->bytes(), QByteArray("zed"));
    QVERIFY(!got[1].attachment);
    QVERIFY(got[1].error.startsWith(u"Não foi possível ler o arquivo "_s + files[1] + u": "_s));
    QVERIFY(got[2].attachment->bytes() == bigBytes);
    QCOMPARE(got[2].attachment->GetLength(), quint32(bigBytes.size()));
    // A folder gets a fixed reason rather than the system's error text.
    QCOMPARE(got[3].error, u"Não foi possível ler o arquivo "_s + env.path() + u": é uma pasta"_s);
    QCOMPARE(got[4].attachment->GetName(), u"empty"_s);
    QCOMPARE(got[4].attachment->GetLength(), 0u);
    // Every file was read off the thread that asked.
    QCOMPARE(held.passed(), files);
    QVERIFY(!held.ranOnWindowThread());
}

void TestAttachmentReader::nameIsWhatFollowsTheLastSeparator_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << u"report.pdf"_s << u"report.pdf"_s;
    QTest::newRow("no extension") << u"README"_s << u"README"_s;
#ifndef Q_OS_WIN
    // A name a Windows path would have split is cut the same way.
    QTest::newRow("backslash in the name") << u"C:\\docs\\a.txt"_s << u"a.txt"_s;
#endif
}

void TestAttachmentReader::nameIsWhatFollowsTheLastSeparator()
{
    QFETCH(QString, fileName);
    QFETCH(QString, name);
    TempEnvironment env;
    const QString path = env.path() + u'/' + fileName;
    QVERIFY(writeFile(path, "x"));
    // Never set, so the read runs to the end.
    const std::atomic<bool> stop{false};
    const Result<CMemoryStream> read =
        AttachmentReader::readFile(path, AttachmentReader::kMaxNoteBytes, stop);
    QVERIFY2(read.ok(), qPrintable(read.error()));
    QCOMPARE(read->GetName(), name);
    QCOMPARE(AttachmentReader::nameOf(path), name);
}

void TestAttachmentReader::fileTheNoteCannotCarryIsRefusedUnread_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("noteBytes"); // what the note holds already
    QTest::addColumn<bool>("taken");
    const qint64 max = AttachmentReader::kMaxNoteBytes;
    // "big.bin" takes 8 bytes more in the record: its name, a NUL and its length.
    const qint64 overhead = AttachmentReader::recordOverhead(u"big.bin"_s);
    // 2^32 bytes exceeds the 32-bit length field on its own.
    QTest::newRow("4 GiB") << (qint64(1) << 32) << qint64(244) << false;
    // The largest length leaves no room for the 244 bytes already in the note or for the record's
    // overhead.
    QTest::newRow("the length field's largest") << max << qint64(244) << false;
    // noteBytes + overhead + 4096 comes to max + 1, one byte too many.
    QTest::newRow("one byte past the note's room")
        << qint64(4096) << (max - overhead - 4096 + 1) << false;
    // The sum is exactly max, so a note may reach the limit but not pass it.
    QTest::newRow("exactly the note's room") << qint64(4096) << (max - overhead - 4096) << true;
}

void TestAttachmentReader::fileTheNoteCannotCarryIsRefusedUnread()
{
    QFETCH(qint64, size);
    QFETCH(qint64, noteBytes);
    QFETCH(bool, taken);
    QCOMPARE(AttachmentReader::recordOverhead(u"big.bin"_s), qint64(8 + 4));
    TempEnvironment env;
    const QString path = env.path() + u"/big.bin"_s;
    if (!makeSparse(path, size))
        QSKIP("this file system takes no sparse file of that size");
    AttachmentReader reader;
    Delivered delivered;
    const quint64 batch = reader.read({path}, noteOf(noteBytes), delivered.collect());
    QTRY_VERIFY(reader.isSettled(batch));
    QCOMPARE(delivered.batches.size(), 1);
    const File& file = delivered.batches.first().first();
    if (taken) {
        QVERIFY(file.attachment);
        // The sparse file reads as its full size of zero bytes.
        QCOMPARE(file.attachment->GetLength(), quint32(size));
        return;
    }
    QVERIFY(!file.attachment);
    // The limit appears in the current locale's number format.
    QCOMPARE(file.error, u"O arquivo "_s + path +
                             u" não cabe numa nota: uma nota com seus anexos tem no máximo "_s +
                             QLocale().toString(qint64(0xFFFFFFFF)) + u" bytes."_s);
}

void TestAttachmentReader::batchTakesTheRoomItsFilesLeave()
{
    // The first file fills the note but for a byte; the second, read after it, no longer fits.
    TempEnvironment env;
    const QString a = env.path() + u"/a"_s, b = env.path() + u"/b"_s;
    QVERIFY(writeFile(a, QByteArray(100, 'a')));
    QVERIFY(writeFile(b, QByteArray(1, 'b')));
    // The room is a's whole record plus one byte, so after a the note has a byte left, less than
    // b's record with its own overhead.
    const qint64 room = AttachmentReader::recordOverhead(u"a"_s) + 100 + 1;
    AttachmentReader reader;
    Delivered delivered;
    const quint64 batch =
        reader.read({a, b}, noteOf(AttachmentReader::kMaxNoteBytes - room), delivered.collect());
    QTRY_VERIFY(reader.isSettled(batch));
    // value(0) gives an empty list if nothing came, so the size check fails rather than the test
    // crashing.
    const QList<File>& got = delivered.batches.value(0);
    QCOMPARE(got.size(), 2);
    QVERIFY(got[0].attachment);
    QVERIFY(!got[1].attachment);
    QVERIFY(got[1].error.contains(b));
}

void TestAttachmentReader::laterBatchWaitsForTheEarlierOne()
{
    TempEnvironment env;
    const QString first = env.path() + u"/first"_s, second = env.path() + u"/second"_s;
    QVERIFY(writeFile(first, "1"));
    QVERIFY(writeFile(second, "2"));
    HeldWork held(&AttachmentReader::setFileHook);
    AttachmentReader reader;
    QSignalSpy settled(&reader, &AttachmentReader::settled);
    Delivered delivered;
    // Arms the hold, so the next file reached stops until release.
    held.arm();
    int asked = 0;
    const quint64 one = reader.read(
        {first},
        [&asked] {
            ++asked;
            return qint64(244);
        },
        delivered.collect());
    // Returns once the first batch's file is held mid-read.
    QVERIFY(held.waitHeld());
    const quint64 two = reader.read(
        {second},
        [&asked] {
            ++asked;
            return qint64(244);
        },
        delivered.collect());
    // The second batch is not begun, nor its room asked, while the first is read.
    QTest::qWait(20);
    // Only the first batch's NoteSize has run, so a batch asks for the room when it begins, not
    // when it is queued.
    QCOMPARE(asked, 1);
    QCOMPARE(held.passed(), QStringList{first});
    QVERIFY(!reader.isSettled(one));
    QVERIFY(delivered.batches.isEmpty());
    held.release();
    // The second batch settling shows the first settled before it.
    QTRY_VERIFY(reader.isSettled(two));
    QCOMPARE(asked, 2);
    QCOMPARE(delivered.batches.size(), 2);
    QCOMPARE(namesOf(delivered.batches[0]), QStringList{u"first"_s});
    QCOMPARE(namesOf(delivered.batches[1]), QStringList{u"second"_s});
    QCOMPARE(settled.size(), 2);
    // Each settled signal carries its batch's id, in the order the batches ran.
    QCOMPARE(settled[0].at(0).toULongLong(), one);
    QCOMPARE(settled[1].at(0).toULongLong(), two);
}

void TestAttachmentReader::cancelledOrGoneReaderDeliversNothing_data()
{
    QTest::addColumn<bool>("destroyed"); // the reader goes instead of being cancelled
    QTest::newRow("cancelled") << false;
    QTest::newRow("destroyed") << true;
}

void TestAttachmentReader::cancelledOrGoneReaderDeliversNothing()
{
    QFETCH(bool, destroyed);
    TempEnvironment env;
    const QString file = env.path() + u"/f"_s;
    QVERIFY(writeFile(file, "f"));
    HeldWork held(&AttachmentReader::setFileHook);
    auto reader = std::make_unique<AttachmentReader>();
    QSignalSpy settled(reader.get(), &AttachmentReader::settled);
    Delivered delivered;
    held.arm();
    // The same file twice, so reading the second would show up in passed().
    const quint64 running = reader->read({file, file}, noteOf(244), delivered.collect());
    QVERIFY(held.waitHeld());
    const quint64 queued = reader->read({file}, noteOf(244), delivered.collect());
    if (destroyed) {
        // The reader goes while its read is held on another thread.
        reader.reset();
    } else {
        // Cancelling settles the running and the queued batch at once, without waiting for the
        // held read.
        reader->cancel();
        QVERIFY(reader->isSettled(running));
        QVERIFY(reader->isSettled(queued));
        QVERIFY(!reader->isReading());
        // The test expects one settled signal from cancel for both batches.
        QCOMPARE(settled.size(), 1);
    }
    held.release();
    // Waits for the held read on the pool to finish, so any result it posts back is already
    // queued.
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(20); // anything queued back would arrive now
    QVERIFY(delivered.batches.isEmpty());
    // The read under way stopped: the second file of its batch was not begun.
    QCOMPARE(held.passed(), QStringList{file});

    if (!destroyed) {
        // The reader goes on with what is asked after.
        const quint64 later = reader->read({file}, noteOf(244), delivered.collect());
        QTRY_VERIFY(reader->isSettled(later));
        QCOMPARE(delivered.batches.size(), 1);
    }
}

QTEST_GUILESS_MAIN(TestAttachmentReader)
#include "TestAttachmentReader.moc"
