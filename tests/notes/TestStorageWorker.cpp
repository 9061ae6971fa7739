/*
 * Tests for StorageWorker, which runs note writes, removals, claimed pending files and plain tasks
 * on its own thread in queue order and hands back one outcome per job id. Each test queues jobs,
 * collects outcomes with allOutcomes, then checks job order, file names and file contents. A job
 * hook runs at the start of each job on the worker thread. Several tests use it with a pair of
 * semaphores to hold the thread at a chosen job, so that discards, blocked removals and caller-run
 * jobs can be placed precisely before, during or after that job.
 */
#include "notes/NoteCodec.h"
#include "notes/StorageWorker.h"
#include "platform/AtomicFile.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// Only the title is set, because the tests tell files apart by title through titleIn.
NoteRecord titled(const QString& title)
{
    NoteRecord n;
    n.setTitleText(title);
    return n;
}

QString titleIn(const QString& path)
{
    // A missing or undecodable file yields a placeholder title, so the comparison fails with a
    // readable value.
    Result<NoteRecord> r = NoteCodec::decode(readFile(path));
    return r ? r->titleText() : u"<unreadable>"_s;
}

QStringList filesIn(const QString& folder)
{
    // Hidden entries are listed too, so a stray hidden file fails the comparison; sorting by name
    // gives lists a fixed order.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Every outcome until the worker has nothing left, in order.
QList<StorageWorker::Outcome> allOutcomes(StorageWorker& worker)
{
    QList<StorageWorker::Outcome> outcomes;
    // Waits up to 10 seconds in 100 ms steps; if the worker never goes idle it returns what it
    // has, so the test fails on a count instead of hanging.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        const bool idle = worker.waitForOutcome(100);
        outcomes << worker.takeOutcomes();
        if (idle && worker.isIdle()) {
            // A second take catches outcomes posted between the take above and the isIdle check.
            outcomes << worker.takeOutcomes();
            break;
        }
    }
    return outcomes;
}

} // namespace

class TestStorageWorker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesInOrderAndReportsWhere();
    void failedWriteNamesTheFile();
    void outcomesAreAnnouncedOnTheCallersThread();
    void discardedWrite_data();
    void discardedWrite();
    void failedRemovalIsReported_data();
    void failedRemovalIsReported();
    void queuedJobsCanBeDoneByTheCaller();
    void destructionFinishesTheQueue();
    void arrivedNotesAreNamedInTurn();
};

void TestStorageWorker::writesInOrderAndReportsWhere()
{
    TempEnvironment env;
    const QString folder = env.path() + u"/notes/"_s;
    QVERIFY(QDir().mkpath(folder));
    // Note0002 exists beforehand, so new notes skip it: A gets 1 and B gets 3.
    QVERIFY(writeFile(folder + u"Note0002.note"_s, NoteCodec::encode(titled(u"old"_s))));
    StorageWorker worker{NoteStore(folder)};
    QList<int> ran;
    const quint64 a = worker.writeNote(titled(u"A"_s), QString());
    // A plain task is a job too, with its own id and outcome in queue order between the writes.
    const quint64 task = worker.run([&ran] { ran << 1; });
    const quint64 b = worker.writeNote(titled(u"B"_s), QString());
    // Given an existing path, the write replaces that file instead of taking a new number.
    const quint64 c = worker.writeNote(titled(u"replaced"_s), folder + u"Note0002.note"_s);
    const QList<StorageWorker::Outcome> outcomes = allOutcomes(worker);
    QCOMPARE(outcomes.size(), 4);
    QCOMPARE(outcomes[0].job, a);
    QCOMPARE(outcomes[1].job, task);
    QCOMPARE(outcomes[2].job, b);
    QCOMPARE(outcomes[3].job, c);
    for (const auto& o : outcomes)
        QVERIFY2(o.ok, qPrintable(o.error));
    // New notes take the lowest free numbers in the order they were asked for.
    QCOMPARE(outcomes[0].path, folder + u"Note0001.note"_s);
    QCOMPARE(outcomes[2].path, folder + u"Note0003.note"_s);
    QCOMPARE(outcomes[3].path, folder + u"Note0002.note"_s);
    QCOMPARE(titleIn(folder + u"Note0002.note"_s), u"replaced"_s);
    QCOMPARE(ran, QList<int>{1});
}

