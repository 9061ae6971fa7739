/*
 * Tests ReadOnlyFile. open returns a Result holding a shared pointer to a const file, and readAt
 * fills a caller's buffer from an offset and length, returning a Status. Every failure's message
 * must name the file. The rows cover empty, first-byte, middle and tail reads, and a read past the
 * end must fail. The open object must also keep its first bytes after the path is replaced
 * atomically or removed.
 */
#include "platform/AtomicFile.h"
#include "platform/ReadOnlyFile.h"

#include "TestSupport.h"
#include "Wine.h"

#include <QTest>

using namespace Qt::StringLiterals;
using platform::ReadOnlyFile;

class TestReadOnlyFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsAnyRange_data();
    void readsAnyRange();
    void rangePastTheEndIsAnError();
    void missingFileIsAnError();
    void keepsItsBytesWhenReplacedOrRemoved_data();
    void keepsItsBytesWhenReplacedOrRemoved();
};

void TestReadOnlyFile::readsAnyRange_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("length");
    // A zero-length read at offset 0 must succeed, with an empty buffer.
    QTest::newRow("nothing") << qint64(0) << qint64(0);
    QTest::newRow("first byte") << qint64(0) << qint64(1);
    QTest::newRow("middle") << qint64(12345) << qint64(70000);
    // 100000 + 200000 = 300000, exactly the file size, so the read ends on the last byte without
    // crossing it.
    QTest::newRow("to the end") << qint64(100000) << qint64(200000);
    QTest::newRow("whole") << qint64(0) << qint64(300000);
}

void TestReadOnlyFile::readsAnyRange()
{
    QFETCH(qint64, offset);
    QFETCH(qint64, length);
    TempEnvironment env;
    const QString path = env.path() + u"/f.bin"_s;
    const QByteArray bytes = patternBytes(300000);
    QVERIFY(writeFile(path, bytes));
    Result<std::shared_ptr<const ReadOnlyFile>> file = ReadOnlyFile::open(path);
    QVERIFY2(file.ok(), qPrintable(file.error()));
    QCOMPARE((*file)->size(), qint64(bytes.size()));
    QByteArray got(qsizetype(length), '\0');
    const Status read = (*file)->readAt(offset, got.data(), length);
    QVERIFY2(read.ok(), qPrintable(read.error()));
    // bytes.mid gives the expected slice of the same pattern the file was written with.
    QCOMPARE(got, bytes.mid(offset, length));
}

void TestReadOnlyFile::rangePastTheEndIsAnError()
{
    TempEnvironment env;
    const QString path = env.path() + u"/short.bin"_s;
    QVERIFY(writeFile(path, "0123456789"));
    Result<std::shared_ptr<const ReadOnlyFile>> file = ReadOnlyFile::open(path);
    QVERIFY(file.ok());
    char into[8];
    // Bytes 5 to 12 are asked of a 10-byte file; only 5 exist, and the read must report an error
    // instead of a short fill.
    const Status read = (*file)->readAt(5, into, 8);
    QVERIFY(!read.ok());
    QVERIFY2(read.error().contains(u"short.bin"_s), qPrintable(read.error()));
}

void TestReadOnlyFile::missingFileIsAnError()
{
    TempEnvironment env;
    Result<std::shared_ptr<const ReadOnlyFile>> file =
        ReadOnlyFile::open(env.path() + u"/none.bin"_s);
    QVERIFY(!file.ok());
    QVERIFY2(file.error().contains(u"none.bin"_s), qPrintable(file.error()));
}

// Files are replaced by renaming a new one over them: a reader keeps what it opened.
void TestReadOnlyFile::keepsItsBytesWhenReplacedOrRemoved_data()
{
    QTest::addColumn<bool>("replaced");
    QTest::newRow("replaced") << true;
    QTest::newRow("removed") << false;
}

void TestReadOnlyFile::keepsItsBytesWhenReplacedOrRemoved()
{
    QFETCH(bool, replaced);
    TempEnvironment env;
    const QString path = env.path() + u"/n.note"_s;
    const QByteArray old = patternBytes(5000);
    QVERIFY(writeFile(path, old));
    Result<std::shared_ptr<const ReadOnlyFile>> file = ReadOnlyFile::open(path);
    QVERIFY(file.ok());
    if (replaced) {
        // Replaced as the program replaces a note.
        const Status written = platform::writeFileAtomically(path, QByteArray(9000, 'n'));
        // The skip is taken only when the atomic write itself failed and runsOnWine() is true;
        // anywhere else a failed write fails the test.
        if (!written && runsOnWine())
            QSKIP("Wine refuses to replace a file that another handle holds open, even shared "
                  "for deletion; Windows 10 from 1809 on NTFS replaces it the POSIX way");
        QVERIFY2(written.ok(), qPrintable(written.error()));
        // The path already shows the new 9000 bytes while the old handle is still open.
        QCOMPARE(readFile(path), QByteArray(9000, 'n'));
    } else {
        QVERIFY(QFile::remove(path));
    }
    QByteArray got(old.size(), '\0');
    // Reading through the handle opened before the change still gives the first 5000 bytes and
    // size, not the replacement's.
    QVERIFY((*file)->readAt(0, got.data(), got.size()).ok());
    QCOMPARE(got, old);
    QCOMPARE((*file)->size(), qint64(old.size()));
}

QTEST_GUILESS_MAIN(TestReadOnlyFile)
#include "TestReadOnlyFile.moc"
