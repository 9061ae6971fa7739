#include "platform/AtomicFile.h"
#include "platform/PendingFileWriter.h"

#include "TestSupport.h"

#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using platform::PendingFile;
using platform::PendingFileWriter;

namespace {

QByteArray piece(int i, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype at = 0; at < size; ++at)
        bytes[at] = char(i * 31 + at);
    return bytes;
}

} // namespace

class TestPendingFileWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesEveryPieceInOrder_data();
    void writesEveryPieceInOrder();
    void failedWriteIsReported();
    void droppedWriterStopsAtOnce();
};

void TestPendingFileWriter::writesEveryPieceInOrder_data()
{
    QTest::addColumn<qint64>("maxQueued");
    QTest::addColumn<qsizetype>("pieceSize");
    QTest::newRow("room for many") << PendingFileWriter::kDefaultMaxQueued << qsizetype(65536);
    QTest::newRow("room for one") << qint64(1) << qsizetype(100000);
    QTest::newRow("tiny pieces") << qint64(4096) << qsizetype(7);
}

// Whatever the room, the file holds the pieces in the order they came, and the queue never
// holds much more than its room.
void TestPendingFileWriter::writesEveryPieceInOrder()
{
    QFETCH(qint64, maxQueued);
    QFETCH(qsizetype, pieceSize);
    TempEnvironment env;
    std::unique_ptr<PendingFile> file = PendingFile::create(env.path());
    QVERIFY(file);
    QByteArray expected;
    qint64 mostQueued = 0;
    {
        PendingFileWriter writer(*file, maxQueued);
        for (int i = 0; i < 200; ++i) {
            const QByteArray bytes = piece(i, pieceSize);
            expected += bytes;
            QVERIFY(writer.push(bytes));
            mostQueued = std::max(mostQueued, writer.queuedBytes());
        }
        QString error;
        QVERIFY2(writer.finish(&error), qPrintable(error));
        QCOMPARE(writer.queuedBytes(), 0);
    }
    QVERIFY(mostQueued <= maxQueued + pieceSize);
    QVERIFY(file->flush());
    QCOMPARE(file->size(), qint64(expected.size()));
    QVERIFY(readFile(file->fileName()) == expected);
}

// A write that fails (a file size limit, as a full disk) is reported by the next push or by
// finish, with the system's reason.
void TestPendingFileWriter::failedWriteIsReported()
{
    TempEnvironment env;
    std::unique_ptr<PendingFile> file = PendingFile::create(env.path());
    QVERIFY(file);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
    rlimit small = old;
    small.rlim_cur = 100000;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    bool pushed = true;
    QString error;
    bool finished = true;
    {
        PendingFileWriter writer(*file, 65536);
        for (int i = 0; i < 50 && pushed; ++i)
            pushed = writer.push(piece(i, 65536));
        finished = writer.finish(&error);
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    QVERIFY(!finished);
    QVERIFY2(error.contains(u"large"_s, Qt::CaseInsensitive), qPrintable(error));
    QVERIFY(!pushed);
}

// A writer dropped with pieces waiting stops without them: the file holds whole pieces, the
// first ones, in order, and is still the caller's to use or drop.
void TestPendingFileWriter::droppedWriterStopsAtOnce()
{
    TempEnvironment env;
    std::unique_ptr<PendingFile> file = PendingFile::create(env.path());
    QVERIFY(file);
    constexpr qsizetype kPiece = 1 << 20;
    {
        PendingFileWriter writer(*file, qint64(64) << 20);
        for (int i = 0; i < 64; ++i)
            QVERIFY(writer.push(piece(i, kPiece)));
    }
    QVERIFY(file->flush());
    const QByteArray written = readFile(file->fileName());
    QCOMPARE(written.size() % kPiece, 0);
    QByteArray expected;
    for (int i = 0; i < written.size() / kPiece; ++i)
        expected += piece(i, kPiece);
    QVERIFY(written == expected);
    QVERIFY(file->append("end"));
}

QTEST_GUILESS_MAIN(TestPendingFileWriter)
#include "TestPendingFileWriter.moc"
