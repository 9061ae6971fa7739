#pragma once

#include "base/Result.h"
#include "notes/CMemoryStream.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

// Reads files into attachments off the window thread: on Qt's thread pool, one batch after
// another in the order they were asked for, each batch's files in its own order. A batch's
// outcome comes back on the thread the reader belongs to. Cancelling (a note that closes) drops
// the batches not begun and stops the one under way after the piece it is reading; nothing of
// them is delivered.
class AttachmentReader : public QObject
{
    Q_OBJECT
public:
    // The largest note, its attachments included: a note goes to its recipients with a 32-bit
    // length, and each attachment's length is a 32-bit field of the record.
    static constexpr qint64 kMaxNoteBytes = 0xFFFFFFFF;

    // One file's outcome: the attachment named after it, or why it could not be taken.
    struct File
    {
        QString path;
        std::optional<CMemoryStream> attachment;
        QString error;
    };
    // How many bytes the note holds now; asked on the reader's thread as a batch begins.
    using NoteSize = std::function<qint64()>;
    using Done = std::function<void(const QList<File>& files)>;

    explicit AttachmentReader(QObject* parent = nullptr);
    // Stops what is under way; nothing more is delivered.
    ~AttachmentReader() override;

    // Queues a batch: its files are read in order once the batches before it are done, as far
    // as the note can take them. done gets their outcomes, in the same order, on this thread,
    // unless the batch is cancelled first. Returns the batch's number.
    quint64 read(const QStringList& files, NoteSize noteSize, Done done);
    // Drops every batch not done; their done is never called.
    void cancel();
    // A batch is queued or being read.
    bool isReading() const { return m_running.has_value() || !m_queue.empty(); }
    // The batch was done or cancelled.
    bool isSettled(quint64 batch) const { return batch <= m_settledThrough; }

    // Reads one file, here on the calling thread, as a batch does: whole, into an attachment
    // named after it, unless the note cannot take it: room is how many bytes the note can still
    // take, the attachment's name and length in the record counted. Stops, with an empty error,
    // once stop is set.
    static Result<CMemoryStream> readFile(const QString& path, qint64 room,
                                          const std::atomic<bool>& stop);
    // The name an attachment takes from a file: what follows the last separator of its path,
    // whichever system wrote the path.
    static QString nameOf(const QString& path);
    // What an attachment of that name adds to a note's record besides its bytes.
    static qint64 recordOverhead(const QString& name);
    // Why a file was refused: the note could not take it.
    static QString tooLargeText(const QString& path);

    // Runs on the reading thread before each file is read (tests hold a read up with it).
    static void setFileHook(std::function<void(const QString& path)> hook);

Q_SIGNALS:
    // Batches up to this one are settled: done, after their done was called, or cancelled.
    void settled(quint64 through);

private:
    struct Batch
    {
        quint64 id = 0;
        QStringList files;
        NoteSize noteSize;
        Done done;
    };

    void startNext();
    void finished(quint64 id, const QList<File>& files);

    std::deque<Batch> m_queue;
    std::optional<quint64> m_running;
    Done m_runningDone;
    std::shared_ptr<std::atomic<bool>> m_stop;
    quint64 m_lastBatch = 0;
    quint64 m_settledThrough = 0;
};
