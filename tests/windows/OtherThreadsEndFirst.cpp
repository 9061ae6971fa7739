// Linked into every Windows test program, around its main(). Under Wine a test program
// sometimes hung after all its cases had passed: its only thread left waited forever inside the
// MinGW C++ runtime's (libstdc++-6.dll) detach at the process's end, after every other thread had
// gone. No code of the program runs there, and the test's results are written by then. So a test
// program ends as exit() would, its own static objects destroyed and its streams flushed, but
// without the libraries' detach. Threads still leaving (QtTest's watchdog: QThread::wait()
// returns while the system thread still runs its exit) are waited for a little first, so that
// none is cut short.

#include <windows.h>

#include <tlhelp32.h>

#include <process.h>
#include <vector>

namespace {

constexpr DWORD kWaitMs = 2000;

// Waits, at most kWaitMs in all, for the other threads of the process to be gone.
void waitForOtherThreads()
{
    const DWORD self = GetCurrentThreadId();
    const DWORD process = GetCurrentProcessId();
    std::vector<HANDLE> threads;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != process || entry.th32ThreadID == self)
            continue;
        if (HANDLE h = OpenThread(SYNCHRONIZE, FALSE, entry.th32ThreadID))
            threads.push_back(h);
    }
    CloseHandle(snapshot);
    const ULONGLONG deadline = GetTickCount64() + kWaitMs;
    for (HANDLE h : threads) {
        const ULONGLONG now = GetTickCount64();
        WaitForSingleObject(h, now < deadline ? DWORD(deadline - now) : 0);
        CloseHandle(h);
    }
}

} // namespace

// The test program's main, renamed by the linker (--wrap=main).
extern "C" int __real_main(int argc, char** argv);

extern "C" int __wrap_main(int argc, char** argv)
{
    const int status = __real_main(argc, argv);
    waitForOtherThreads();
    // The program's own static objects go and every stream is flushed, as exit() does; then the
    // process ends without the libraries' detach, where the C++ runtime under Wine can hang.
    _cexit();
    TerminateProcess(GetCurrentProcess(), UINT(status));
    return status;
}
