#pragma once

#include <QThread>

#include <functional>

namespace platform {

// A thread whose end can be waited for completely. On Windows QThread::wait() returns as soon
// as the thread's own code is done, while the system thread still runs its exit (each library's
// per-thread clean-up). A process that ends in that moment kills the thread part-way, and the
// libraries' clean-up at the process's end can then wait forever for a lock it held: the program
// hangs instead of ending. join() waits for the system thread to be gone as well.
class JoinedThread : public QThread
{
public:
    explicit JoinedThread(std::function<void()> body, QObject* parent = nullptr);
    // Joins: a thread is never left running its exit behind its owner.
    ~JoinedThread() override;

    // Waits for the body to return, and then for the system thread to end.
    void join();

protected:
    void run() override;

private:
    std::function<void()> m_body;
#ifdef Q_OS_WIN
    void* m_handle = nullptr; // the system thread, set on it; read after wait()
#endif
};

} // namespace platform
