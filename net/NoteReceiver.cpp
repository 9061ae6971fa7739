#include "net/NoteReceiver.h"

#include "net/CListenSocket.h"
#include "notes/NoteCodec.h"
#include "platform/AtomicFile.h"

#include <QThread>

using namespace Qt::StringLiterals;

NoteReceiver::NoteReceiver(StorageWorker& storage, QObject* parent)
    : QObject(parent), m_storage(storage), m_listener(new CListenSocket())
{
    // Contact merges wait on the file's lock and the disk: not on the listener's thread.
    m_listener->setStorage(&m_storage);
    // The sender hears of delivery only once the note is on disk.
    m_listener->setStoreConfirmation(true);
    connect(m_listener, &CListenSocket::noteReceived, this, &NoteReceiver::received);
    connect(m_listener, &CListenSocket::requestFailed, this, &NoteReceiver::requestFailed);
}

NoteReceiver::~NoteReceiver()
{
    CListenSocket* listener = std::exchange(m_listener, nullptr);
    if (m_thread && m_thread->isRunning()) {
        // Deleted on its own thread, where its sockets live.
        QMetaObject::invokeMethod(
            listener, [listener] { delete listener; }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
    } else {
        delete listener;
    }
}

Status NoteReceiver::listen()
{
    return m_listener->Listen();
}

void NoteReceiver::setNotesFolder(const QString& folder)
{
    m_listener->setIncomingFolder(folder);
}

void NoteReceiver::runOnOwnThread()
{
    if (m_thread)
        return;
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(u"quillpost-net"_s);
    m_listener->moveToThread(m_thread.get());
    m_thread->start();
}

void NoteReceiver::received(const NoteRecord& note, const Ipv4Bytes& peer, const QString& peerName,
                            quint64 delivery, const std::shared_ptr<platform::PendingFile>& file)
{
    Pending pending;
    pending.delivery = delivery;
    pending.arrival.peer = peer;
    pending.arrival.peerName = peerName;
    pending.arrival.title = note.titleText();
    pending.arrival.size = file ? file->size() : NoteCodec::encodedSize(note);
    pending.arrival.attachments = note.attachments.size();
    // A note that came in a file of its own is flushed and named; any other is written.
    const quint64 job = file ? m_storage.claimNote(file) : m_storage.writeNote(note, QString());
    pending.arrival.job = job;
    m_arrivals.insert(job, pending);
    Q_EMIT noteArrived(note, peer, peerName, job);
}

bool NoteReceiver::storageFinished(const StorageWorker::Outcome& outcome)
{
    if (!m_arrivals.contains(outcome.job))
        return false;
    const Pending pending = m_arrivals.take(outcome.job);
    // A note the user discarded before it was stored did reach them.
    const bool stored = outcome.ok || outcome.discarded;
    if (CListenSocket* listener = m_listener) {
        const quint64 delivery = pending.delivery;
        QMetaObject::invokeMethod(
            listener, [listener, delivery, stored] { listener->confirmStored(delivery, stored); });
    }
    if (outcome.ok)
        Q_EMIT noteStored(pending.arrival, outcome.path);
    else if (!stored)
        Q_EMIT noteNotStored(pending.arrival, outcome.error);
    return true;
}

void NoteReceiver::takeOutcomes()
{
    for (const StorageWorker::Outcome& outcome : m_storage.takeOutcomes())
        storageFinished(outcome);
}

void NoteReceiver::finishStoring()
{
    while (!m_arrivals.isEmpty()) {
        const bool idle = m_storage.waitForOutcome(1000);
        takeOutcomes();
        if (idle && m_storage.isIdle()) {
            takeOutcomes();
            break;
        }
    }
}
