#pragma once

#include "base/Result.h"
#include "notes/NoteRecord.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

class QLockFile;

// One queued send: a note that could not be delivered, kept for one recipient until it is.
struct OutboxEntry
{
    QString id;      // short and stable: what "outbox --cancel" takes
    QString address; // as chosen: a dotted address or a host name
    quint16 port = 0;
    QString name;  // the recipient's name when known
    QString title; // the note's title, for lists
    int attempts = 0;
    QDateTime queuedAt;    // UTC
    QDateTime lastAttempt; // UTC; invalid while never tried
    QString lastReason;

    // When the next attempt is due: at once while never tried, else after the back-off.
    QDateTime nextAttempt() const;
    // The recipient as a person reads it: "name (address:port)", or "address:port".
    QString recipientText() const;
};

// The outbox folder ("PathSaida", by default "Outbox" beside the notes folder). Each queued send
// is a note file "ID.note", exactly as the notes folder would hold it, and a small record
// "ID.fila" (recipient, attempts, times, last reason). The note is written first and the record
// last, each atomically: an entry exists once its record does, so a writer killed half-way
// leaves no entry that is listed. While an entry is written or sent its lock "ID.lock" is held,
// so that two programs over one folder never send it twice.
class Outbox
{
    Q_DECLARE_TR_FUNCTIONS(Outbox)

public:
    // The folder comes from the "PathSaida" setting, or is given (tests).
    explicit Outbox(const QString& folder = QString());

    // The folder with a trailing separator, created and recorded when needed.
    QString folder() const;
    // The folder folder() would give, without creating or recording anything (for readers).
    QString existingFolder() const;

    // Keeps a copy of the note for the recipient. attempts and lastReason say what happened to
    // the send that failed before (its time is now). Returns the new entry.
    Result<OutboxEntry> queue(const NoteRecord& note, const QString& address, quint16 port,
                              const QString& name, int attempts = 0,
                              const QString& lastReason = QString(),
                              const QDateTime& now = QDateTime::currentDateTimeUtc()) const;

    // Every entry, oldest first. Only reads.
    QList<OutboxEntry> entries() const;
    // The entry with this id, as it is on the disk now.
    Result<OutboxEntry> entry(const QString& id) const;
    // The note of an entry, as it was queued.
    Result<NoteRecord> loadNote(const QString& id) const;
    // Writes the entry's record again (after an attempt); fails when the entry went meanwhile.
    Status update(const OutboxEntry& entry) const;
    // Removes an entry: its record first, so that it is gone at once, then its note.
    Status remove(const QString& id) const;

    // The entry's lock, taken; none when another program holds it. A lock left by a program
    // that died is taken over.
    std::unique_ptr<QLockFile> lock(const QString& id) const;

    // Removes what writers killed half-way left: temporary files and notes without a record.
    int removeLeftovers() const;

    // The back-off after the given number of attempts: 30 s, doubling, at most 15 minutes.
    // QUILLPOST_OUTBOX_RETRY_MS (for tests) sets the first step; the cap stays 30 times it.
    static qint64 retryDelayMs(int attempts);
    // "ValidadeFila": how many days an entry waits before it is given up (7).
    static int validityDays();

    QString notePath(const QString& id) const;
    QString recordPath(const QString& id) const;

private:
    QString m_folder;
};
