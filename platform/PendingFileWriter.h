#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

class PendingFile;

// Appends pieces to a pending file on a thread of its own, in order, so that the caller goes on
// with the next piece (decrypting it) while the disk takes the last. At most maxQueued bytes
// wait; push() waits for room beyond that, so a slow disk slows the sender down instead of
// filling memory. The file must outlive the writer.
class PendingFileWriter
{
public:
    static constexpr qint64 kDefaultMaxQueued = qint64(2) << 20;

    explicit PendingFileWriter(PendingFile& file, qint64 maxQueued = kDefaultMaxQueued);
    // Stops at once; pieces not yet written are dropped (the file is being given up).
    ~PendingFileWriter();
    PendingFileWriter(const PendingFileWriter&) = delete;
    PendingFileWriter& operator=(const PendingFileWriter&) = delete;

    // Queues a piece; false once a write has failed (see error()).
    bool push(QByteArray piece);
    // Waits until every piece is written; false, with the reason, when one was not.
    bool finish(QString* error = nullptr);
    // What the queue holds now.
    qint64 queuedBytes() const;

private:
    void run();

    PendingFile& m_file;
    const qint64 m_maxQueued;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_queue;
    qint64 m_queued = 0;
    bool m_writing = false;
    bool m_stop = false;
    bool m_failed = false;
    QString m_error;
    std::thread m_thread;
};

} // namespace platform
