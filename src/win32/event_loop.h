#pragma once
// One thread's loop for the Windows front ends: kernel handles (a COM port's read, a socket's
// WSAEventSelect event, the console's stop event) and timers, and for the window its messages.
// What a handle or a timer runs may watch, unwatch, start and cancel others, the loop's own
// entry included.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tolvanic::win32 {

class EventLoop {
public:
    // `ready` runs each time `handle` (a HANDLE) is signalled, until unwatch(handle). At most
    // kMaxHandles handles.
    static constexpr std::size_t kMaxHandles = 60;
    void watch(void *handle, std::function<void()> ready);
    void unwatch(void *handle);
    // `tick` runs every `intervalMs` from now on, until cancel(id).
    int every(int intervalMs, std::function<void()> tick);
    // `once` runs once, `delayMs` from now (0: at the next turn of the loop), unless cancelled.
    int after(int delayMs, std::function<void()> once);
    void cancel(int id);
    // Runs until quit(), or until `stopEvent` (a HANDLE, may be null) is signalled, and returns
    // quit()'s code (0 after the stop event). With messages it also dispatches this thread's
    // window messages, and WM_QUIT ends it with its code.
    int run(void *stopEvent, bool withMessages);
    void quit(int code = 0);
    // Monotonic milliseconds.
    static std::int64_t nowMs();

private:
    struct Watch {
        void *handle;
        std::function<void()> ready;
    };
    struct Timer {
        int id;
        std::int64_t dueMs;
        int intervalMs; // 0: once
        std::function<void()> run;
    };
    // The time until the next timer is due, for the wait; INFINITE without timers.
    unsigned long waitMs() const;
    void runDueTimers();
    // False once WM_QUIT came.
    bool dispatchMessages();

    std::vector<Watch> m_watches;
    std::vector<Timer> m_timers;
    int m_nextId = 1;
    std::size_t m_turn = 0; // where the wait's list of handles starts
    bool m_quit = false;
    int m_code = 0;
};

} // namespace tolvanic::win32
