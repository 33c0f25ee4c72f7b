#include "link/win32/event_loop.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <windows.h>

namespace tolvanic::win32 {

namespace {

// Window messages dispatched per turn: a burst of them (a window dragged over others) is taken
// in a few turns, with the handles served in between.
constexpr int kMessagesPerTurn = 256;

} // namespace

struct PostBox::State {
    std::mutex mutex;
    std::vector<std::function<void()>> work;
    HANDLE event = nullptr; // auto reset: set by post(), taken by the loop's wait
};

PostBox::PostBox() : m_state(std::make_unique<State>())
{
    m_state->event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_state->event)
        throw std::runtime_error("cannot create the event loop's post event");
}

PostBox::~PostBox()
{
    ::CloseHandle(m_state->event);
}

void PostBox::post(std::function<void()> work)
{
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->work.push_back(std::move(work));
    }
    ::SetEvent(m_state->event);
}

EventLoop::EventLoop() : m_posts(std::make_shared<PostBox>()) {}

EventLoop::~EventLoop() = default;

void EventLoop::watch(void *handle, std::function<void()> ready)
{
    unwatch(handle);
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

void EventLoop::post(std::function<void()> work)
{
    m_posts->post(std::move(work));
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
    const std::int64_t left = due - nowMs();
    return left <= 0 ? 0 : static_cast<unsigned long>(left);
}

std::vector<void *> EventLoop::waitForSignalled(void *stopEvent, bool withMessages)
{
    std::vector<HANDLE> handles;
    if (stopEvent)
        handles.push_back(stopEvent);
    handles.push_back(m_posts->m_state->event);
    // Every signalled handle is served at each turn; the list still starts one further each
    // time, so that no watch is always served first.
    const std::size_t first = m_watches.empty() ? 0 : m_turn++ % m_watches.size();
    for (std::size_t n = 0; n < m_watches.size(); ++n)
        handles.push_back(m_watches[(first + n) % m_watches.size()].handle);

    const DWORD count = static_cast<DWORD>(handles.size());
    const DWORD rc = withMessages ? ::MsgWaitForMultipleObjectsEx(count, handles.data(), waitMs(), QS_ALLINPUT,
                                                                  MWMO_INPUTAVAILABLE)
                                  : ::WaitForMultipleObjects(count, handles.data(), FALSE, waitMs());
    if (rc == WAIT_FAILED) {
        // A handle closed under the loop: nothing can be waited for until its owner unwatches
        // it, so give the timers and the messages their turn rather than spin.
        ::Sleep(10);
        return {};
    }
    if (rc >= WAIT_OBJECT_0 + count)
        return {}; // a timer is due, or messages wait
    // The wait names only the first signalled handle of the list: the others are asked
    // without waiting, so that all of them are served in this turn.
    // Each zero-timeout wait on the rest of the list names the next one, so this costs one call
    // per signalled handle, not one per handle.
    std::vector<void *> signalled;
    for (DWORD index = rc - WAIT_OBJECT_0; index < count;) {
        signalled.push_back(handles[index]);
        const DWORD from = index + 1;
        if (from == count)
            break;
        const DWORD next = ::WaitForMultipleObjects(count - from, handles.data() + from, FALSE, 0);
        if (next >= WAIT_OBJECT_0 + (count - from))
            break; // none more, or a handle closed under the loop: served at the next turn
        index = from + (next - WAIT_OBJECT_0);
    }
    return signalled;
}

void EventLoop::serve(const std::vector<void *> &signalled)
{
    for (void *handle : signalled) {
        if (handle == m_posts->m_state->event) {
            runPosted();
        } else {
            // Looked up again for each one: a handler may have unwatched the ones after it.
            const auto it = std::find_if(m_watches.begin(), m_watches.end(),
                                         [handle](const Watch &w) { return w.handle == handle; });
            if (it == m_watches.end())
                continue;
            const std::function<void()> ready = it->ready; // it may unwatch itself
            ready();
        }
        if (m_quit)
            return;
    }
}

void EventLoop::runPosted()
{
    std::vector<std::function<void()>> work;
    {
        const std::lock_guard lock(m_posts->m_state->mutex);
        work.swap(m_posts->m_state->work);
    }
    for (const std::function<void()> &w : work)
        w();
}

void EventLoop::runDueTimers()
{
    const std::int64_t now = nowMs();
    // By id, since a timer may cancel or start others while it runs.
    std::vector<int> due;
    for (const Timer &t : m_timers) {
        if (t.dueMs <= now)
            due.push_back(t.id);
    }
    for (int id : due) {
        auto it = std::find_if(m_timers.begin(), m_timers.end(), [id](const Timer &t) { return t.id == id; });
        if (it == m_timers.end())
            continue;
        std::function<void()> run = it->run;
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
    for (int n = 0; n < kMessagesPerTurn && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
        if (msg.message == WM_QUIT) {
            quit(static_cast<int>(msg.wParam));
            return false;
        }
        // Tab and the arrow keys between the controls, as a dialog has them.
        const HWND top = ::GetAncestor(msg.hwnd, GA_ROOT);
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
        const std::vector<void *> signalled = waitForSignalled(stopEvent, withMessages);
        if (stopEvent && ::WaitForSingleObject(stopEvent, 0) == WAIT_OBJECT_0)
            break;
        serve(signalled);
        if (!m_quit)
            runDueTimers();
        // Whatever the handles did: a source signalled at every turn would otherwise keep the
        // wait from ever reporting the window's messages.
        if (!m_quit && withMessages && !dispatchMessages())
            break;
    }
    return m_code;
}

} // namespace tolvanic::win32
