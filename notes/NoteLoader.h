#pragma once

#include "notes/NoteRecord.h"
#include "notes/NoteStore.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace platform {
class JoinedThread;
}
class StorageWorker;

// Reads the notes folder at the start of a run on a thread of its own and hands the notes over
// one by one, in file-name order, to the thread the loader belongs to, which can show each as
// it comes and stays free for the user meanwhile. It only reads: stopping it half-way leaves
// every file as it was.
class NoteLoader : public QObject
{
    Q_OBJECT
public:
    explicit NoteLoader(const NoteStore& store, QObject* parent = nullptr);
    // Stops, and waits for the file being read, never for the ones after it.
    ~NoteLoader() override;

    // Lists the folder as a job of the storage thread, so that the list holds exactly the files
    // that were there before any write this run asks of that thread: a note saved or received
    // meanwhile takes a name of its own and is never read a second time. The files are then
    // read on the loader's thread. Once per loader.
    void start(StorageWorker& storage);
    // No further note and no finished() are handed over; the files not read yet stay as they
    // are. The reading thread ends after the file it is reading.
    void stop();
    // From start() until finished() is emitted or stop().
    bool isLoading() const { return m_loading; }

    // How many notes read may wait to be taken: enough that the receiving thread always finds
    // the next one ready, without the whole folder in memory twice.
    static constexpr int kReadAhead = 64;
    // How many notes the receiving thread takes per turn of its event loop: its other events
    // (the user's input, timers) come in between.
    static constexpr int kPerTurn = 4;

    // Runs on the reading thread before each file is read (tests hold the reading up with it).
    // Set before start().
    void setReadHook(std::function<void(const QString& path)> hook);

Q_SIGNALS:
    // One note, read from path; in file-name order.
    void noteLoaded(const QString& path, const NoteRecord& note);
    // After the last note: the files that could not be read, one error each.
    void finished(const QStringList& errors);

private:
    struct Shared;
    static void readAll(const std::shared_ptr<Shared>& shared, const NoteStore& store,
                        NoteLoader* loader);
    // Takes a few of the notes read, on the loader's thread; posts itself again while more wait.
    void deliverSome();
    // Asks for deliverSome() unless it is asked already; with the mutex held.
    static void postDeliveryLocked(Shared& shared, NoteLoader* loader);

    const NoteStore m_store;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<platform::JoinedThread> m_thread;
    bool m_loading = false;
};
