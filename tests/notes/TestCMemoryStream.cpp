#include "notes/CMemoryStream.h"
#include "platform/ReadOnlyFile.h"

#include "TestSupport.h"

#include <QFileInfo>

#include <QTest>
#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

class TestCMemoryStream : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readWriteSeek();
    void seekOrigins_data();
    void seekOrigins();
    void setLengthKeepsPosition();
    void copiesShareUntilWritten();
    void lastSharerKeepsBytesAlive();
    void writeTextHasNoTerminator();
    void writeToFileReplacesWholeFile();
    void failedWriteKeepsOldFile();
    void temporaryCopyIsPrivate();
    void fileRangeReads_data();
    void fileRangeReads();
    void fileRangeCopiedInPieces();
    void writeThroughRangeLeavesFileAlone();
    void unreadableRangeIsAnError();
};

namespace {

// A file of prefix, data and suffix, and a stream over the data where it lies.
struct RangeFixture
{
    TempEnvironment env;
    QByteArray data;
    CMemoryStream stream;
    QString path;

    explicit RangeFixture(qsizetype size, qsizetype before = 1000, qsizetype after = 333)
        : data(patternBytes(size, 5)), path(env.path() + u"/holder.note"_s)
    {
        if (!writeFile(path, patternBytes(before, 1) + data + patternBytes(after, 2)))
            return;
        Result<std::shared_ptr<const platform::ReadOnlyFile>> file =
            platform::ReadOnlyFile::open(path);
        if (file.ok())
            stream = CMemoryStream::fromFile(*file, before, quint32(size), u"a.bin"_s);
    }
};

} // namespace

void TestCMemoryStream::readWriteSeek()
{
    CMemoryStream s(4);
    s.Write("hello", 5);
    QCOMPARE(s.GetLength(), 5u);
    QCOMPARE(s.GetPosition(), 5u);
    s.Write(" world", 6);
    QCOMPARE(QByteArray(s.GetData(), int(s.GetLength())), QByteArrayLiteral("hello world"));
    s.Seek(6, CMemoryStream::Begin);
    char buf[16] = {};
    QCOMPARE(s.Read(buf, 16), 5u); // only what is left
    QCOMPARE(QByteArray(buf), QByteArrayLiteral("world"));
    QCOMPARE(s.Read(buf, 16), 0u);
    s.Seek(0, CMemoryStream::Begin);
    s.Write("J", 1); // overwrite inside keeps the length
    QCOMPARE(s.bytes(), QByteArrayLiteral("Jello world"));
}

void TestCMemoryStream::seekOrigins_data()
{
    QTest::addColumn<int>("origin");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<quint32>("expected");
    QTest::newRow("begin") << int(CMemoryStream::Begin) << qint64(3) << 3u;
    QTest::newRow("current back") << int(CMemoryStream::Current) << qint64(-2) << 8u;
    QTest::newRow("end") << int(CMemoryStream::End) << qint64(-4) << 6u;
    QTest::newRow("before start clamps") << int(CMemoryStream::Begin) << qint64(-5) << 0u;
    QTest::newRow("past end clamps") << int(CMemoryStream::End) << qint64(5) << 10u;
}

void TestCMemoryStream::seekOrigins()
{
    QFETCH(int, origin);
    QFETCH(qint64, offset);
    QFETCH(quint32, expected);
    CMemoryStream s;
    s.Write("0123456789", 10);
    QCOMPARE(s.Seek(offset, CMemoryStream::Origin(origin)), expected);
    QCOMPARE(s.GetPosition(), expected);
}

void TestCMemoryStream::setLengthKeepsPosition()
{
    CMemoryStream s(100, 1);
    QCOMPARE(s.GetLength(), 100u);
    QCOMPARE(s.GetPosition(), 0u);
    s.Seek(50, CMemoryStream::Begin);
    s.SetLength(200);
    QCOMPARE(s.GetPosition(), 50u);
    s.SetLength(10); // shrinking below the position pulls it back to the end
    QCOMPARE(s.GetPosition(), 10u);
}

