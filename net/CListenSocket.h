#pragma once

#include "base/Result.h"
#include "net/CCrypt.h"
#include "net/DiskReservation.h"
#include "net/NetSettings.h"
#include "net/ReceiveBudget.h"
#include "net/ResponderSession.h"
#include "notes/NoteRecord.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace platform {
class PendingFile;
}

class QTcpServer;
class QTcpSocket;
class QTimer;
class CClientSocket;
class StorageWorker;

// The responder of the note transfer: listens on the port from the settings (32661 on every
// address unless told otherwise), holds the run's key pair and serves each connection with a
// CClientSocket. At most the configured number of connections (64) are open at once, and at
// most a few (8) from one address; a connection is removed as soon as it ends. When a newcomer
// finds a shared limit full (the connections, the memory budget, the disk reservation), the
// connection that holds it and moves slowest gives way; one whose note is being stored never
// does.
class CListenSocket : public QObject
{
    Q_OBJECT
public:
    explicit CListenSocket(QObject* parent = nullptr);
    ~CListenSocket() override;

    // Before Listen(): a port and address other than the settings' (command line, tests).
    void setPort(quint16 port)
    {
        m_settings.port = port;
        m_settings.portError.clear();
    }
    void setListenAddress(const QHostAddress& address)
    {
        m_settings.listenAddress = address;
        m_settings.listenAddressError.clear();
    }
    // What an identification is answered with: the computer's host name unless set, cut to
    // kMaxAnsweredNameBytes bytes so that the answer with its 0 byte fits a 15-byte read.
    void setHostName(const QString& name);
    static constexpr qsizetype kMaxAnsweredNameBytes = 14;

    // With confirmation required, the connection of each received note stays open until
    // confirmStored() says whether the note is on disk: only then does the sender see an
    // orderly close, which is its sign of delivery; anything else resets the connection.
    // Without (the default), a note counts as stored once the receivers of noteReceived return.
    void setStoreConfirmation(bool required) { m_storeConfirmation = required; }
    // delivery is the number that came with noteReceived; an unknown one is ignored.
    void confirmStored(quint64 delivery, bool stored);

    // Where arriving notes are written as they come: the notes folder, so that the receiver of
    // noteReceived gives the file its name there by a rename. The system's temporary folder
    // unless set. Before Listen().
    void setIncomingFolder(const QString& folder);
    // The disk space arriving notes may take (tests set where its free space comes from).
    DiskReservation& diskReservation() { return m_disk; }

    // Where contact merges run (they wait on the file's lock and the disk); the caller keeps it
    // alive past this listener. Without one they run on this thread.
    void setStorage(StorageWorker* storage) { m_storage = storage; }

    // Makes the run's key pair, binds and listens. The errors are the user's texts: a mistyped
    // "Porta" or "EnderecoEscuta" (unless set above) names the value;
    // "Erro criando socket para a porta %d" and the reason on the next line when the port
    // cannot be bound, and
    // "Erro abrindo porta %d\nTalvez outro programa ..." when it cannot be listened on.
    Status Listen();

    quint16 port() const;
    QHostAddress address() const;
    int connectionCount() const { return int(m_connections.size()); }
    // The payload bytes that the connections hold, counted against "MemoriaMaximaRecepcao",
    // and the memory their buffers take.
    qint64 memoryInUse() const { return m_budget.used(); }
    qint64 bufferedBytes() const;

    static QString socketErrorText(quint16 port);
    static QString listenErrorText(quint16 port);
    // Why a port could not be bound, in the user's words.
    static QString bindFailureReason(QAbstractSocket::SocketError error);

Q_SIGNALS:
    // A whole note arrived, checked, in file: its header, title and body in the record, its
    // large attachments as ranges of the file. The file holds the note's bytes exactly; it is
    // not yet flushed to the disk nor named: NoteStore::claimNote() does both. When no one
    // takes it, it is removed.
    void noteReceived(const NoteRecord& note, const Ipv4Bytes& peer, const QString& peerName,
                      quint64 delivery, const std::shared_ptr<platform::PendingFile>& file);
    // What the user is to see, e.g. caption "Erro de criptografia" and the session's text.
    void requestFailed(const QString& caption, const QString& message);
    // A computer connected and was let in: it is up now (notes queued for it can go).
    void peerConnected(const QHostAddress& address);

private:
    void acceptPending();
    void removeConnection(CClientSocket* connection);
    void refuse(QTcpSocket* socket);
    void learnContact(quint32 address, const QString& name);
    void writeContacts();
    int connectionsFrom(const Ipv4Bytes& peer) const;
    bool makeRoomFor(const Ipv4Bytes& newcomer, int newcomerConnections);
    bool makeRoomIn(CClientSocket* asking, ResponderSession::Shared limit, qint64 bytes);
    qint64 roomIn(ResponderSession::Shared limit) const;
    void connectionReceived(const NoteRecord& note, const Ipv4Bytes& peer, const QString& peerName,
                            CClientSocket* connection,
                            const std::shared_ptr<platform::PendingFile>& file);

    NetSettings m_settings;
    CCrypt m_crypt;
    QByteArray m_publicKeyBlob;
    QByteArray m_hostName; // Windows-1252
    QTcpServer* m_server;
    QList<CClientSocket*> m_connections;
    int m_refusing = 0; // connections turned away, waiting for their reset
    ReceiveBudget m_budget;
    DiskReservation m_disk; // also says where arriving notes are written
    // Identifications not yet in the contact file, at most two per address, in order; at most
    // one write a second, so that a flood of them costs one write.
    QList<QPair<quint32, QString>> m_newContacts;
    QTimer* m_contactTimer;
    QElapsedTimer m_lastContactWrite;
    StorageWorker* m_storage = nullptr;
    bool m_storeConfirmation = false;
    quint64 m_lastDelivery = 0;
    QHash<quint64, CClientSocket*> m_deliveries; // notes waiting to be stored
};