void TestStorageWorker::failedWriteNamesTheFile()
{
    TempEnvironment env;
    const QString blocked = env.path() + u"/blocked"_s;
    QVERIFY(writeFile(blocked, "not a folder"));
    // The store's folder is a regular file, so creating the note fails.
    StorageWorker worker{NoteStore(blocked + u'/')};
    worker.writeNote(titled(u"x"_s), QString());
    const QList<StorageWorker::Outcome> outcomes = allOutcomes(worker);
    QCOMPARE(outcomes.size(), 1);
    QVERIFY(!outcomes[0].ok);
    // The file as the system writes its names (Windows: with backslashes).
    QVERIFY2(outcomes[0].error.startsWith(u"Erro criando arquivo de note "_s +
                                          QDir::toNativeSeparators(blocked + u"/Note0001.note"_s) +
                                          u"\n"_s),
             qPrintable(outcomes[0].error));
}

void TestStorageWorker::outcomesAreAnnouncedOnTheCallersThread()
{
    TempEnvironment env;
    StorageWorker worker{NoteStore(env.path() + u'/')};
    QSignalSpy ready(&worker, &StorageWorker::outcomesReady);
    Qt::HANDLE announcedOn = nullptr;
    // The slot gets this test object as its context, so it runs on the receiver's thread; the id
    // it records shows where the signal was delivered.
    connect(&worker, &StorageWorker::outcomesReady, this,
            [&announcedOn] { announcedOn = QThread::currentThreadId(); });
    const quint64 job = worker.writeNote(titled(u"a"_s), QString());
    QTRY_VERIFY(ready.count() >= 1);
    QCOMPARE(announcedOn, QThread::currentThreadId());
    const QList<StorageWorker::Outcome> outcomes = worker.takeOutcomes();
    QCOMPARE(outcomes.size(), 1);
    QCOMPARE(outcomes[0].job, job);
}

void TestStorageWorker::discardedWrite_data()
{
    QTest::addColumn<int>("when"); // 0 queued, 1 running, 2 done and not yet taken
    QTest::addColumn<bool>("hadFile");
    QTest::newRow("queued, new note") << 0 << false;
    QTest::newRow("queued, its file") << 0 << true;
    QTest::newRow("running, new note") << 1 << false;
    QTest::newRow("running, its file") << 1 << true;
    QTest::newRow("done, new note") << 2 << false;
    QTest::newRow("done, its file") << 2 << true;
}

void TestStorageWorker::discardedWrite()
{
    QFETCH(int, when);
    QFETCH(bool, hadFile);
    TempEnvironment env;
    const QString folder = env.path() + u"/notes/"_s;
    QVERIFY(QDir().mkpath(folder));
    const QString own = folder + u"mine.note"_s;
    if (hadFile)
        QVERIFY(writeFile(own, NoteCodec::encode(titled(u"before"_s))));
    // Made before the worker, so that they outlive its thread.
    QSemaphore entered, gate;
    // The job to hold is counted in the order jobs run, known before any is queued: the worker
    // may start the first one before writeNote returns.
    const int holdAt = when == 1 ? 2 : 1;
    // Jobs are counted as they start. In the running case the first write passes and the target is
    // held. In the other cases the first write is held, so the target is still queued, or else it
    // finishes once the gate opens.
    std::atomic<int> started{0};
    StorageWorker worker{NoteStore(folder)};
    worker.setJobHook([&](quint64) {
        if (++started != holdAt)
            return;
        entered.release();
        gate.acquire();
    });
    worker.writeNote(titled(u"kept"_s), QString());
    // With hadFile the target rewrites an existing file, which the discard must also remove.
    const quint64 target = worker.writeNote(titled(u"discarded"_s), hadFile ? own : QString());
    QVERIFY(entered.tryAcquire(1, 5000));
    if (when == 2) {
        gate.release();
        // Done case: the thread is released and everything finishes, but the outcomes are not
        // taken before the discard.
        QVERIFY(QTest::qWaitFor(
            [&] {
                worker.waitForOutcome(50);
                return worker.isIdle();
            },
            5000));
    }
    worker.discard(target);
    // In the done case this is a second release; it only leaves a spare permit.
    gate.release();
    const QList<StorageWorker::Outcome> outcomes = allOutcomes(worker);
    worker.setJobHook({});
    bool reported = false;
    for (const auto& o : outcomes) {
        if (o.job == target) {
            reported = true;
            QVERIFY(o.discarded);
        }
    }
    QVERIFY(reported);
    // The kept note is there; the discarded one left no file, not even the one it had.
    QCOMPARE(filesIn(folder), QStringList{u"Note0001.note"_s});
    QCOMPARE(titleIn(folder + u"Note0001.note"_s), u"kept"_s);
}

