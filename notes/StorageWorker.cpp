/*
 * Runs note-file jobs (writes, claims, deletions, moves to the trash and arbitrary tasks) one at a
 * time on its own thread, in queue order. enqueue() numbers each job; loop() takes it from m_queue
 * under m_mutex, performs it unlocked and stores its Outcome, posting outcomesReady() once until
 * takeOutcomes() collects the batch. discard() turns a queued, running or finished write into a
 * removal of its file, and trashNote() can wait on an earlier write through m_awaited and
 * m_jobPaths, which loop() and runQueuedHere() both fill. waitForOutcome() and runQueuedHere() let
 * the owning thread wait, or do the queued work itself.
 */
#include "notes/StorageWorker.h"

#include "platform/AtomicFile.h"
#include "platform/JoinedThread.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

#include <chrono>

StorageWorker::StorageWorker(const NoteStore& store, QObject* parent)
    : StorageWorker(store, NoteTrash(store), parent)
{
}

StorageWorker::StorageWorker(const NoteStore& store, const NoteTrash& trash, QObject* parent)
    : QObject(parent), m_store(store), m_trash(trash)
{
    // The thread starts last, once m_store and m_trash are set, since loop() uses both.
    m_thread = std::make_unique<platform::JoinedThread>([this] { loop(); });
    m_thread->setObjectName(QStringLiteral("storage"));
    m_thread->start();
}

StorageWorker::~StorageWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_work.notify_all();
    // The thread leaves only once the queue is empty; joined whole, so that a program ending
    // right after this never kills it part-way.
    m_thread->join();
}

quint64 StorageWorker::writeNote(const NoteRecord& record, const QString& path)
{
    Job job;
    job.kind = Job::Write;
    job.record = record;
    job.path = path;
    return enqueue(std::move(job));
}

quint64 StorageWorker::claimNote(std::shared_ptr<platform::PendingFile> file)
{
    Job job;
    job.kind = Job::Claim;
    job.file = std::move(file);
    return enqueue(std::move(job));
}

quint64 StorageWorker::deleteNote(const QString& path)
{
    Job job;
    job.kind = Job::Delete;
    job.path = path;
    job.discarded = true;
    return enqueue(std::move(job));
}

quint64 StorageWorker::trashNote(const std::optional<NoteRecord>& latest, const QString& path,
                                 quint64 afterJob)
{
    Job job;
    job.kind = Job::Trash;
    job.path = path;
    job.discarded = true;
    // With a record, the trash job writes the note's latest state before it moves the file.
    if (latest) {
        job.record = *latest;
        job.writeFirst = true;
    }
    {
        std::lock_guard lock(m_mutex);
        // Zero means no write to wait for. A write still queued or running is put in m_awaited, so
        // whoever performs it leaves its path in m_jobPaths for this job.
        if (afterJob != 0) {
            const bool pending =
                m_running == afterJob ||
                std::any_of(m_queue.cbegin(), m_queue.cend(),
                            [afterJob](const Job& queued) { return queued.id == afterJob; });
            if (pending) {
                m_awaited.insert(afterJob);
                job.afterJob = afterJob;
            } else {
                // Done, its outcome not yet taken: its file is known now.
                for (const Outcome& done : std::as_const(m_outcomes)) {
                    if (done.job == afterJob && done.ok)
                        job.path = done.path;
                }
            }
        }
    }
    return enqueue(std::move(job));
}

quint64 StorageWorker::run(std::function<void()> task)
{
    Job job;
    job.kind = Job::Task;
    job.task = std::move(task);
    return enqueue(std::move(job));
}

quint64 StorageWorker::enqueue(Job job)
{
    quint64 id = 0;
    {
        std::lock_guard lock(m_mutex);
        // Ids start at 1, leaving 0 to mean no job.
        id = job.id = ++m_lastJob;
        m_queue.push_back(std::move(job));
    }
    m_work.notify_one();
    return id;
}

