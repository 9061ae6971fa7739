#pragma once

#include "net/NetSettings.h"
#include "net/RateMeter.h"
#include "net/ResponderSession.h"
#include "notes/NoteRecord.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class DeliveryGuard;
class QTcpSocket;
class QTimer;

// One accepted note transfer connection. Event-driven: it reads what the socket has whenever
// bytes arrive and never waits for more, so a slow or silent sender holds no one up; a sender
// that stays silent longer than the read time-out is dropped, and so is one that trickles: the
// steps before the key acknowledgement must end within the read time-out, the length must come
// within its own wait after it, and the payload must keep up a minimum rate in every window of
// the read time-out. Every refusal and failure resets the connection; it closes in order only
// once its note is stored (confirmStored), or when the sender ended it with no note under way.
class CClientSocket : public QObject
{
    Q_OBJECT
public:
    // Takes the accepted socket. crypt and publicKeyBlob belong to the listener, which outlives
    // its connections.
    // budget and disk, when given, are shared with the listener's other connections; folder is
    // where an arriving note is written.
    CClientSocket(QTcpSocket* socket, const CCrypt& crypt, const QByteArray& publicKeyBlob,
                  const QByteArray& hostName, const NetSettings& settings,
                  QObject* parent = nullptr, ReceiveBudget* budget = nullptr,
                  const QString& folder = QString(), DiskReservation* disk = nullptr);
    ~CClientSocket() override;

    Ipv4Bytes peer() const { return m_peer; }
    bool isFinished() const { return m_finished; }
    // A whole note arrived and waits to be stored.
    bool isStoring() const { return m_storing; }
    // The memory its note's buffers hold now.
    qsizetype bufferedBytes() const { return m_session->bufferedBytes(); }

    // Whether the note of noteReceived is on disk: in order when it is, a reset when not.
    void confirmStored(bool stored);
    // Turned away to make room for another peer: reset; a note under way is reported as
    // dropped, with why.
    void evict(const QString& why);

    // Asked when a limit shared with the other connections is full (see ResponderSession).
    using RoomMaker = std::function<bool(CClientSocket*, ResponderSession::Shared, qint64)>;
    void setRoomMaker(RoomMaker maker) { m_roomMaker = std::move(maker); }

    // How it moves, for choosing who gives way: its pace against the minimum rate (below 1
    // it falls behind), how long it has been open, and the bytes that came on it.
    double pace() const;
    qint64 openForMs() const { return m_clock.elapsed(); }
    qint64 bytesArrived() const { return m_bytesArrived; }
    qint64 memoryHeld() const { return m_session->memoryHeld(); }
    qint64 diskHeld() const { return m_session->diskHeld(); }
    // What the user sees when a request cannot be read (caption: the program's name).
    static QString readFailedText();

Q_SIGNALS:
    void noteReceived(const NoteRecord& note, const Ipv4Bytes& peer, const QString& peerName,
                      CClientSocket* connection,
                      const std::shared_ptr<platform::PendingFile>& file);
    void requestFailed(const QString& caption, const QString& message);
    // The sender identified itself; the listener records it in the contact list.
    void identified(quint32 address, const QString& name);
    // The connection is over; the listener removes it.
    void finished(CClientSocket* connection);

private:
    void readAvailable();
    void peerClosed();
    void idleTimeout();
    void nameWaitTimeout();
    void deadlineTimeout();
    void checkRate();
    void afterSession();
    void finish(bool orderly);

    QTcpSocket* m_socket;
    std::unique_ptr<DeliveryGuard> m_guard;
    std::unique_ptr<ResponderSession> m_session;
    QTimer* m_idle;
    QTimer* m_nameWait;
    QTimer* m_deadline; // the whole of the current stage
    QTimer* m_rateCheck;
    bool m_inPayload = false;
    bool m_inLength = false;
    int m_readTimeoutMs;
    int m_lengthWaitMs;
    RateMeter m_rate;
    QElapsedTimer m_clock; // since the connection was accepted
    qint64 m_bytesArrived = 0;
    RoomMaker m_roomMaker;
    quint32 m_minPayloadRate;
    Ipv4Bytes m_peer{};
    QString m_peerName;
    QByteArray m_chunk; // reused read buffer
    bool m_finished = false;
    bool m_storing = false;
};
