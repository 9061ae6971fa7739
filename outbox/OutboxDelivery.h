#pragma once

#include "notes/NoteStore.h"
#include "outbox/Outbox.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

class CEnviaNote;
class QLockFile;
class QTimer;

// Delivers the outbox: each entry on its back-off, and at once when its recipient is seen on
// the network or connects to us. One send at a time, through a CEnviaNote on its own thread; the
// entry's lock is held while it goes, so another program delivering the same folder skips it. A
// delivered entry leaves the outbox; one older than "ValidadeFila" is given up: its note goes
// into the notes folder as a note of ours. This object reads the disk: the desktop keeps it on a
// thread of its own and talks to it through queued calls.
class OutboxDelivery : public QObject
{
    Q_OBJECT
public:
    OutboxDelivery(const Outbox& outbox, const NoteStore& notes, QObject* parent = nullptr);
    ~OutboxDelivery() override; // waits for a send in progress

    const Outbox& outbox() const { return m_outbox; }
    // Tests: what "now" is, and the sender's time-outs (0: the settings').
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    void setTimeouts(int connectMs, int readMs, int confirmMs = 0);
    bool isSending() const { return m_current != nullptr; }

public Q_SLOTS:
    // Removes leftovers, then looks at the outbox now and whenever an entry falls due.
    void start();
    // A Quillpost at this address and port is on the network (port 0: any port).
    void recipientSeen(const QHostAddress& address, quint16 port);
    // A computer at this address connected to our listener.
    void peerConnected(const QHostAddress& address);
    // Queues a note for a recipient that did not get it, after a failed send.
    void queueNote(const NoteRecord& note, const QString& address, quint16 port,
                   const QString& name, const QString& reason);
    void sendNow(const QString& id);
    void cancel(const QString& id);
    // Reads the outbox and tells entriesChanged().
    void refresh();
    // Looks at the outbox now: delivers what is due, gives up what is too old.
    void deliverDue();

Q_SIGNALS:
    void queued(const OutboxEntry& entry);
    void delivered(const OutboxEntry& entry, const QString& hostName);
    void attemptFailed(const OutboxEntry& entry);
    // Given up: the note is now the notes folder's file at path.
    void givenUp(const OutboxEntry& entry, const NoteRecord& note, const QString& path);
    void entriesChanged(const QList<OutboxEntry>& entries);
    // Something the user must hear of (an entry that cannot be written, kept or read).
    void failed(const QString& message);
    // Nothing is being sent and nothing is due now (tests wait for it).
    void idle();

private:
    struct Attempt;

    void schedule(const QList<OutboxEntry>& entries);
    bool isDue(const OutboxEntry& entry, const QDateTime& now) const;
    bool isExpired(const OutboxEntry& entry, const QDateTime& now) const;
    void giveUp(const OutboxEntry& entry);
    bool startAttempt(const OutboxEntry& entry);
    void attemptFinished();
    void forceMatching(const std::function<bool(const OutboxEntry&)>& matches);

    Outbox m_outbox;
    NoteStore m_notes;
    std::function<QDateTime()> m_now;
    QTimer* m_timer;
    QSet<QString> m_forced; // ids to try at once, whatever their back-off
    std::unique_ptr<Attempt> m_current;
    int m_connectTimeoutMs = 0;
    int m_readTimeoutMs = 0;
    int m_confirmTimeoutMs = 0;
};
