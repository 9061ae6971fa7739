#include "notes/NoteLoader.h"

#include "notes/StorageWorker.h"

#include <QThread>

#include <condition_variable>
#include <mutex>
#include <optional>

// What the loader shares with its reading thread and with the storage thread's listing, which
// may outlive the loader itself (the end of a run that never got to the listing).
struct NoteLoader::Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<QStringList> files; // the folder's note files, once listed
    int credits = NoteLoader::kReadAhead;
    bool stopping = false;
    std::function<void(const QString&)> hook;
};

NoteLoader::NoteLoader(const NoteStore& store, QObject* parent)
    : QObject(parent), m_store(store), m_shared(std::make_shared<Shared>())
{
}

NoteLoader::~NoteLoader()
{
    stop();
    if (m_thread)
        m_thread->wait();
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
    storage.run([shared = m_shared, store = m_store] {
        QStringList files = store.noteFiles();
        {
            const std::lock_guard lock(shared->mutex);
            shared->files = std::move(files);
        }
        shared->wake.notify_all();
    });
    // The thread is waited for in the destructor, before this object goes.
    m_thread.reset(QThread::create(&NoteLoader::readAll, m_shared, m_store, this));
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
        shared->wake.wait(lock, [&shared] { return shared->stopping || shared->files; });
        if (shared->stopping)
            return;
        files = *shared->files;
    }
    const auto stopping = [&shared] {
        const std::lock_guard lock(shared->mutex);
        return shared->stopping;
    };
    QStringList errors;
    for (const QString& path : std::as_const(files)) {
        std::function<void(const QString&)> hook;
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock, [&shared] { return shared->stopping || shared->credits > 0; });
            if (shared->stopping)
                return;
            --shared->credits;
            hook = shared->hook;
        }
        if (hook)
            hook(path);
        if (stopping())
            return;
        Result<NoteRecord> note = store.LoadNote(path);
        if (!note) {
            errors << note.error();
            const std::lock_guard lock(shared->mutex);
            ++shared->credits;
            continue;
        }
        // Dropped unread if the loader is gone by then.
        QMetaObject::invokeMethod(
            loader,
            [loader, path, record = std::move(note).value()] { loader->deliver(path, record); },
            Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(
        loader, [loader, errors] { loader->finish(errors); }, Qt::QueuedConnection);
}

void NoteLoader::deliver(const QString& path, const NoteRecord& note)
{
    if (!m_loading)
        return;
    Q_EMIT noteLoaded(path, note);
    {
        const std::lock_guard lock(m_shared->mutex);
        ++m_shared->credits;
    }
    m_shared->wake.notify_all();
}

void NoteLoader::finish(const QStringList& errors)
{
    if (!m_loading)
        return;
    m_loading = false;
    Q_EMIT finished(errors);
}
