#include "notes/CMemoryStream.h"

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
};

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

QTEST_GUILESS_MAIN(TestCMemoryStream)
#include "TestCMemoryStream.moc"
