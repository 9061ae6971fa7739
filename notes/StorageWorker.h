#pragma once

#include "notes/NoteRecord.h"
#include "notes/NoteStore.h"
#include "notes/NoteTrash.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace platform {
class JoinedThread;
class PendingFile;
} // namespace platform

// One thread that does the program's slow file work (note writes with their flush to the disk,
// note deletions, contact-list merges with their lock wait) in the order it was asked for, so
// that the window thread never waits on the disk. The caller hands over what to write (a record
// copied on its own thread) and hears back through outcomesReady() what was written where.
class StorageWorker : public QObject
{
    Q_OBJECT
public:
    // Closed notes go to the trash of the store's settings unless one is given.
    explicit StorageWorker(const NoteStore& store, QObject* parent = nullptr);
    StorageWorker(const NoteStore& store, const NoteTrash& trash, QObject* parent = nullptr);
    // Does every job still queued, then ends the thread: nothing asked for is lost.
    ~StorageWorker() override;

    struct Outcome
    {
        quint64 job = 0;
        bool ok = false;
        QString path;  // the file written (on a failure, the file that was to be replaced)
        QString error; // the user's text, naming the file
        bool discarded = false;
        // Why a discarded note's file could not be removed (or moved to the trash, where it then
        // stays among the notes); empty when it went (or had none).
        QString removeError;
        // A written note's large attachments, now ranges of the file written (the rest read
        // back into memory), so that the note need not hold them; empty when it had none.
        QList<CMemoryStream> attachments;
    };

    // Writes the record to path, or to a new numbered file when path is empty. Returns the
    // job's number, which its outcome carries.
    quint64 writeNote(const NoteRecord& record, const QString& path);
    // Gives a note written as it arrived (finished, not yet named) the first free number, after
    // flushing it to the disk.
    quint64 claimNote(std::shared_ptr<platform::PendingFile> file);
    // Removes a discarded note's file in turn with the writes; a failure is its outcome's
    // removeError.
    quint64 deleteNote(const QString& path);
    // The user closed a note: its file moves to the trash in turn with the writes (the
    // outcome's path is where it went). latest, when given, is written first: changes not yet on
    // disk, or a note never written, which takes a numbered file first. afterJob is a write of
    // the note still in flight: the file it writes is the one that moves. A failure is the
    // outcome's removeError, and the file then stays among the notes.
    quint64 trashNote(const std::optional<NoteRecord>& latest, const QString& path,
                      quint64 afterJob = 0);
    // Runs a task in turn with the writes (a contact-list merge).
    quint64 run(std::function<void()> task);
    // The same, for a task with an answer, which the future brings back.
    template <typename F> auto call(F task) -> QFuture<std::invoke_result_t<F>>
    {
        using T = std::invoke_result_t<F>;
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        run([promise, task = std::move(task)]() mutable {
            promise->addResult(task());
            promise->finish();
        });
        return future;
    }
    const NoteTrash& trash() const { return m_trash; }
    // The note of that write was discarded: a write not yet started is not made and the file
    // it was to replace is removed; a write under way or done has its file removed after it.
    void discard(quint64 job);

    // The outcomes not yet taken, in the order the jobs were done.
    QList<Outcome> takeOutcomes();
    // Waits, without an event loop, until there is an outcome to take or nothing left to do,
    // at most ms milliseconds. True when nothing is queued or running.
    bool waitForOutcome(int ms);
    bool isIdle() const;
    // Takes back every job not yet started and does them on the calling thread, in order; for
    // the end of the run, when the thread is too slow to wait for. Their outcomes are returned.
    QList<Outcome> runQueuedHere();

    // Runs on the worker's thread before each job (tests hold a job up with it).
    void setJobHook(std::function<void(quint64 job)> hook);

Q_SIGNALS:
    // Outcomes are waiting for takeOutcomes(); queued to the thread the worker belongs to.
    void outcomesReady();

private:
    struct Job
    {
        enum Kind
        {
            Write,
            Claim,
            Delete,
            Trash,
            Task
        } kind = Write;
        quint64 id = 0;
        NoteRecord record;
        QString path;
        std::function<void()> task;
        std::shared_ptr<platform::PendingFile> file;
        bool discarded = false;
        bool writeFirst = false; // Trash: the record is written before the file moves
        quint64 afterJob = 0;    // Trash: the job whose written file moves
    };

    quint64 enqueue(Job job);
    Outcome trash(const Job& job) const;
    void loop();
    Outcome perform(const Job& job) const;
    QList<CMemoryStream> storedAttachments(const NoteRecord& record, const QString& path) const;
    // Both with the mutex held.
    void finishLocked(const Outcome& outcome);
    bool idleLocked() const { return m_queue.empty() && m_running == 0; }

    const NoteStore m_store;
    const NoteTrash m_trash;
    mutable std::mutex m_mutex;
    std::condition_variable m_work;     // the thread waits for jobs
    std::condition_variable m_progress; // callers wait for outcomes
    std::deque<Job> m_queue;
    QList<Outcome> m_outcomes;
    quint64 m_lastJob = 0;
    quint64 m_running = 0;
    bool m_runningDiscarded = false;
    bool m_stopping = false;
    bool m_notifyPosted = false;
    std::function<void(quint64)> m_hook;
    // Writes whose file a trash job waits for, and the paths they wrote (empty: none).
    std::unordered_set<quint64> m_awaited;
    mutable std::unordered_map<quint64, QString> m_jobPaths;
    std::unique_ptr<platform::JoinedThread> m_thread;
};
