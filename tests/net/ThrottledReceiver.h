#pragma once

// An honest receiver on a slow link or a slow computer, for the sender's tests and benchmarks:
// it follows the transfer protocol, reads the payload at a set rate (or stops reading after a
// number of bytes), and closes in order a set time after the sender's end of stream.

#include "net/CCrypt.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <limits>
#include <memory>
#include <vector>

class ThrottledReceiver : public QObject
{
public:
    struct Behaviour
    {
        qint64 bytesPerSecond = 0;                             // 0: as fast as the bytes come
        qint64 stopAfter = std::numeric_limits<qint64>::max(); // payload bytes, then no more
        int closeDelayMs = 0;                                  // after the end of stream
    };

    ThrottledReceiver(const QHostAddress& at, const Behaviour& behaviour) : m_behaviour(behaviour)
    {
        m_listening = m_keys.GenerateKeyPair().ok() && m_server.listen(at, 0);
        if (m_listening)
            m_publicKey = m_keys.ExportPublicKey()->bytes();
        connect(&m_server, &QTcpServer::newConnection, this, &ThrottledReceiver::accept);
    }
    ~ThrottledReceiver() override
    {
        for (const int held : m_held)
            ::close(held);
    }

    bool isListening() const { return m_listening; }
    quint16 port() const { return m_server.serverPort(); }
    qint64 payloadBytes() const { return m_payloadBytes; }
    bool sawEndOfStream() const { return m_ended; }
    // Milliseconds since the last payload byte was read (-1 before the first).
    qint64 sinceLastByte() const { return m_lastByte.isValid() ? m_lastByte.elapsed() : -1; }

private:
    static constexpr int kTickMs = 20;

    void accept()
    {
        QTcpSocket* s = m_server.nextPendingConnection();
        // A descriptor of our own keeps the connection open after the socket object sees the
        // end of stream and closes its side; closing it later is the receiver's close.
        m_held.push_back(::fcntl(int(s->socketDescriptor()), F_DUPFD_CLOEXEC, 0));
        const int held = m_held.back();
        connect(s, &QTcpSocket::readyRead, this, [this, s] { answer(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s, held] {
            m_ended = true;
            s->setProperty("held", held);
            if (m_behaviour.bytesPerSecond == 0)
                take(s, s->bytesAvailable());
            closeOnceRead(s);
        });
    }

    // The receiver closes only once it has read every byte, then after its delay.
    void closeOnceRead(QTcpSocket* s)
    {
        if (!s->property("held").isValid() || s->bytesAvailable() > 0 ||
            s->property("closing").toBool())
            return;
        s->setProperty("closing", true);
        const int held = s->property("held").toInt();
        QTimer::singleShot(m_behaviour.closeDelayMs, this, [this, held] { release(held); });
    }

    void answer(QTcpSocket* s)
    {
        if (s->property("payload").toBool()) {
            if (m_behaviour.bytesPerSecond == 0)
                take(s, s->bytesAvailable());
            return;
        }
        const QByteArray in = s->readAll();
        if (in.startsWith("id  ")) {
            s->write(QByteArray("SLOW\0", 5));
        } else if (in.startsWith("puk")) {
            s->write(m_publicKey);
        } else if (in.size() == CCrypt::kSimpleBlobSize) {
            s->write("1");
            s->setProperty("payload", true);
            if (m_behaviour.bytesPerSecond > 0 ||
                m_behaviour.stopAfter != std::numeric_limits<qint64>::max()) {
                // Unread bytes stay in the system's buffers, where the sender sees them wait.
                const qint64 perTick =
                    std::max<qint64>(1, m_behaviour.bytesPerSecond * kTickMs / 1000);
                s->setReadBufferSize(m_behaviour.bytesPerSecond > 0 ? perTick : 4096);
                auto* tick = new QTimer(s);
                connect(tick, &QTimer::timeout, s, [this, s, perTick] {
                    take(s, m_behaviour.bytesPerSecond > 0 ? perTick : s->bytesAvailable());
                });
                tick->start(kTickMs);
            }
        }
    }

    void take(QTcpSocket* s, qint64 most)
    {
        if (!s->isOpen())
            return; // closed once its last byte was read
        const qint64 room = m_behaviour.stopAfter - m_payloadBytes;
        const qint64 got = s->read(std::min(most, room)).size();
        if (got > 0) {
            m_payloadBytes += got;
            m_lastByte.start();
        }
        closeOnceRead(s);
    }

    void release(int held)
    {
        for (int& h : m_held) {
            if (h == held) {
                ::close(h);
                h = -1;
            }
        }
        std::erase(m_held, -1);
    }

    Behaviour m_behaviour;
    CCrypt m_keys;
    QByteArray m_publicKey;
    QTcpServer m_server;
    bool m_listening = false;
    std::vector<int> m_held;
    qint64 m_payloadBytes = 0;
    bool m_ended = false;
    QElapsedTimer m_lastByte;
};
