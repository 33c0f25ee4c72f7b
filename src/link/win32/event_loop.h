#pragma once
// One thread's loop for the Windows front ends: kernel handles (a COM port's read, a socket's
// WSAEventSelect event, the console's stop event), timers, work handed in from other threads,
// and for the window its messages. What a handle or a timer runs may watch, unwatch, start and
// cancel others, the loop's own entry included.
//
// Each turn serves every handle that is signalled once, then the timers that are due, then the
// window's messages, so that no source, however busy, keeps the others or the window waiting.
// A handler takes a bounded amount of its source's work per turn and leaves the rest signalled.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tolvanic::win32 {

// Where other threads hand work to a loop. It outlives the loop when a thread still holds it:
// work handed in after the loop has gone is dropped, never run.
class PostBox;

class EventLoop {
public:
    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop &) = delete;
    EventLoop &operator=(const EventLoop &) = delete;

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
    // Runs `work` on the loop's thread at its next turn; the one call that may come from any
    // thread. A thread that may outlive the loop posts through postBox() instead.
    void post(std::function<void()> work);
    std::shared_ptr<PostBox> postBox() const { return m_posts; }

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
    // Waits for the first signalled handle, a message or the next timer; then every other
    // signalled handle is looked for without waiting. The handles found, in the turn's order.
    std::vector<void *> waitForSignalled(void *stopEvent, bool withMessages);
    void serve(const std::vector<void *> &signalled);
    void runPosted();
    void runDueTimers();
    // False once WM_QUIT came.
    bool dispatchMessages();

    std::vector<Watch> m_watches;
    std::vector<Timer> m_timers;
    std::shared_ptr<PostBox> m_posts;
    int m_nextId = 1;
    std::size_t m_turn = 0; // where the turn's list of handles starts
    bool m_quit = false;
    int m_code = 0;
};

class PostBox {
public:
    PostBox();
    ~PostBox();
    PostBox(const PostBox &) = delete;
    PostBox &operator=(const PostBox &) = delete;
    // From any thread.
    void post(std::function<void()> work);

private:
    friend class EventLoop;
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace tolvanic::win32
