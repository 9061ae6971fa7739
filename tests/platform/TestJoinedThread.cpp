#include "platform/JoinedThread.h"

#include <QDeadlineTimer>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// Set by the thread's last clean-up: a thread_local's destructor runs in the system thread's
// exit, after the thread's own code and after QThread has marked it finished. Each case has its
// own flag, so that a thread of an earlier case still leaving cannot set it.
struct SlowCleanUp
{
    std::shared_ptr<std::atomic<bool>> done;
    ~SlowCleanUp()
    {
        QThread::msleep(300);
        if (done)
            *done = true;
    }
};

std::function<void()> leaveSlowly(std::shared_ptr<std::atomic<bool>> done)
{
    return [done] {
        thread_local SlowCleanUp cleanUp;
        cleanUp.done = done;
    };
}

} // namespace

class TestJoinedThread : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsTheBody();
    void joinWaitsForTheSystemThread_data();
    void joinWaitsForTheSystemThread();
};

void TestJoinedThread::runsTheBody()
{
    std::atomic<int> runs{0};
    Qt::HANDLE ranOn = nullptr;
    platform::JoinedThread thread([&] {
        ++runs;
        ranOn = QThread::currentThreadId();
    });
    thread.start();
    thread.join();
    QCOMPARE(runs.load(), 1);
    QVERIFY(ranOn != nullptr);
    QVERIFY(ranOn != QThread::currentThreadId());
    QVERIFY(thread.isFinished());
    // A second run is joined the same way.
    thread.start();
    thread.join();
    QCOMPARE(runs.load(), 2);
}

void TestJoinedThread::joinWaitsForTheSystemThread_data()
{
    QTest::addColumn<bool>("byDestructor");
    QTest::newRow("join") << false;
    QTest::newRow("destructor") << true;
}

// The moment a program that ends right after the join would kill the thread part-way.
void TestJoinedThread::joinWaitsForTheSystemThread()
{
#ifndef Q_OS_WIN
    QSKIP("Here the threads' clean-up is never cut short: ending the process ends them without "
          "running any library's exit on them");
#endif
    QFETCH(bool, byDestructor);
    const auto cleanedUp = std::make_shared<std::atomic<bool>>(false);
    auto thread = std::make_unique<platform::JoinedThread>(leaveSlowly(cleanedUp));
    thread->start();
    // Finished as QThread sees it: its wait() alone would return now.
    QDeadlineTimer deadline(10000);
    while (!thread->isFinished() && !deadline.hasExpired())
        QThread::msleep(5);
    QVERIFY(thread->isFinished());
    if (byDestructor)
        thread.reset();
    else
        thread->join();
    QVERIFY(*cleanedUp);
}

QTEST_GUILESS_MAIN(TestJoinedThread)
#include "TestJoinedThread.moc"