void TestStorageWorker::failedRemovalIsReported_data()
{
    QTest::addColumn<int>("when"); // 0 queued, 1 running, 2 done, 3 a removal asked for itself
    QTest::newRow("queued") << 0;
    QTest::newRow("running") << 1;
    QTest::newRow("done") << 2;
    QTest::newRow("removal") << 3;
}

// A discarded note whose file cannot be removed (here a folder with something in it stands
// where the file was: no permission stops the root user) is said, not dropped.
void TestStorageWorker::failedRemovalIsReported()
{
    QFETCH(int, when);
    TempEnvironment env;
    const QString folder = env.path() + u"/notes/"_s;
    QVERIFY(QDir().mkpath(folder));
    const QString own = folder + u"Note0007.note"_s;
    // A non-empty folder replaces the note's path, so removing it fails.
    const auto block = [&own] {
        QFile::remove(own);
        return QDir().mkpath(own) && writeFile(own + u"/inside"_s, "x");
    };
    // In the done case the write must succeed first, so the block is put in place only after it.
    if (when != 2)
        QVERIFY(block());
    QSemaphore entered, gate;
    // Only the first job to start is held: the empty task when queued, the write itself when
    // running.
    std::atomic<bool> hold{when == 0 || when == 1};
    StorageWorker worker{NoteStore(folder)};
    worker.setJobHook([&](quint64) {
        if (!hold.exchange(false))
            return;
        entered.release();
        gate.acquire();
    });
    quint64 target = 0;
    if (when == 3) {
        // A direct deletion, with no discard, must report the same error.
        target = worker.deleteNote(own);
    } else {
        if (when == 0)
            worker.run([] {}); // held, so that the write waits in the queue
        target = worker.writeNote(titled(u"discarded"_s), own);
        if (when == 2) {
            QVERIFY(QTest::qWaitFor(
                [&] {
                    worker.waitForOutcome(50);
                    return worker.isIdle();
                },
                5000));
            QVERIFY(block());
        } else {
            QVERIFY(entered.tryAcquire(1, 5000));
        }
        worker.discard(target);
        gate.release();
    }
    const QList<StorageWorker::Outcome> outcomes = allOutcomes(worker);
    worker.setJobHook({});
    QStringList said;
    for (const auto& o : outcomes) {
        // Any outcome carrying a removal error must be a discarded one, and exactly one message is
        // expected.
        if (!o.removeError.isEmpty()) {
            QVERIFY(o.discarded);
            said << o.removeError;
        }
    }
    QCOMPARE(said,
             QStringList{u"Erro apagando arquivo de note "_s + QDir::toNativeSeparators(own)});
    // The blocking folder is still there: nothing was removed.
    QVERIFY(QFileInfo(own).isDir());
}

void TestStorageWorker::queuedJobsCanBeDoneByTheCaller()
{
    TempEnvironment env;
    const QString folder = env.path() + u"/notes/"_s;
    QVERIFY(QDir().mkpath(folder));
    QSemaphore entered, gate;
    bool taskRan = false;
    StorageWorker worker{NoteStore(folder)};
    worker.setJobHook([&](quint64 job) {
        // Holds the job numbered 1, the first one queued here, on the worker thread.
        if (job == 1) {
            entered.release();
            gate.acquire();
        }
    });
    // An explicit path keeps this write from taking a number, so B gets Note0001.
    worker.writeNote(titled(u"slow"_s), folder + u"slow.note"_s);
    QVERIFY(entered.tryAcquire(1, 5000));
    const quint64 b = worker.writeNote(titled(u"B"_s), QString());
    worker.run([&taskRan] { taskRan = true; });
    // The thread is held; the caller does the rest itself, on its own thread.
    const QList<StorageWorker::Outcome> here = worker.runQueuedHere();
    QCOMPARE(here.size(), 2);
    QCOMPARE(here[0].job, b);
    QVERIFY(here[0].ok);
    QCOMPARE(here[0].path, folder + u"Note0001.note"_s);
    QVERIFY(taskRan);
    QVERIFY(!worker.isIdle()); // the held write still runs
    gate.release();
    const QList<StorageWorker::Outcome> rest = allOutcomes(worker);
    // Only the held write's outcome is left for the worker to report.
    QCOMPARE(rest.size(), 1);
    QVERIFY(rest[0].ok);
    QCOMPARE(titleIn(folder + u"slow.note"_s), u"slow"_s);
    worker.setJobHook({});
}

