#pragma once
// Runs a test's PollLoop until what it waits for has happened, or gives up.
#include "link/posix/poll_loop.h"

#include <functional>

namespace tolvanic::link::posix {

constexpr int kWaitMs = 10000;

// True when `done` held before `ms` ran out.
inline bool runUntil(PollLoop &loop, const std::function<bool()> &done, int ms = kWaitMs)
{
    if (done())
        return true;
    const Timers::Id check = loop.every(2, [&] {
        if (done())
            loop.quit(0);
    });
    const Timers::Id giveUp = loop.after(ms, [&] { loop.quit(1); });
    loop.run();
    loop.cancel(check);
    loop.cancel(giveUp);
    return done();
}

// Lets the loop serve what comes for a while: for what must not come.
inline void settle(PollLoop &loop, int ms = 200)
{
    loop.after(ms, [&] { loop.quit(0); });
    loop.run();
}

} // namespace tolvanic::link::posix
