#pragma once
// What the POSIX links need of the loop that serves them: file descriptors watched for reading
// or writing, timers, and work handed in from another thread (a finished name lookup). The
// console runs a PollLoop; the Qt window hosts one in its own loop (socket notifiers and timers),
// so that the links are the same code in both.
#include "link/timers.h"

#include <functional>

namespace tolvanic::link::posix {

class Reactor : public Timers {
public:
    using WatchId = int; // 0 names no watch

    enum class Direction { Read, Write };

    // `ready` runs whenever `fd` is readable (or writable), until unwatch(id). A handler may
    // watch, unwatch and close descriptors, its own included.
    virtual WatchId watch(int fd, Direction direction, std::function<void()> ready) = 0;
    virtual void unwatch(WatchId id) = 0;
    // Runs `work` on the loop's thread at its next turn. The one call that may come from any
    // thread.
    virtual void post(std::function<void()> work) = 0;
};

} // namespace tolvanic::link::posix
