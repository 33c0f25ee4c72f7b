#pragma once
// Timers as every platform's loop gives them: the one thread that serves the links runs what is
// due between its other work. What a timer runs may start and cancel timers, its own included.
#include <functional>

namespace tolvanic::link {

class Timers {
public:
    using Id = int; // 0 names no timer

    virtual ~Timers() = default;
    // `tick` runs every `intervalMs` from now on, until cancel(id).
    virtual Id every(int intervalMs, std::function<void()> tick) = 0;
    // `once` runs once, `delayMs` from now (0: at the loop's next turn), unless cancelled first.
    virtual Id after(int delayMs, std::function<void()> once) = 0;
    // Cancelling a timer that has run out, or 0, does nothing.
    virtual void cancel(Id id) = 0;
};

} // namespace tolvanic::link
