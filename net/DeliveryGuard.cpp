#include "net/DeliveryGuard.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

void setLinger(qintptr descriptor, bool zero)
{
    linger l{};
    l.l_onoff = zero ? 1 : 0;
    l.l_linger = 0;
#ifdef Q_OS_WIN
    ::setsockopt(SOCKET(descriptor), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l),
                 sizeof l);
#else
    ::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &l, sizeof l);
#endif
}

} // namespace

DeliveryGuard::DeliveryGuard(qintptr descriptor)
{
    if (descriptor < 0)
        return;
    setLinger(descriptor, true);
#ifdef Q_OS_WIN
    // A descriptor of our own on the same connection, as dup() gives on Unix.
    WSAPROTOCOL_INFOW info{};
    if (::WSADuplicateSocketW(SOCKET(descriptor), ::GetCurrentProcessId(), &info) == 0) {
        const SOCKET own = ::WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO,
                                        &info, 0, WSA_FLAG_OVERLAPPED);
        if (own != INVALID_SOCKET) {
            m_descriptor = qintptr(own);
            return;
        }
    }
    // Without one, the zero linger still makes the socket object's close a reset until the
    // note is stored; only a sender that finishes first then sees a reset too.
    m_descriptor = descriptor;
    m_shared = true;
#else
    m_descriptor = ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0);
#endif
}

DeliveryGuard::~DeliveryGuard()
{
    release(false);
}

void DeliveryGuard::closeInOrder()
{
    release(true);
}

void DeliveryGuard::reset()
{
    release(false);
}

void DeliveryGuard::release(bool orderly)
{
    if (m_descriptor < 0)
        return;
#ifdef Q_OS_WIN
    if (m_shared) {
        if (orderly)
            setLinger(m_descriptor, false);
        m_descriptor = -1;
        return;
    }
    if (orderly) {
        setLinger(m_descriptor, false);
        ::shutdown(SOCKET(m_descriptor), SD_SEND);
    } else {
        setLinger(m_descriptor, true);
    }
    ::closesocket(SOCKET(m_descriptor));
#else
    if (orderly) {
        setLinger(m_descriptor, false);
        ::shutdown(int(m_descriptor), SHUT_WR);
    } else {
        setLinger(m_descriptor, true);
    }
    ::close(int(m_descriptor));
#endif
    m_descriptor = -1;
}
