#pragma once

#include "notes/NoteLoader.h"

#include <QFileInfo>
#include <QSemaphore>
#include <QTest>

#include <atomic>
#include <memory>

// Holds up the reading before one file until the test lets it go on. Made after the loader, so
// that it lets the reader go before the loader waits for it; the reader may outlive it.
class ReadGate
{
public:
    ReadGate(NoteLoader& loader, const QString& heldFile) : m_state(std::make_shared<State>())
    {
        loader.setReadHook([state = m_state, heldFile](const QString& path) {
            ++state->reads;
            if (QFileInfo(path).fileName() != heldFile)
                return;
            state->entered.release();
            state->gate.acquire();
        });
    }
    ~ReadGate() { m_state->gate.release(16); }
    // The held file is reached. Serving this thread's events meanwhile lets the notes read
    // before it be taken, as the reader needs when it reads far ahead.
    bool waitHeld(bool serveEvents = true)
    {
        if (!serveEvents)
            return m_state->entered.tryAcquire(1, 10000);
        return QTest::qWaitFor([this] { return m_state->entered.tryAcquire(1, 0); }, 10000);
    }
    void release() { m_state->gate.release(); }
    int reads() const { return m_state->reads; }

private:
    struct State
    {
        QSemaphore entered;
        QSemaphore gate;
        std::atomic<int> reads{0};
    };
    std::shared_ptr<State> m_state;
};
