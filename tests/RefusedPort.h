#pragma once

#include <QHostAddress>
#include <QTcpSocket>

// An address and port where connections are refused, owned by the test: a TCP socket bound
// there that never listens. Bound without address sharing, it keeps every other program and
// test from listening there while it lives, so "nobody listens here" stays true even when
// other tests run at the same time or a real Quillpost is running.
class RefusedPort
{
public:
    // Port 0 takes a free port of the system's choosing.
    explicit RefusedPort(const QHostAddress& address, quint16 port = 0)
    {
        m_socket.bind(address, port, QAbstractSocket::DontShareAddress);
    }

    bool isValid() const { return m_socket.state() == QAbstractSocket::BoundState; }
    quint16 port() const { return m_socket.localPort(); }

private:
    QTcpSocket m_socket;
};
