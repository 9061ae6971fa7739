/*
 * Lists the notes folder through the storage thread, reads each listed file on a thread of its
 * own, and hands the notes to the loader's thread in small batches. Shared holds the queue between
 * them: the reader adds to `ready` and asks for delivery, and deliverSome() takes from the front
 * and wakes the reader. The reader never lets more than kReadAhead notes wait. Shared is held by
 * shared_ptr, so the listing job and the reading thread keep it alive after the loader is gone.
 * stop() ends both of the reader's waits, and the destructor then joins the thread.
 */
#include "notes/NoteLoader.h"

#include "notes/StorageWorker.h"
#include "platform/JoinedThread.h"

#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

// What the loader shares with its reading thread and with the storage thread's listing, which
// may outlive the loader itself (the end of a run that never got to the listing).
struct NoteLoader::Shared
{
    // Guards every field below; the reader, the listing job and deliverSome() each lock it before
    // touching them.
    std::mutex mutex;
    // One condition for all of the reader's waits: the listing arrived, the queue has room, or
    // stopping is set.
    std::condition_variable wake;
    std::optional<QStringList> files;                 // the folder's note files, once listed
    std::deque<std::pair<QString, NoteRecord>> ready; // read, not taken yet
    QStringList errors;                               // complete once read is true
    bool read = false;                                // every file was read
    // True from a queued deliverSome() request until that call finds nothing more to take, so at
    // most one request is pending.
    bool deliveryPosted = false;
    bool stopping = false;
    std::function<void(const QString&)> hook;
};

NoteLoader::NoteLoader(const NoteStore& store, QObject* parent)
    : QObject(parent), m_store(store), m_shared(std::make_shared<Shared>())
{
}

NoteLoader::~NoteLoader()
{
    // Sets stopping before the join, so a reader blocked waiting for the listing or for room
    // returns instead of keeping the join waiting.
    stop();
    if (m_thread)
        m_thread->join();
}

void NoteLoader::setReadHook(std::function<void(const QString& path)> hook)
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->hook = std::move(hook);
}

void NoteLoader::start(StorageWorker& storage)
{
    if (m_thread)
        return;
    m_loading = true;
    // The job captures shared and the store by value, so it can still write the listing after the
    // loader has gone.
    storage.run([shared = m_shared, store = m_store] {
        QStringList files = store.noteFiles();
        {
            const std::lock_guard lock(shared->mutex);
            shared->files = std::move(files);
        }
        shared->wake.notify_all();
    });
    // The thread is waited for in the destructor, before this object goes.
    m_thread = std::make_unique<platform::JoinedThread>(
        [shared = m_shared, store = m_store, this] { readAll(shared, store, this); });
    m_thread->setObjectName(QStringLiteral("quillpost-notes"));
    m_thread->start();
}

void NoteLoader::stop()
{
    m_loading = false;
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
    }
    m_shared->wake.notify_all();
}

void NoteLoader::readAll(const std::shared_ptr<Shared>& shared, const NoteStore& store,
                         NoteLoader* loader)
{
    QStringList files;
    {
        std::unique_lock lock(shared->mutex);
        // If stop() comes before the listing arrives, the reader returns without reading anything.
        shared->wake.wait(lock, [&shared] { return shared->stopping || shared->files; });
        if (shared->stopping)
            return;
        files = *shared->files;
    }
    QStringList errors;
    for (const QString& path : std::as_const(files)) {
        std::function<void(const QString&)> hook;
        {
            std::unique_lock lock(shared->mutex);
            // Back-pressure: with 64 notes queued the reader waits until deliverSome() pops one
            // and notifies.
            shared->wake.wait(lock, [&shared] {
                return shared->stopping || shared->ready.size() < size_t(kReadAhead);
            });
            if (shared->stopping)
                return;
            // The hook is copied under the lock and called outside it, so a hook that blocks never
            // holds the mutex deliverSome() needs.
            hook = shared->hook;
        }
        if (hook)
            hook(path);
        Result<NoteRecord> note = store.LoadNote(path);
        const std::lock_guard lock(shared->mutex);
        // Checked again because stop() may have come during the load; that note is then dropped.
        if (shared->stopping)
            return;
        if (!note) {
            // Errors are kept locally and published only once every file is read, which is why
            // `errors` is complete when `read` is true.
            errors << note.error();
            continue;
        }
        shared->ready.emplace_back(path, std::move(note).value());
        postDeliveryLocked(*shared, loader);
    }
    const std::lock_guard lock(shared->mutex);
    shared->errors = errors;
    shared->read = true;
    // This last post lets deliverSome() see `read` and emit finished(), even when no file gave a
    // note.
    postDeliveryLocked(*shared, loader);
}

void NoteLoader::postDeliveryLocked(Shared& shared, NoteLoader* loader)
{
    // std::exchange returns the old flag, so a request already pending absorbs this one. The call
    // is queued and runs deliverSome() on the loader's thread.
    if (std::exchange(shared.deliveryPosted, true))
        return;
    // Dropped if the loader is gone by then.
    QMetaObject::invokeMethod(loader, &NoteLoader::deliverSome, Qt::QueuedConnection);
}

void NoteLoader::deliverSome()
{
    // The loop also ends when a slot connected to noteLoaded() calls stop() and clears m_loading.
    for (int taken = 0; m_loading; ++taken) {
        std::optional<std::pair<QString, NoteRecord>> note;
        QStringList errors;
        {
            const std::lock_guard lock(m_shared->mutex);
            // With kPerTurn at 4, the fifth pass returns here and posts again if notes still wait.
            // The loop also stops when the queue is empty but reading goes on.
            if (taken == kPerTurn || (m_shared->ready.empty() && !m_shared->read)) {
                // The rest on a later turn, or when the reader posts again.
                m_shared->deliveryPosted = false;
                if (!m_shared->ready.empty() || m_shared->read)
                    postDeliveryLocked(*m_shared, this);
                return;
            }
            // An empty queue with `read` set means every note was taken: emit finished() with the
            // errors.
            if (m_shared->ready.empty()) {
                errors = m_shared->errors;
            } else {
                note = std::move(m_shared->ready.front());
                m_shared->ready.pop_front();
            }
        }
        if (!note) {
            m_loading = false;
            Q_EMIT finished(errors);
            return;
        }
        // A slot in the queue is now free; this wakes a reader that is waiting for room.
        m_shared->wake.notify_all();
        Q_EMIT noteLoaded(note->first, note->second);
    }
}
