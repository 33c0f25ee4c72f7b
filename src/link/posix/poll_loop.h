#pragma once
// The console's loop on POSIX: poll() over the watched descriptors, the timers, and a pipe that
// wakes it for posted work. Every ready descriptor is served in turn, a bounded amount each, so
// a flood on one never starves the others.
#include "link/posix/reactor.h"

#include <cstdint>

namespace tolvanic::link::posix {

class PollLoop final : public Reactor {
public:
    PollLoop();
    ~PollLoop() override;
    PollLoop(const PollLoop &) = delete;
    PollLoop &operator=(const PollLoop &) = delete;

    Id every(int intervalMs, std::function<void()> tick) override;
    Id after(int delayMs, std::function<void()> once) override;
    void cancel(Id id) override;
    WatchId watch(int fd, Direction direction, std::function<void()> ready) override;
    void unwatch(WatchId id) override;
    void post(std::function<void()> work) override;

    // Runs until quit(), and returns its code.
    int run();
    void quit(int code = 0);

private:
    struct State;
    State *m_state;
};

} // namespace tolvanic::link::posix
