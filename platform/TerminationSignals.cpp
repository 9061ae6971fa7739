#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

void onSignal(int number)
{
    const unsigned char byte = static_cast<unsigned char>(number);
    // Only async-signal-safe work here: the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &byte, 1);
}

} // namespace
#endif

#ifdef Q_OS_WIN
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QMutex>

#include <csignal>

#include <windows.h>

namespace {

// The one instance of the process, reached from the console's own thread under the lock.
QMutex g_lock;
platform::TerminationSignals* g_instance = nullptr;
// Set once the instance is gone: the run has ended.
HANDLE g_ended = nullptr;

void request(int number)
{
    const QMutexLocker locker(&g_lock);
    if (!g_instance)
        return;
    platform::TerminationSignals* const to = g_instance;
    QMetaObject::invokeMethod(
        to, [to, number] { Q_EMIT to->terminationRequested(number); }, Qt::QueuedConnection);
}

// Ctrl+C and Ctrl+Break, and the console's window closed or the session ending, run here on a
// thread of their own. For the last ones the system ends the process once this returns, so it
// waits for the run to end (Windows allows a few seconds).
BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        request(SIGINT);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        request(SIGTERM);
        if (g_ended)
            WaitForSingleObject(g_ended, 4500);
        return TRUE;
    default:
        return FALSE;
    }
}

// WM_CLOSE posted to the program's main thread is how Windows asks a program without a window
// to end (QProcess::terminate, taskkill without /F).
class CloseMessageFilter : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "windows_generic_MSG")
            return false;
        const MSG* const msg = static_cast<const MSG*>(message);
        if (msg->hwnd != nullptr || msg->message != WM_CLOSE)
            return false;
        request(SIGTERM);
        return true;
    }
};

CloseMessageFilter g_closeFilter;

} // namespace
#endif

namespace platform {

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
#ifdef Q_OS_UNIX
    if (g_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(number, &action, nullptr);
#endif
#ifdef Q_OS_WIN
    {
        const QMutexLocker locker(&g_lock);
        g_instance = this;
        if (!g_ended)
            g_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        else
            ResetEvent(g_ended);
    }
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(&g_closeFilter);
#endif
}

TerminationSignals::~TerminationSignals()
{
#ifdef Q_OS_UNIX
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(number, &action, nullptr);
#endif
#ifdef Q_OS_WIN
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(&g_closeFilter);
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    const QMutexLocker locker(&g_lock);
    if (g_instance == this)
        g_instance = nullptr;
    if (g_ended)
        SetEvent(g_ended);
#endif
}

void TerminationSignals::readSignal()
{
#ifdef Q_OS_UNIX
    unsigned char byte = 0;
    if (::read(g_pipe[1], &byte, 1) == 1)
        Q_EMIT terminationRequested(byte);
#endif
}

} // namespace platform
