#pragma once

#include "base/Ipv4.h"
#include "base/Result.h"
#include "notes/NoteRecord.h"
#include "notes/StorageWorker.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

class CListenSocket;
class QThread;
namespace platform {
class PendingFile;
}

// Receiving notes, without windows: the listener, the storing of every note that arrives (on
// the storage thread, so that no flush to the disk holds up another connection), the
// confirmation to its sender once it is on disk (never before), and the contact merges of the
// peers that identify themselves (on the storage thread too). The desktop shows what arrives as
// windows; the headless receiver prints a line for each.
class NoteReceiver : public QObject
{
    Q_OBJECT
public:
    // What is known of an arrived note while it is being stored.
    struct Arrival
    {
        quint64 job = 0; // the storage job that stores it
        Ipv4Bytes peer{};
        QString peerName;
        QString title;
        qint64 size = 0;
        qsizetype attachments = 0;
    };

    // storage stores the notes and merges the contacts; it outlives the receiver.
    explicit NoteReceiver(StorageWorker& storage, QObject* parent = nullptr);
    // The listener goes first (on its own thread when it runs on one); its last contacts are
    // handed to the storage.
    ~NoteReceiver() override;

    // Port, address, host name and limits are set on it before listen().
    CListenSocket* listener() const { return m_listener; }
    // Makes the key pair, binds and listens (the listener's texts on failure). Nothing arrives
    // before the event loop runs.
    Status listen();
    // Where arriving notes are written as they come: the notes folder, where they are named.
    void setNotesFolder(const QString& folder);
    // From now on the listener runs on a thread of its own, so that no work of this thread
    // (a window's) delays a peer.
    void runOnOwnThread();

    // The outcome of a storage job: when it stored an arrived note, its sender hears whether it
    // is on disk (a note discarded meanwhile did reach the user) and noteStored or noteNotStored
    // tells. False when the job was not one of these.
    bool storageFinished(const StorageWorker::Outcome& outcome);
    // Takes the storage's outcomes and handles them, for a caller that takes none itself.
    void takeOutcomes();
    // Waits, without an event loop, for the notes being stored, and handles their outcomes
    // (the end of a run).
    void finishStoring();
    bool isStoring() const { return !m_arrivals.isEmpty(); }

Q_SIGNALS:
    // A note arrived and is being stored by that storage job.
    void noteArrived(const NoteRecord& note, const Ipv4Bytes& peer, const QString& peerName,
                     quint64 job);
    void noteStored(const NoteReceiver::Arrival& arrival, const QString& path);
    void noteNotStored(const NoteReceiver::Arrival& arrival, const QString& error);
    // What the user is to see, e.g. caption "Erro de criptografia" and the session's text.
    void requestFailed(const QString& caption, const QString& message);

private:
    void received(const NoteRecord& note, const Ipv4Bytes& peer, const QString& peerName,
                  quint64 delivery, const std::shared_ptr<platform::PendingFile>& file);

    StorageWorker& m_storage;
    CListenSocket* m_listener;
    std::unique_ptr<QThread> m_thread;
    struct Pending
    {
        quint64 delivery = 0;
        Arrival arrival;
    };
    QHash<quint64, Pending> m_arrivals; // notes being stored, by job
};