// Looks for the job queued, then running, then finished but not taken; an id found in none of
// these is ignored.
void StorageWorker::discard(quint64 id)
{
    std::lock_guard lock(m_mutex);
    for (Job& job : m_queue) {
        if (job.id != id)
            continue;
        // Not started: instead of the write, the file it was to replace goes, in its place in
        // the queue, so that nothing queued before it for that file comes after.
        job.kind = Job::Delete;
        job.record = NoteRecord();
        job.file.reset(); // a note never named leaves nothing behind
        job.discarded = true;
        return;
    }
    if (m_running == id) {
        m_runningDiscarded = true; // the thread removes the file once the write is done
        return;
    }
    // Finished: its outcome is marked discarded, and a deletion of its file is queued behind
    // everything else.
    for (Outcome& outcome : m_outcomes) {
        if (outcome.job != id)
            continue;
        outcome.discarded = true;
        if (!outcome.path.isEmpty()) {
            Job remove;
            remove.kind = Job::Delete;
            remove.id = ++m_lastJob;
            remove.path = outcome.path;
            remove.discarded = true;
            m_queue.push_back(std::move(remove));
            m_work.notify_one();
        }
        return;
    }
}

QList<StorageWorker::Outcome> StorageWorker::takeOutcomes()
{
    std::lock_guard lock(m_mutex);
    // Cleared under the same lock, so the next finished job posts a fresh outcomesReady().
    m_notifyPosted = false;
    return std::exchange(m_outcomes, {});
}

bool StorageWorker::waitForOutcome(int ms)
{
    std::unique_lock lock(m_mutex);
    // Returns early once an outcome waits or the worker is idle; the result reports only
    // idleLocked().
    m_progress.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)),
                        [this] { return !m_outcomes.isEmpty() || idleLocked(); });
    return idleLocked();
}

bool StorageWorker::isIdle() const
{
    std::lock_guard lock(m_mutex);
    return idleLocked();
}

void StorageWorker::setJobHook(std::function<void(quint64)> hook)
{
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}

QList<StorageWorker::Outcome> StorageWorker::runQueuedHere()
{
    std::deque<Job> jobs;
    {
        std::lock_guard lock(m_mutex);
        // Takes every queued job at once, so the thread finds the queue empty and can only finish
        // the job it is running.
        jobs.swap(m_queue);
    }
    m_progress.notify_all();
    QList<Outcome> outcomes;
    for (const Job& job : jobs) {
        // These jobs run on the calling thread, with no hook and no finishLocked, so their
        // outcomes go only to the caller, never to m_outcomes.
        outcomes << perform(job);
        std::lock_guard lock(m_mutex);
        if (m_awaited.erase(job.id) != 0)
            m_jobPaths[job.id] = outcomes.last().ok ? outcomes.last().path : QString();
    }
    return outcomes;
}

QList<CMemoryStream> StorageWorker::storedAttachments(const NoteRecord& record,
                                                      const QString& path) const
{
    // Only a record with an attachment of at least NoteStore::kAttachmentInMemory bytes is read
    // back; otherwise the list is empty.
    const bool large = std::any_of(
        record.attachments.cbegin(), record.attachments.cend(),
        [](const CMemoryStream& a) { return a.GetLength() >= NoteStore::kAttachmentInMemory; });
    if (!large)
        return {};
    // Only the header, title and body are read again; the attachments are found in place.
    const Result<NoteRecord> back = m_store.LoadNote(path);
    // Any difference in count, length or name gives an empty list.
    if (!back || back->attachments.size() != record.attachments.size())
        return {};
    for (qsizetype i = 0; i < record.attachments.size(); ++i) {
        if (back->attachments[i].GetLength() != record.attachments[i].GetLength() ||
            back->attachments[i].GetName() != record.attachments[i].GetName())
            return {};
    }
    return back->attachments;
}

