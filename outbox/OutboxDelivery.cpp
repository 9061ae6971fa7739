#include "outbox/OutboxDelivery.h"

#include "net/CEnviaNote.h"

#include <QDir>
#include <QLockFile>
#include <QTimer>

#include <algorithm>

namespace {

// How soon an entry that another program holds is looked at again.
constexpr qint64 kBusyRetryMs = 1000;

} // namespace

struct OutboxDelivery::Attempt
{
    OutboxEntry entry;
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<CEnviaNote> sender;
    bool served = false;
    QString hostName;
    QString reason;
};

OutboxDelivery::OutboxDelivery(const Outbox& outbox, const NoteStore& notes, QObject* parent)
    : QObject(parent), m_outbox(outbox), m_notes(notes),
      m_now([] { return QDateTime::currentDateTimeUtc(); }), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &OutboxDelivery::deliverDue);
}

OutboxDelivery::~OutboxDelivery()
{
    if (m_current)
        m_current->sender->WaitForSend();
}

void OutboxDelivery::setTimeouts(int connectMs, int readMs, int confirmMs)
{
    m_connectTimeoutMs = connectMs;
    m_readTimeoutMs = readMs;
    m_confirmTimeoutMs = confirmMs;
}

void OutboxDelivery::start()
{
    m_outbox.removeLeftovers();
    deliverDue();
}

void OutboxDelivery::recipientSeen(const QHostAddress& address, quint16 port)
{
    forceMatching([&address, port](const OutboxEntry& e) {
        return QHostAddress(e.address).isEqual(address, QHostAddress::ConvertV4MappedToIPv4) &&
               (port == 0 || e.port == port);
    });
}

void OutboxDelivery::peerConnected(const QHostAddress& address)
{
    recipientSeen(address, 0);
}

void OutboxDelivery::forceMatching(const std::function<bool(const OutboxEntry&)>& matches)
{
    bool any = false;
    for (const OutboxEntry& e : m_outbox.entries()) {
        if (matches(e)) {
            m_forced.insert(e.id);
            any = true;
        }
    }
    if (any)
        deliverDue();
}

void OutboxDelivery::queueNote(const NoteRecord& note, const QString& address, quint16 port,
                               const QString& name, const QString& reason)
{
    const Result<OutboxEntry> e = m_outbox.queue(note, address, port, name, 1, reason, m_now());
    if (!e) {
        Q_EMIT failed(e.error());
        return;
    }
    Q_EMIT queued(e.value());
    deliverDue();
}

void OutboxDelivery::sendNow(const QString& id)
{
    m_forced.insert(id);
    deliverDue();
}

void OutboxDelivery::cancel(const QString& id)
{
    m_forced.remove(id);
    if (const Status removed = m_outbox.remove(id); !removed)
        Q_EMIT failed(removed.error());
    refresh();
}

void OutboxDelivery::refresh()
{
    Q_EMIT entriesChanged(m_outbox.entries());
}

bool OutboxDelivery::isDue(const OutboxEntry& entry, const QDateTime& now) const
{
    return entry.nextAttempt() <= now;
}

bool OutboxDelivery::isExpired(const OutboxEntry& entry, const QDateTime& now) const
{
    return entry.queuedAt.addDays(Outbox::validityDays()) <= now;
}

void OutboxDelivery::deliverDue()
{
    if (m_current)
        return; // the attempt's end looks again
    const QDateTime now = m_now();
    QList<OutboxEntry> list = m_outbox.entries();
    for (const OutboxEntry& e : std::as_const(list)) {
        if (isExpired(e, now)) {
            giveUp(e);
            continue;
        }
        if ((m_forced.contains(e.id) || isDue(e, now)) && startAttempt(e)) {
            Q_EMIT entriesChanged(list);
            return;
        }
    }
    m_forced.clear();
    list = m_outbox.entries();
    schedule(list);
    Q_EMIT entriesChanged(list);
    Q_EMIT idle();
}

