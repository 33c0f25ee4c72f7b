#include "platform/stop_signals.h"

#include <ctime>
#include <system_error>

#include <io.h>
#include <windows.h>

namespace tolvanic {

namespace {

HANDLE g_stopEvent = nullptr;
HANDLE g_mainThread = nullptr; // the thread whose blocking read a stop cuts short

BOOL WINAPI onConsoleControl(DWORD type)
{
    ::SetEvent(g_stopEvent);
    if (g_mainThread)
        ::CancelSynchronousIo(g_mainThread);
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
        // Returning would end the process at once; the main thread's own exit, which flushes
        // the output first, ends this wait. Windows allows a few seconds for it.
        ::Sleep(INFINITE);
    }
    return TRUE;
}

// From now until `deadline` on CLOCK_MONOTONIC, in whole milliseconds; zero once it has passed.
DWORD msUntil(const timespec &deadline)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ms = (static_cast<long long>(deadline.tv_sec) - now.tv_sec) * 1000 + (deadline.tv_nsec - now.tv_nsec) / 1'000'000;
    return ms <= 0 ? 0 : static_cast<DWORD>(ms);
}

} // namespace

StopSignals::StopSignals()
{
    g_stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_stopEvent)
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "Cannot create the stop event");
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &g_mainThread, 0, FALSE,
                      DUPLICATE_SAME_ACCESS);
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

StopSignals::~StopSignals()
{
    ::SetConsoleCtrlHandler(onConsoleControl, FALSE);
    if (g_mainThread)
        ::CloseHandle(g_mainThread);
    ::CloseHandle(g_stopEvent);
    g_mainThread = nullptr;
    g_stopEvent = nullptr;
}

void *StopSignals::event() const
{
    return g_stopEvent;
}

bool StopSignals::requested() const
{
    return ::WaitForSingleObject(g_stopEvent, 0) == WAIT_OBJECT_0;
}

StopSignals::Wait StopSignals::waitFor(int, short, const timespec *deadline) const
{
    const DWORD ms = deadline ? msUntil(*deadline) : INFINITE;
    return ::WaitForSingleObject(g_stopEvent, ms) == WAIT_OBJECT_0 ? Wait::Stopped : Wait::TimedOut;
}

StopSignals::Wait StopSignals::waitForInput(int fd, const timespec *deadline) const
{
    if (requested())
        return Wait::Stopped;
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (!deadline || ::GetFileType(handle) != FILE_TYPE_PIPE)
        return Wait::Ready;
    DWORD available = 0;
    // A pipe whose writer has gone fails the peek: Ready, so that the read sees its end.
    if (!::PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) || available > 0)
        return Wait::Ready;
    return Wait::TimedOut;
}

} // namespace tolvanic
