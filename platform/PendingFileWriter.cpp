/*
 * Runs one writer thread that drains a queue of byte pieces into a PendingFile in order. One mutex
 * guards the queue, the byte count and the flags. One condition variable wakes every side: push()
 * waits for room, finish() for an empty queue with no write in progress, and run() for work or a
 * stop. A failed append sets m_failed for good, drops the queue and wakes every waiter.
 */
#include "platform/PendingFileWriter.h"

#include "platform/AtomicFile.h"

namespace platform {

// m_thread is declared last, so every other member is initialised before run() starts on the new
// thread.
PendingFileWriter::PendingFileWriter(PendingFile& file, qint64 maxQueued)
    : m_file(file), m_maxQueued(maxQueued), m_thread([this] { run(); })
{
}

PendingFileWriter::~PendingFileWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_queue.clear();
        m_queued = 0;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool PendingFileWriter::push(QByteArray piece)
{
    std::unique_lock lock(m_mutex);
    // Room is checked before adding, so one piece may take the count past maxQueued. With a 2 MiB
    // limit and 1.5 MiB queued, a 1 MiB piece is still accepted.
    m_changed.wait(lock, [this] { return m_failed || m_queued < m_maxQueued; });
    if (m_failed)
        return false;
    m_queued += piece.size();
    m_queue.push_back(std::move(piece));
    lock.unlock();
    m_changed.notify_all();
    return true;
}

bool PendingFileWriter::finish(QString* error)
{
    std::unique_lock lock(m_mutex);
    // m_writing covers a piece already taken off the queue but not yet appended, so finish() does
    // not return while the last write is still running.
    m_changed.wait(lock, [this] { return m_failed || (m_queue.empty() && !m_writing); });
    if (m_failed && error)
        *error = m_error;
    return !m_failed;
}

qint64 PendingFileWriter::queuedBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_queued;
}

void PendingFileWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        // A stop wins over any pieces still queued.
        if (m_stop)
            return;
        QByteArray piece = std::move(m_queue.front());
        m_queue.pop_front();
        const qint64 size = piece.size();
        m_writing = true;
        lock.unlock();
        QString error;
        // Appends without the lock, so push() can queue the next piece in the meantime.
        const bool written = m_file.append(piece, &error);
        piece = QByteArray(); // freed here, not under the lock
        lock.lock();
        m_writing = false;
        // Counted until written: the piece is in memory until then.
        m_queued -= size;
        if (!written) {
            m_failed = true;
            m_error = error;
            m_queue.clear();
            m_queued = 0;
        }
        m_changed.notify_all();
    }
}

} // namespace platform