void OutboxDelivery::schedule(const QList<OutboxEntry>& entries)
{
    // Entries queued by another program show up at the latest after one back-off step.
    const qint64 rescan = Outbox::retryDelayMs(1);
    const QDateTime now = m_now();
    qint64 wait = rescan;
    for (const OutboxEntry& e : entries)
        wait = std::min(wait, now.msecsTo(e.nextAttempt()));
    wait = std::clamp(wait, std::min(kBusyRetryMs, rescan), rescan);
    m_timer->start(int(wait));
}

bool OutboxDelivery::startAttempt(const OutboxEntry& listed)
{
    const bool forced = m_forced.remove(listed.id);
    std::unique_ptr<QLockFile> lock = m_outbox.lock(listed.id);
    if (!lock)
        return false; // another program is sending it
    // It may have been delivered, cancelled or tried by another program since it was listed.
    const Result<OutboxEntry> fresh = m_outbox.entry(listed.id);
    if (!fresh || (!forced && !isDue(fresh.value(), m_now())))
        return false;
    OutboxEntry entry = fresh.value();
    const Result<NoteRecord> note = m_outbox.loadNote(entry.id);
    if (!note) {
        // Counted as an attempt, so that an unreadable note is not read again at once.
        entry.attempts += 1;
        entry.lastAttempt = m_now();
        entry.lastReason = note.error();
        (void)m_outbox.update(entry);
        Q_EMIT failed(note.error());
        return false;
    }

    m_current = std::make_unique<Attempt>();
    m_current->entry = entry;
    m_current->lock = std::move(lock);
    m_current->sender = std::make_unique<CEnviaNote>();
    CEnviaNote* sender = m_current->sender.get();
    sender->setPort(entry.port);
    sender->setTimeouts(m_connectTimeoutMs, m_readTimeoutMs, m_confirmTimeoutMs);
    // Emitted on the send thread; they arrive here queued, in order.
    connect(sender, &CEnviaNote::recipientServed, this,
            [this](const QString&, const QString&, const QString& hostName) {
                m_current->served = true;
                m_current->hostName = hostName;
            });
    connect(sender, &CEnviaNote::recipientFailed, this,
            [this](const QString&, const QString& reason) { m_current->reason = reason; });
    connect(sender, &CEnviaNote::finished, this, &OutboxDelivery::attemptFinished);
    sender->SendNote(note.value(), {entry.address}, false);
    return true;
}

void OutboxDelivery::attemptFinished()
{
    if (!m_current)
        return;
    std::unique_ptr<Attempt> attempt = std::move(m_current);
    attempt->sender->WaitForSend();
    OutboxEntry& entry = attempt->entry;
    if (attempt->served) {
        if (const Status removed = m_outbox.remove(entry.id); !removed)
            Q_EMIT failed(removed.error());
        Q_EMIT delivered(entry, attempt->hostName);
    } else {
        entry.attempts += 1;
        entry.lastAttempt = m_now();
        entry.lastReason = attempt->reason;
        // Still under the lock: nobody else writes the record meanwhile. A cancelled entry is
        // not brought back.
        if (m_outbox.update(entry))
            Q_EMIT attemptFailed(entry);
    }
    attempt.reset(); // the lock goes only once the record says what happened
    deliverDue();
}

void OutboxDelivery::giveUp(const OutboxEntry& listed)
{
    const std::unique_ptr<QLockFile> lock = m_outbox.lock(listed.id);
    if (!lock)
        return;
    const Result<OutboxEntry> entry = m_outbox.entry(listed.id);
    if (!entry)
        return;
    const Result<NoteRecord> note = m_outbox.loadNote(listed.id);
    if (!note) {
        Q_EMIT failed(note.error());
        return;
    }
    // Kept as a note of ours before the entry goes: nothing is lost on the way.
    QDir().mkpath(m_notes.GetNotesFolder());
    const Result<QString> path = m_notes.SaveNote(note.value());
    if (!path) {
        Q_EMIT failed(path.error());
        return;
    }
    if (const Status removed = m_outbox.remove(listed.id); !removed)
        Q_EMIT failed(removed.error());
    // The note as the notes folder holds it now, no longer tied to the outbox's file.
    const Result<NoteRecord> kept = m_notes.LoadNote(path.value());
    Q_EMIT givenUp(entry.value(), kept ? kept.value() : note.value(), path.value());
}
