#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// Waits for work done off the window thread while the window thread goes on serving its events,
// so that every window stays live (and shows the wait cursor) until the outcome is there. For
// commands that need the outcome before they go on: an attachment read from a file, one written
// out. What the user can do meanwhile is the waiting code's business.
namespace AsyncTask {

// Puts the wait cursor on for as long as it lives.
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Serves events until done() holds, looking again each time sender emits signal (or goes).
// false when the run ends first: every event loop was told to end.
template <typename Sender, typename Signal>
bool waitUntil(const Sender* sender, Signal signal, const std::function<bool()>& done)
{
    if (done())
        return true;
    const WaitCursor cursor;
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, [&loop, &done] {
        if (done())
            loop.quit();
    });
    QObject::connect(sender, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Runs job on Qt's thread pool and serves events until its result is back. No result when the
// run ends first; the job then finishes on its own and its result is dropped.
template <typename F> std::optional<std::invoke_result_t<F>> runAndWait(F job)
{
    using T = std::invoke_result_t<F>;
    struct State
    {
        std::optional<T> result;
        QPointer<QEventLoop> loop;
    };
    // Touched on the window thread only: the job hands its result over by a queued call.
    auto state = std::make_shared<State>();
    const WaitCursor cursor;
    QEventLoop loop;
    state->loop = &loop;
    QThreadPool::globalInstance()->start([state, job = std::move(job)]() mutable {
        T result = job();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state, result = std::move(result)]() mutable {
                state->result = std::move(result);
                if (state->loop)
                    state->loop->quit();
            },
            Qt::QueuedConnection);
    });
    loop.exec();
    state->loop = nullptr;
    return std::move(state->result);
}

} // namespace AsyncTask
