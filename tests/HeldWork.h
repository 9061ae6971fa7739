#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <functional>

// Holds work that runs on another thread at a hook of the code under test (a file about to be
// read or written) until the test lets it go, and notes what passed the hook and on which
// thread. Installed for its lifetime.
class HeldWork
{
public:
    using Hook = std::function<void(const QString&)>;
    explicit HeldWork(std::function<void(Hook)> install) : m_install(std::move(install))
    {
        m_install([this](const QString& what) {
            {
                const QMutexLocker lock(&m_mutex);
                m_passed << what;
                // Held there, it would hold the test as well.
                if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                    m_onWindowThread = true;
                    return;
                }
            }
            if (!m_armed.exchange(false))
                return;
            m_entered.release();
            m_gate.acquire();
        });
    }
    ~HeldWork()
    {
        // A test that failed midway must not leave a thread held.
        m_install({});
        m_gate.release(16);
        QThreadPool::globalInstance()->waitForDone();
    }
    HeldWork(const HeldWork&) = delete;
    HeldWork& operator=(const HeldWork&) = delete;

    // The next work to pass the hook waits there.
    void arm() { m_armed = true; }
    // The held work has reached the hook; the event loop runs meanwhile.
    bool waitHeld(int timeoutMs = 10000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!m_entered.tryAcquire(1, 0)) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(2);
        }
        return true;
    }
    void release() { m_gate.release(); }

    QStringList passed() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_passed;
    }
    // Some work passed the hook on the window thread.
    bool ranOnWindowThread() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_onWindowThread;
    }

private:
    std::function<void(Hook)> m_install;
    std::atomic<bool> m_armed{false};
    QSemaphore m_entered;
    QSemaphore m_gate;
    mutable QMutex m_mutex;
    QStringList m_passed;
    bool m_onWindowThread = false;
};

// Counts the ticks of a fast timer: a window thread that waits on the disk misses them.
struct TickCounter
{
    TickCounter()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
        timer.start();
    }
    // The window thread served its events while something else was held: a busy machine only
    // makes the ticks come later.
    bool served(int wanted = 20)
    {
        const int from = ticks;
        const QDeadlineTimer deadline(10000);
        while (ticks - from < wanted && !deadline.hasExpired())
            QTest::qWait(5);
        return ticks - from >= wanted;
    }
    QTimer timer;
    int ticks = 0;
};

// Runs what the test does while the code under test waits in an event loop of its own: queued
// before the call that waits, it runs inside that wait.
inline void duringTheWait(std::function<void()> act)
{
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(act));
}
