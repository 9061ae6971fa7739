#pragma once

#include "net/NetSettings.h"
#include "net/ResponderSession.h"
#include "notes/NoteRecord.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QTcpSocket;
class QTimer;

// One accepted note transfer connection. Event-driven: it reads what the socket has whenever
// bytes arrive and never waits for more, so a slow or silent sender holds no one up; a sender
// that stays silent longer than the read time-out is dropped.
class CClientSocket : public QObject
{
    Q_OBJECT
public:
    // Takes the accepted socket. crypt and publicKeyBlob belong to the listener, which outlives
    // its connections.
    CClientSocket(QTcpSocket* socket, const CCrypt& crypt, const QByteArray& publicKeyBlob,
                  const QByteArray& hostName, const NetSettings& settings,
                  QObject* parent = nullptr);
    ~CClientSocket() override;

    Ipv4Bytes peer() const { return m_peer; }
    bool isFinished() const { return m_finished; }

Q_SIGNALS:
    void noteReceived(const NoteRecord& note, const Ipv4Bytes& peer, const QString& peerName);
    void requestFailed(const QString& caption, const QString& message);
    // The connection is over; the listener removes it.
    void finished(CClientSocket* connection);

private:
    void readAvailable();
    void peerClosed();
    void idleTimeout();
    void nameWaitTimeout();
    void afterSession();
    void learnContact(const QByteArray& name);
    void finish();

    QTcpSocket* m_socket;
    std::unique_ptr<ResponderSession> m_session;
    QTimer* m_idle;
    QTimer* m_nameWait;
    Ipv4Bytes m_peer{};
    QString m_peerName;
    QByteArray m_chunk; // reused read buffer
    bool m_finished = false;
};
