#include "platform/JoinedThread.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace platform {

JoinedThread::JoinedThread(std::function<void()> body, QObject* parent)
    : QThread(parent), m_body(std::move(body))
{
}

JoinedThread::~JoinedThread()
{
    join();
}

void JoinedThread::join()
{
    wait();
#ifdef Q_OS_WIN
    // wait() ordered the handle's write before this read.
    if (m_handle) {
        WaitForSingleObject(m_handle, INFINITE);
        CloseHandle(m_handle);
        m_handle = nullptr;
    }
#endif
}

void JoinedThread::run()
{
#ifdef Q_OS_WIN
    // QThread closes its own handle once the code is done; this one stays open until join()
    // has waited on it.
    if (m_handle)
        CloseHandle(m_handle);
    HANDLE self = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self,
                        SYNCHRONIZE, FALSE, 0))
        m_handle = self;
    else
        m_handle = nullptr;
#endif
    m_body();
}

} // namespace platform