StorageWorker::Outcome StorageWorker::perform(const Job& job) const
{
    Outcome outcome;
    outcome.job = job.id;
    outcome.discarded = job.discarded;
    switch (job.kind) {
    case Job::Write: {
        Result<QString> written = m_store.SaveNote(job.record, job.path);
        outcome.ok = written.ok();
        // On failure the given path is kept, so the outcome still names the file the write aimed
        // at.
        outcome.path = written ? written.value() : job.path;
        outcome.error = written.error();
        if (written)
            outcome.attachments = storedAttachments(job.record, outcome.path);
        break;
    }
    case Job::Claim: {
        Result<QString> claimed = m_store.claimNote(*job.file);
        outcome.ok = claimed.ok();
        outcome.path = claimed ? claimed.value() : QString();
        outcome.error = claimed.error();
        break;
    }
    case Job::Delete: {
        const Status deleted = m_store.DeleteNote(job.path);
        outcome.ok = deleted.ok();
        outcome.error = deleted.error();
        // Also set as removeError, which the scheduler reports through removeFailed.
        outcome.removeError = deleted.error();
        break;
    }
    case Job::Trash:
        return trash(job);
    case Job::Task:
        job.task();
        outcome.ok = true;
        break;
    }
    return outcome;
}

StorageWorker::Outcome StorageWorker::trash(const Job& job) const
{
    Outcome outcome;
    outcome.job = job.id;
    // A trash outcome is always discarded.
    outcome.discarded = true;
    QString path = job.path;
    // The awaited write's path is read once and its entry erased; an empty entry, from a failed
    // write, leaves job.path.
    if (job.afterJob != 0) {
        std::lock_guard lock(m_mutex);
        const auto written = m_jobPaths.find(job.afterJob);
        if (written != m_jobPaths.end()) {
            if (!written->second.isEmpty())
                path = written->second;
            m_jobPaths.erase(written);
        }
    }
    QStringList errors;
    if (job.writeFirst) {
        // The closed note as it last was, so that the trash holds what the user saw.
        const Result<QString> written = m_store.SaveNote(job.record, path);
        // A successful write may give a new path, and that file is the one moved.
        if (written)
            path = written.value();
        else
            errors << written.error().trimmed();
    }
    outcome.path = path;
    // With no file there is nothing to move, and that alone is no error.
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        const Result<QString> moved = m_trash.moveIn(path);
        if (moved)
            outcome.path = moved.value();
        else
            errors << moved.error();
    }
    outcome.ok = errors.isEmpty();
    // The write's and the move's errors are joined one per line.
    outcome.error = errors.join(u'\n');
    outcome.removeError = outcome.error;
    return outcome;
}

// Called with m_mutex held; posts outcomesReady() through this object's event loop at most once
// until takeOutcomes() resets m_notifyPosted.
void StorageWorker::finishLocked(const Outcome& outcome)
{
    m_running = 0;
    m_runningDiscarded = false;
    m_outcomes << outcome;
    if (!m_notifyPosted) {
        m_notifyPosted = true;
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT outcomesReady(); }, Qt::QueuedConnection);
    }
}

void StorageWorker::loop()
{
    for (;;) {
        Job job;
        std::function<void(quint64)> hook;
        {
            std::unique_lock lock(m_mutex);
            // Wakes on new work or on stopping, but leaves only with the queue empty, so jobs
            // queued before destruction are still performed.
            m_work.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
            if (m_queue.empty())
                return; // stopping, and nothing left
            job = std::move(m_queue.front());
            m_queue.pop_front();
            m_running = job.id;
            m_runningDiscarded = false;
            // Copied under the lock, so setJobHook on another thread cannot change it during the
            // call.
            hook = m_hook;
        }
        // Hook and job run unlocked, so callers can queue, discard or take outcomes meanwhile.
        if (hook)
            hook(job.id);
        Outcome outcome = perform(job);
        std::unique_lock lock(m_mutex);
        if (m_awaited.erase(job.id) != 0)
            m_jobPaths[job.id] = outcome.ok ? outcome.path : QString();
        // Only writes and claims leave a file behind to remove; other discarded jobs finish as
        // they are.
        if (m_runningDiscarded && (job.kind == Job::Write || job.kind == Job::Claim)) {
            // Discarded while it was being written: the file must not outlive the note.
            lock.unlock();
            // A file that stays is said, as a failed write is.
            if (!outcome.path.isEmpty())
                outcome.removeError = m_store.DeleteNote(outcome.path).error();
            outcome.discarded = true;
            lock.lock();
        }
        finishLocked(outcome);
        lock.unlock();
        // Wakes waitForOutcome callers once the outcome is stored.
        m_progress.notify_all();
    }
}