void TestStorageWorker::destructionFinishesTheQueue()
{
    TempEnvironment env;
    const QString folder = env.path() + u"/notes/"_s;
    QVERIFY(QDir().mkpath(folder));
    {
        StorageWorker worker{NoteStore(folder)};
        // Each job is slowed, so jobs are still queued when the worker is destroyed at the end of
        // the block.
        worker.setJobHook([](quint64) { QThread::msleep(20); });
        for (int i = 0; i < 5; ++i)
            worker.writeNote(titled(QString::number(i)), QString());
    }
    // All five files exist, so destruction waited for the whole queue.
    QCOMPARE(filesIn(folder).size(), 5);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(titleIn(folder + NoteStore::fileName(i + 1)), QString::number(i));
}

// A note written as it arrived is named in turn with the writes; one discarded before its turn
// leaves no file behind.
void TestStorageWorker::arrivedNotesAreNamedInTurn()
{
    TempEnvironment env;
    const QString folder = env.path() + u"/notes/"_s;
    QVERIFY(QDir().mkpath(folder));
    const auto arrived = [&folder](const QString& title) {
        // Builds a pending file in the notes folder holding an encoded note; a failed create or
        // append gives null.
        Result<std::unique_ptr<platform::PendingFile>> created =
            platform::PendingFile::create(folder);
        std::shared_ptr<platform::PendingFile> file;
        if (created)
            file = std::move(created).value();
        if (file && !file->append(NoteCodec::encode(titled(title))))
            file.reset();
        return file;
    };
    std::shared_ptr<platform::PendingFile> kept = arrived(u"B"_s);
    std::shared_ptr<platform::PendingFile> dropped = arrived(u"dropped"_s);
    QVERIFY(kept && dropped);
    QSemaphore entered, gate;
    StorageWorker worker{NoteStore(folder)};
    worker.setJobHook([&](quint64 job) {
        if (job == 1) {
            entered.release();
            gate.acquire();
        }
    });
    const quint64 a = worker.writeNote(titled(u"A"_s), QString());
    QVERIFY(entered.tryAcquire(1, 5000));
    // The exchange hands ownership to the worker and leaves the local pointer null.
    const quint64 b = worker.claimNote(std::exchange(kept, nullptr));
    const quint64 gone = worker.claimNote(std::exchange(dropped, nullptr));
    const quint64 c = worker.writeNote(titled(u"C"_s), QString());
    // Job 1 is still held, so this discard lands before the claimed note's turn.
    worker.discard(gone);
    gate.release();
    const QList<StorageWorker::Outcome> outcomes = allOutcomes(worker);
    worker.setJobHook({});
    QCOMPARE(outcomes.size(), 4);
    QCOMPARE(outcomes[0].job, a);
    QCOMPARE(outcomes[1].job, b);
    QVERIFY2(outcomes[1].ok, qPrintable(outcomes[1].error));
    // A holds 1 and B takes 2; the discarded claim takes no number, so C gets 3.
    QCOMPARE(outcomes[1].path, folder + u"Note0002.note"_s);
    QCOMPARE(outcomes[2].job, gone);
    QVERIFY(outcomes[2].discarded);
    QCOMPARE(outcomes[3].job, c);
    QCOMPARE(filesIn(folder),
             (QStringList{u"Note0001.note"_s, u"Note0002.note"_s, u"Note0003.note"_s}));
    QCOMPARE(titleIn(folder + u"Note0002.note"_s), u"B"_s);
    QCOMPARE(titleIn(folder + u"Note0003.note"_s), u"C"_s);
}

QTEST_GUILESS_MAIN(TestStorageWorker)
#include "TestStorageWorker.moc"
