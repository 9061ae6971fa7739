#include "notes/SaveScheduler.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

SaveScheduler::SaveScheduler(StorageWorker& storage, QObject* parent)
    : QObject(parent), m_storage(storage), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(m_saveDelay);
    connect(m_timer, &QTimer::timeout, this, &SaveScheduler::saveChanged);
    connect(&m_storage, &StorageWorker::outcomesReady, this, &SaveScheduler::collect);
}

SaveScheduler::~SaveScheduler() = default;

void SaveScheduler::setSaveDelay(int milliseconds)
{
    m_saveDelay = milliseconds;
    m_timer->setInterval(milliseconds);
}

void SaveScheduler::add(SavedNote* note)
{
    m_notes.append(note);
}

void SaveScheduler::noteChanged(SavedNote* note)
{
    m_changed.insert(note);
    if (!m_timer->isActive())
        m_timer->start(retryDelay());
}

void SaveScheduler::adoptWrite(SavedNote* note, quint64 job)
{
    m_writes.insert(job, note);
    m_noteWrite.insert(note, job);
}

void SaveScheduler::writeNow(SavedNote* note)
{
    queueWrite(note);
}

void SaveScheduler::remove(SavedNote* note)
{
    m_notes.removeOne(note);
    m_changed.remove(note);
    m_failures.remove(note);
    if (const auto write = m_noteWrite.constFind(note); write != m_noteWrite.cend()) {
        // Being written: its file goes after that write, whatever number it took.
        m_writes.remove(*write);
        m_writeGenerations.remove(*write);
        m_storage.discard(*write);
        m_noteWrite.erase(write);
    } else if (const QString path = note->savedPath(); !path.isEmpty()) {
        m_storage.deleteNote(path);
    }
}

void SaveScheduler::trash(SavedNote* note)
{
    m_notes.removeOne(note);
    const bool changed = m_changed.remove(note);
    m_failures.remove(note);
    quint64 inFlight = 0;
    if (const auto write = m_noteWrite.constFind(note); write != m_noteWrite.cend()) {
        // Its outcome no longer concerns the window, which goes; the trash job takes its file.
        inFlight = *write;
        m_writes.remove(inFlight);
        m_writeGenerations.remove(inFlight);
        m_noteWrite.erase(write);
    }
    const QString path = note->savedPath();
    const bool write = changed || (path.isEmpty() && inFlight == 0);
    m_storage.trashNote(write ? std::optional<NoteRecord>(note->record()) : std::nullopt, path,
                        inFlight);
}

int SaveScheduler::retryDelay() const
{
    if (m_failedRounds == 0)
        return m_saveDelay;
    // A failed write is tried again later and later while the folder refuses.
    const qint64 delay = qint64(std::max(m_saveDelay, 1)) << std::min(m_failedRounds, 16);
    return int(std::min<qint64>(delay, kMaxRetryDelayMs));
}

void SaveScheduler::queueWrite(SavedNote* note)
{
    // The record is copied here, where the window lives; the thread only encodes and writes.
    const quint64 job = m_storage.writeNote(note->record(), note->savedPath());
    m_writes.insert(job, note);
    m_noteWrite.insert(note, job);
    m_writeGenerations.insert(job, note->attachmentsGeneration());
    m_changed.remove(note);
}

void SaveScheduler::collect()
{
    bool failed = false;
    for (const StorageWorker::Outcome& outcome : m_storage.takeOutcomes())
        failed = !handle(outcome) || failed;
    if (m_ending)
        return;
    if (failed)
        ++m_failedRounds;
    else if (m_failures.isEmpty())
        m_failedRounds = 0;
    // Changes made while their note was being written, and failed writes, go next.
    if (!m_changed.isEmpty() && !m_timer->isActive())
        m_timer->start(retryDelay());
}

bool SaveScheduler::handle(const StorageWorker::Outcome& outcome)
{
    if (m_outcomeHook)
        m_outcomeHook(outcome);
    if (!outcome.removeError.isEmpty())
        Q_EMIT removeFailed(outcome.removeError);
    SavedNote* note = m_writes.take(outcome.job);
    const quint64 generation = m_writeGenerations.take(outcome.job);
    if (!note)
        return true; // discarded, or not a note's write
    m_noteWrite.remove(note);
    if (outcome.ok) {
        note->stored(outcome.path, outcome.attachments, generation);
        m_failures.remove(note);
        if (m_ending && m_changed.contains(note))
            queueWrite(note); // changed while it was being written
        return true;
    }
    if (m_ending) {
        // Named in the report at the end.
        m_failures.insert(note, outcome.error);
        m_changed.remove(note);
        return false;
    }
    m_changed.insert(note); // kept, and written once the folder takes it
    // Once per note and cause: a retry that fails the same way says nothing new.
    const auto known = m_failures.constFind(note);
    if (known == m_failures.cend() || *known != outcome.error) {
        m_failures.insert(note, outcome.error);
        Q_EMIT saveFailed(note, outcome.error);
    }
    return false;
}

void SaveScheduler::saveChanged()
{
    m_timer->stop();
    // In the order the notes were made, so that new notes take numbers in that order. A note
    // being written waits for that write: a new note must not claim two numbers.
    for (SavedNote* note : std::as_const(m_notes)) {
        if (m_changed.contains(note) && !m_noteWrite.contains(note))
            queueWrite(note);
    }
}

void SaveScheduler::drain()
{
    // The results are taken here, not through the event loop: nothing else may run meanwhile.
    QElapsedTimer clock;
    clock.start();
    while (!m_writes.isEmpty() && clock.elapsed() < m_drainTimeout) {
        m_storage.waitForOutcome(int(m_drainTimeout - clock.elapsed()));
        collect();
    }
    // Too slow to wait for: what the thread has not begun is written here, and the write it is
    // doing is waited for, however long it takes, so that no change is lost.
    while (!m_writes.isEmpty()) {
        const QList<StorageWorker::Outcome> outcomes = m_storage.runQueuedHere();
        for (const StorageWorker::Outcome& outcome : outcomes)
            handle(outcome);
        if (m_writes.isEmpty())
            break;
        m_storage.waitForOutcome(1000);
        collect();
    }
}

void SaveScheduler::saveNow()
{
    saveChanged();
    drain();
    collect();
}

void SaveScheduler::saveAll()
{
    m_ending = true;
    m_timer->stop();
    // Whatever the thread finished meanwhile, so that written notes keep their files.
    collect();
    for (SavedNote* note : std::as_const(m_notes)) {
        // An unchanged note already has its file; writing it again would change nothing. A
        // note being written is written again after that write when it changed since.
        if ((m_changed.contains(note) || note->savedPath().isEmpty()) &&
            !m_noteWrite.contains(note))
            queueWrite(note);
    }
    drain();
}

void SaveScheduler::clear()
{
    m_notes.clear();
    m_changed.clear();
    m_writes.clear();
    m_writeGenerations.clear();
    m_noteWrite.clear();
    m_failures.clear();
}
