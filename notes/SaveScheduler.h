#pragma once

#include "notes/NoteRecord.h"
#include "notes/StorageWorker.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QTimer;

// What the save scheduler needs of a note it keeps on disk (a note window).
class SavedNote
{
public:
    virtual ~SavedNote() = default;
    // The note as a value, copied on the caller's thread for the storage thread to write.
    virtual NoteRecord record() const = 0;
    // The file it lives in; empty until it is first written.
    virtual QString savedPath() const = 0;
    // Counts the changes to the attachments (see stored()).
    virtual quint64 attachmentsGeneration() const = 0;
    // A write of the note went to path. attachments are its large attachments as ranges of
    // that file (empty when it has none), to be taken unless they changed since generation.
    virtual void stored(const QString& path, const QList<CMemoryStream>& attachments,
                        quint64 generation) = 0;
};

// Keeps notes written without a window waiting on the disk: a note is written a while
// (1.5 s) after it changes, by the storage thread, one write per note at a time (a change made
// during a write is written after it), in the order the notes were made, so that new notes take
// numbers in that order. A write that fails is kept and tried again, later and later while the
// folder refuses (up to once a minute), and said once per note and cause. At the end of the run
// every change is written and waited for.
class SaveScheduler : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultSaveDelayMs = 1500;
    static constexpr int kMaxRetryDelayMs = 60000;

    // storage does the writes and outlives the scheduler; its outcomes are taken here.
    explicit SaveScheduler(StorageWorker& storage, QObject* parent = nullptr);
    ~SaveScheduler() override;

    // How long after a change the note is written.
    void setSaveDelay(int milliseconds);
    // How long the end of the run waits for the storage thread before writing the rest itself.
    void setDrainTimeout(int milliseconds) { m_drainTimeout = milliseconds; }
    // Sees every outcome of the storage before it is handled (delivery confirmations).
    void setOutcomeHook(std::function<void(const StorageWorker::Outcome&)> hook)
    {
        m_outcomeHook = std::move(hook);
    }

    // A note to keep written, after those added before it.
    void add(SavedNote* note);
    // The note changed: it is written after the delay (or the back-off after failures).
    void noteChanged(SavedNote* note);
    // A write of the note that another already queued (a received note being stored).
    void adoptWrite(SavedNote* note, quint64 job);
    // The note is handed to the storage thread now.
    void writeNow(SavedNote* note);
    // The note was discarded: a write in flight is dropped and the file removed after it, else
    // the file is removed in turn with the writes. A removal that fails is said.
    void remove(SavedNote* note);

    // The user closed the note: its file goes to the trash, with the changes not yet on disk
    // written into it first (a note never written is written first), after any write in
    // flight. A move that fails is said (as a failed removal), and the file stays.
    void trash(SavedNote* note);

    // Hands every changed note not being written to the storage thread.
    void saveChanged();
    // Writes the changed notes and waits for them, at most the drain time-out before doing the
    // rest on this thread (the end of the session, which may still be called off).
    void saveNow();
    // The end of the run: every changed or never written note is written and waited for; a
    // failure then is final, kept in failures().
    void saveAll();
    // Forgets every note (their windows are gone).
    void clear();

    // Changes not yet on disk: not yet handed over, or being written.
    bool hasPendingSaves() const { return !m_changed.isEmpty() || !m_writes.isEmpty(); }
    bool isWriting(SavedNote* note) const { return m_noteWrite.contains(note); }
    // The last failure of each note whose last write failed.
    const QHash<SavedNote*, QString>& failures() const { return m_failures; }
    // The wait before the next timed save: the delay, doubled for each round in a row that
    // left a note unwritten, at most kMaxRetryDelayMs.
    int retryDelay() const;
    // Takes the storage's outcomes now (also done on its signal).
    void collect();

Q_SIGNALS:
    // A note's write failed, for a reason not yet said for it.
    void saveFailed(SavedNote* note, const QString& error);
    // A discarded note's file could not be removed.
    void removeFailed(const QString& error);

private:
    void queueWrite(SavedNote* note);
    // Returns false for a note write that failed.
    bool handle(const StorageWorker::Outcome& outcome);
    void drain();

    StorageWorker& m_storage;
    QTimer* m_timer;
    QList<SavedNote*> m_notes;                  // in the order they were made
    QSet<SavedNote*> m_changed;                 // changed since their last copy went to the thread
    QHash<quint64, SavedNote*> m_writes;        // writes in flight, by job
    QHash<SavedNote*, quint64> m_noteWrite;     // the same, by note
    QHash<quint64, quint64> m_writeGenerations; // the attachments each write took, by job
    QHash<SavedNote*, QString> m_failures;
    std::function<void(const StorageWorker::Outcome&)> m_outcomeHook;
    int m_saveDelay = kDefaultSaveDelayMs;
    int m_failedRounds = 0; // timed saves in a row that left a note unwritten
    int m_drainTimeout = 5000;
    bool m_ending = false; // a failed write is final
};
