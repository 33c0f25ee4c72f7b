#include "win32/event_loop.h"

#include <algorithm>
#include <stdexcept>

#include <windows.h>

namespace tolvanic::win32 {

void EventLoop::watch(void *handle, std::function<void()> ready)
{
    unwatch(handle);
    // Checked once the handle's old watch is gone, so replacing one works even at 60. Sixty and
    // the stop event make 61, within the 63 handles a wait with messages allows.
    if (m_watches.size() >= kMaxHandles)
        throw std::length_error("too many handles for one event loop");
    m_watches.push_back({handle, std::move(ready)});
}

void EventLoop::unwatch(void *handle)
{
    std::erase_if(m_watches, [handle](const Watch &w) { return w.handle == handle; });
}

int EventLoop::every(int intervalMs, std::function<void()> tick)
{
    const int id = m_nextId++;
    // The stored interval is at least 1, since 0 marks a timer that runs once.
    m_timers.push_back({id, nowMs() + intervalMs, std::max(intervalMs, 1), std::move(tick)});
    return id;
}

int EventLoop::after(int delayMs, std::function<void()> once)
{
    const int id = m_nextId++;
    m_timers.push_back({id, nowMs() + delayMs, 0, std::move(once)});
    return id;
}

void EventLoop::cancel(int id)
{
    std::erase_if(m_timers, [id](const Timer &t) { return t.id == id; });
}

void EventLoop::quit(int code)
{
    m_quit = true;
    m_code = code;
}

std::int64_t EventLoop::nowMs()
{
    return static_cast<std::int64_t>(::GetTickCount64());
}

unsigned long EventLoop::waitMs() const
{
    if (m_timers.empty())
        return INFINITE;
    std::int64_t due = m_timers.front().dueMs;
    for (const Timer &t : m_timers)
        due = std::min(due, t.dueMs);
    // An overdue timer gives 0, so the wait returns at once; a negative value cast to unsigned
    // would become a very long wait.
    const std::int64_t left = due - nowMs();
    return left <= 0 ? 0 : static_cast<unsigned long>(left);
}

void EventLoop::runDueTimers()
{
    const std::int64_t now = nowMs();
    // By id, since a timer may cancel or start others while it runs.
    std::vector<int> due;
    // A timer started by one of these callbacks is not on the list, so even with a delay of 0 it
    // waits for the next turn.
    for (const Timer &t : m_timers) {
        if (t.dueMs <= now)
            due.push_back(t.id);
    }
    for (int id : due) {
        auto it = std::find_if(m_timers.begin(), m_timers.end(), [id](const Timer &t) { return t.id == id; });
        if (it == m_timers.end())
            continue;
        // A copy, since the callback may cancel its own timer or add others, and either could
        // destroy the stored function while it runs.
        std::function<void()> run = it->run;
        // With an interval of 100, a tick due at 1000 and run at 1005 is next due at 1100. Run at
        // 1350 it is due at 1350 again: one tick on the next turn in place of the three missed.
        if (it->intervalMs > 0)
            it->dueMs = std::max(it->dueMs + it->intervalMs, now); // a late tick does not queue up more
        else
            m_timers.erase(it);
        run();
        if (m_quit)
            return;
    }
}

bool EventLoop::dispatchMessages()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quit(static_cast<int>(msg.wParam));
            return false;
        }
        // Tab and the arrow keys between the controls, as a dialog has them.
        const HWND top = ::GetAncestor(msg.hwnd, GA_ROOT);
        // True means the message has been dealt with, dispatch included; passing it on below would
        // deliver it twice.
        if (top && ::IsDialogMessageW(top, &msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return true;
}

int EventLoop::run(void *stopEvent, bool withMessages)
{
    m_quit = false;
    m_code = 0;
    while (!m_quit) {
        std::vector<HANDLE> handles;
        std::vector<void *> owners;
        if (stopEvent)
            handles.push_back(stopEvent);
        // The wait names the first handle of the list that is signalled, so the list starts one
        // further at each turn: a handle signalled at every turn (a client that floods us) cannot
        // keep the others (the receiver) waiting.
        const std::size_t first = m_watches.empty() ? 0 : m_turn++ % m_watches.size();
        for (std::size_t n = 0; n < m_watches.size(); ++n) {
            const Watch &w = m_watches[(first + n) % m_watches.size()];
            handles.push_back(w.handle);
            owners.push_back(w.handle);
        }
        const DWORD count = static_cast<DWORD>(handles.size());
        const DWORD rc = withMessages
                             ? ::MsgWaitForMultipleObjectsEx(count, handles.data(), waitMs(), QS_ALLINPUT,
                                                             MWMO_INPUTAVAILABLE)
                             : (count == 0 ? (::Sleep(waitMs()), WAIT_TIMEOUT)
                                           : ::WaitForMultipleObjects(count, handles.data(), FALSE, waitMs()));
        if (rc < WAIT_OBJECT_0 + count) {
            const DWORD index = rc - WAIT_OBJECT_0;
            if (stopEvent && index == 0)
                break;
            void *handle = owners[index - (stopEvent ? 1 : 0)];
            auto it = std::find_if(m_watches.begin(), m_watches.end(), [handle](const Watch &w) { return w.handle == handle; });
            if (it != m_watches.end()) {
                std::function<void()> ready = it->ready; // it may unwatch itself
                ready();
            }
        } else if (withMessages && rc == WAIT_OBJECT_0 + count) {
            if (!dispatchMessages())
                break;
        } else if (rc == WAIT_FAILED) {
            // A handle closed under the loop: nothing can be waited for until its owner unwatches
            // it, so give the timers their turn rather than spin.
            ::Sleep(10);
        }
        if (!m_quit)
            runDueTimers();
    }
    return m_code;
}

} // namespace tolvanic::win32