void TestCMemoryStream::copiesShareUntilWritten()
{
    CMemoryStream a;
    a.Write("abc", 3);
    a.SetName(u"a.txt"_s);
    CMemoryStream b = a;
    QCOMPARE(b.GetName(), u"a.txt"_s);
    QCOMPARE(b.GetPosition(), 3u);
    QCOMPARE(static_cast<const CMemoryStream&>(b).GetData(),
             static_cast<const CMemoryStream&>(a).GetData()); // no bytes copied
    b.Write("def", 3); // a write through one sharer does not show through the other
    QCOMPARE(a.bytes(), QByteArrayLiteral("abc"));
    QCOMPARE(b.bytes(), QByteArrayLiteral("abcdef"));
}

void TestCMemoryStream::lastSharerKeepsBytesAlive()
{
    CMemoryStream survivor;
    {
        CMemoryStream local;
        local.Write("payload", 7);
        survivor = local;
    }
    QCOMPARE(survivor.bytes(), QByteArrayLiteral("payload"));
}

void TestCMemoryStream::writeTextHasNoTerminator()
{
    CMemoryStream s;
    s.WriteText(QByteArrayLiteral("{\\rtf1}"));
    QCOMPARE(s.GetLength(), 7u);
}

void TestCMemoryStream::writeToFileReplacesWholeFile()
{
    TempEnvironment env;
    const QString path = env.path() + u"/n.note"_s;
    QVERIFY(writeFile(path, QByteArray(1000, 'o')));
    CMemoryStream s;
    s.Write("new", 3);
    s.Seek(1, CMemoryStream::Begin); // the position does not matter
    QVERIFY(s.WriteToFile(path, false).ok());
    QCOMPARE(readFile(path), QByteArrayLiteral("new"));
}

void TestCMemoryStream::failedWriteKeepsOldFile()
{
    TempEnvironment env;
    const QString path = env.path() + u"/n.note"_s;
    QVERIFY(writeFile(path, QByteArrayLiteral("old")));
    CMemoryStream s;
    s.Write(QByteArray(4096, 'n').constData(), 4096);

    // A file size limit makes the write fail half-way, as a full disk would (root ignores
    // permissions, so they cannot stand in here).
    struct rlimit saved = {};
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit tiny = saved;
    tiny.rlim_cur = 100;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &tiny) == 0);
    const Status written = s.WriteToFile(path, false);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!written.ok());
    QVERIFY(written.error().startsWith(u"Erro criando arquivo de note "_s));
    QCOMPARE(readFile(path), QByteArrayLiteral("old"));
    QCOMPARE(QDir(env.path()).entryList(QDir::Files), QStringList{u"n.note"_s});
}

void TestCMemoryStream::temporaryCopyIsPrivate()
{
    TempEnvironment env;
    const QString path = env.path() + u"/copy.bin"_s;
    CMemoryStream s;
    s.Write("x", 1);
    QVERIFY(s.WriteToFile(path, true).ok());
    QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());
}

void TestCMemoryStream::fileRangeReads_data()
{
    QTest::addColumn<quint32>("pos");
    QTest::addColumn<quint32>("count");
    QTest::addColumn<bool>("ok");
    QTest::newRow("start") << 0u << 10u << true;
    QTest::newRow("middle") << 4000u << 5000u << true;
    QTest::newRow("up to the end") << 9000u << 1000u << true;
    QTest::newRow("nothing at the end") << 10000u << 0u << true;
    QTest::newRow("one past the end") << 9000u << 1001u << false;
    QTest::newRow("beyond") << 20000u << 1u << false;
}

