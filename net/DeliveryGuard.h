#pragma once

#include <QtGlobal>

// Keeps an accepted connection open with a zero linger until the note it carries is stored.
// Until then, whatever happens to the socket object or to the process (a refusal, a failed
// save, a kill), the kernel resets the connection instead of closing it in order, so a sender
// never takes a note that is not on disk for delivered. The guard holds a descriptor of its
// own, so the connection also outlives the socket object closing its side when the sender
// finishes.
class DeliveryGuard
{
public:
    explicit DeliveryGuard(qintptr descriptor);
    ~DeliveryGuard(); // resets, unless closed in order before
    DeliveryGuard(const DeliveryGuard&) = delete;
    DeliveryGuard& operator=(const DeliveryGuard&) = delete;

    // The note is stored: the connection closes in order.
    void closeInOrder();
    // The connection is reset now.
    void reset();

private:
    void release(bool orderly);

    qintptr m_descriptor = -1;
#ifdef Q_OS_WIN
    // The socket object's own descriptor, where no second one could be had.
    bool m_shared = false;
#endif
};