void TestCMemoryStream::fileRangeReads()
{
    QFETCH(quint32, pos);
    QFETCH(quint32, count);
    QFETCH(bool, ok);
    RangeFixture f(10000);
    QVERIFY(f.stream.isOnDisk());
    QCOMPARE(f.stream.GetLength(), 10000u);
    QCOMPARE(f.stream.GetName(), u"a.bin"_s);
    QByteArray got(qsizetype(count), '\0');
    QCOMPARE(f.stream.readAt(pos, got.data(), count).ok(), ok);
    if (ok)
        QCOMPARE(got, f.data.mid(pos, count));
    // Read() follows the position over the range, and nothing of it comes into memory.
    f.stream.Seek(qint64(std::min(pos, 10000u)), CMemoryStream::Begin);
    QByteArray read(qsizetype(count), '\0');
    const quint32 n = f.stream.Read(read.data(), count);
    QCOMPARE(read.left(n), f.data.mid(std::min(pos, 10000u), n));
    QVERIFY(f.stream.isOnDisk());
    // Asked for in memory, the bytes are the same.
    QCOMPARE(f.stream.bytes(), f.data);
    QVERIFY(!f.stream.isOnDisk());
}

// A range larger than a write piece is copied whole and stays on the disk.
void TestCMemoryStream::fileRangeCopiedInPieces()
{
    RangeFixture f((3 << 20) + 17);
    QVERIFY(f.stream.isOnDisk());
    const QString copy = f.env.path() + u"/copy.bin"_s;
    const Status written = f.stream.WriteToFile(copy, false);
    QVERIFY2(written.ok(), qPrintable(written.error()));
    QVERIFY(readFile(copy) == f.data);
    QVERIFY(f.stream.isOnDisk());
    // Copied over the very file it lies in, it still reads its own bytes.
    const Status over = f.stream.WriteToFile(f.path, false);
    QVERIFY2(over.ok(), qPrintable(over.error()));
    QVERIFY(readFile(f.path) == f.data);
    QVERIFY(f.stream.bytes() == f.data);
}

// Writing brings the bytes into memory first; the file they came from never changes.
void TestCMemoryStream::writeThroughRangeLeavesFileAlone()
{
    RangeFixture f(5000);
    const QByteArray before = readFile(f.path);
    CMemoryStream copy = f.stream;
    f.stream.Seek(10, CMemoryStream::Begin);
    f.stream.Write("XYZ", 3);
    QVERIFY(!f.stream.isOnDisk());
    QCOMPARE(f.stream.GetLength(), 5000u);
    QCOMPARE(f.stream.bytes().mid(10, 3), QByteArrayLiteral("XYZ"));
    QCOMPARE(f.stream.bytes().left(10), f.data.left(10));
    QCOMPARE(readFile(f.path), before);
    // A copy made before the write still stands for the file's bytes.
    QVERIFY(copy.isOnDisk());
    QCOMPARE(copy.bytes(), f.data);
}

// A range that the file no longer covers (it was cut behind the program's back) reads as an
// error, and a copy of it fails without touching the target.
void TestCMemoryStream::unreadableRangeIsAnError()
{
    TempEnvironment env;
    const QString path = env.path() + u"/short.note"_s;
    QVERIFY(writeFile(path, patternBytes(100, 3)));
    Result<std::shared_ptr<const platform::ReadOnlyFile>> file = platform::ReadOnlyFile::open(path);
    QVERIFY(file.ok());
    const CMemoryStream stream = CMemoryStream::fromFile(*file, 50, 1000, u"x"_s);
    char byte = 0;
    QVERIFY(!stream.readAt(999, &byte, 1).ok());
    const QString target = env.path() + u"/target.bin"_s;
    QVERIFY(writeFile(target, "old"));
    QVERIFY(!stream.WriteToFile(target, false).ok());
    QCOMPARE(readFile(target), QByteArrayLiteral("old"));
}

QTEST_GUILESS_MAIN(TestCMemoryStream)
#include "TestCMemoryStream.moc"
