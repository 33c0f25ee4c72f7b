#include "link/posix/poll_loop.h"

#include <poll.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

namespace tolvanic::link::posix {

namespace {

using Clock = std::chrono::steady_clock;

// Handlers are shared so that one that unwatches or cancels itself keeps running to its end.
using Handler = std::shared_ptr<std::function<void()>>;

struct Watch {
    int fd;
    short events;
    Handler ready;
};

struct Timer {
    Clock::time_point due;
    Clock::duration interval; // zero: once
    Handler run;
};

Clock::duration milliseconds(int ms)
{
    return std::chrono::milliseconds(std::max(ms, 0));
}

} // namespace

struct PollLoop::State {
    std::map<WatchId, Watch> watches;
    std::map<Id, Timer> timers;
    int nextWatch = 1;
    int nextTimer = 1;
    bool quitting = false;
    int code = 0;

    // Posted work and the pipe that wakes poll() for it.
    std::mutex postedLock;
    std::vector<std::function<void()>> posted;
    bool wakePending = false;
    int wakeRead = -1;
    int wakeWrite = -1;

    int timeoutMs() const;
    void servePosted();
    void serveTimers();
};

PollLoop::PollLoop() : m_state(new State)
{
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        delete m_state;
        throw std::system_error(errno, std::generic_category(), "cannot make the loop's wake-up pipe");
    }
    m_state->wakeRead = fds[0];
    m_state->wakeWrite = fds[1];
}

PollLoop::~PollLoop()
{
    ::close(m_state->wakeRead);
    ::close(m_state->wakeWrite);
    delete m_state;
}

Timers::Id PollLoop::every(int intervalMs, std::function<void()> tick)
{
    // A period of 0 would run the timer at every turn and keep poll() from ever sleeping.
    const Clock::duration interval = std::max(milliseconds(intervalMs), Clock::duration(std::chrono::milliseconds(1)));
    const Id id = m_state->nextTimer++;
    m_state->timers.emplace(id, Timer{Clock::now() + interval, interval,
                                      std::make_shared<std::function<void()>>(std::move(tick))});
    return id;
}

Timers::Id PollLoop::after(int delayMs, std::function<void()> once)
{
    const Id id = m_state->nextTimer++;
    m_state->timers.emplace(id, Timer{Clock::now() + milliseconds(delayMs), Clock::duration::zero(),
                                      std::make_shared<std::function<void()>>(std::move(once))});
    return id;
}

void PollLoop::cancel(Id id)
{
    m_state->timers.erase(id);
}

Reactor::WatchId PollLoop::watch(int fd, Direction direction, std::function<void()> ready)
{
    const WatchId id = m_state->nextWatch++;
    const short events = direction == Direction::Read ? POLLIN : POLLOUT;
    m_state->watches.emplace(id, Watch{fd, events, std::make_shared<std::function<void()>>(std::move(ready))});
    return id;
}

void PollLoop::unwatch(WatchId id)
{
    m_state->watches.erase(id);
}

void PollLoop::post(std::function<void()> work)
{
    bool wake = false;
    {
        const std::lock_guard lock(m_state->postedLock);
        m_state->posted.push_back(std::move(work));
        wake = !m_state->wakePending;
        m_state->wakePending = true;
    }
    if (wake) {
        const char byte = 1;
        // A full pipe already wakes the loop; nothing is lost when this write finds it full.
        [[maybe_unused]] const ssize_t n = ::write(m_state->wakeWrite, &byte, 1);
    }
}

void PollLoop::quit(int code)
{
    m_state->quitting = true;
    m_state->code = code;
}

int PollLoop::State::timeoutMs() const
{
    if (quitting)
        return 0;
    if (timers.empty())
        return -1;
    Clock::time_point next = Clock::time_point::max();
    for (const auto &[id, timer] : timers)
        next = std::min(next, timer.due);
    const Clock::time_point now = Clock::now();
    if (next <= now)
        return 0;
    // Rounded up: waking a little early would find nothing due and poll again at once.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::min<long long>(wait, 60 * 60 * 1000));
}

void PollLoop::State::servePosted()
{
    char drained[64];
    while (::read(wakeRead, drained, sizeof drained) > 0) {
    }
    std::vector<std::function<void()>> work;
    {
        const std::lock_guard lock(postedLock);
        work.swap(posted);
        wakePending = false;
    }
    for (std::function<void()> &w : work)
        w();
}

void PollLoop::State::serveTimers()
{
    // Only what was due when the turn came to the timers: a timer started now for 0 ms runs at
    // the next turn, so that a timer that restarts itself cannot hold the loop.
    const Clock::time_point now = Clock::now();
    std::vector<std::pair<Clock::time_point, Id>> due;
    for (const auto &[id, timer] : timers)
        if (timer.due <= now)
            due.emplace_back(timer.due, id);
    std::sort(due.begin(), due.end());
    for (const auto &[when, id] : due) {
        const auto it = timers.find(id);
        if (it == timers.end())
            continue; // cancelled by an earlier one
        const Handler run = it->second.run;
        if (it->second.interval == Clock::duration::zero()) {
            timers.erase(it);
        } else {
            // A late loop does not make up for lost ticks in a burst.
            it->second.due += it->second.interval;
            if (it->second.due <= now)
                it->second.due = now + it->second.interval;
        }
        (*run)();
        if (quitting)
            return;
    }
}

int PollLoop::run()
{
    State &s = *m_state;
    s.quitting = false;
    std::vector<pollfd> fds;
    std::vector<WatchId> ids;
    while (!s.quitting) {
        fds.clear();
        ids.clear();
        fds.push_back(pollfd{s.wakeRead, POLLIN, 0});
        ids.push_back(0);
        for (const auto &[id, w] : s.watches) {
            fds.push_back(pollfd{w.fd, w.events, 0});
            ids.push_back(id);
        }
        const int ready = ::poll(fds.data(), fds.size(), s.timeoutMs());
        if (ready < 0 && errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "poll");
        // Each ready descriptor once per turn, in the order they were watched: a flood on one
        // waits for the others' turn, never the other way round.
        for (std::size_t i = 1; ready > 0 && i < fds.size() && !s.quitting; ++i) {
            if (fds[i].revents == 0)
                continue;
            const auto it = s.watches.find(ids[i]);
            if (it == s.watches.end())
                continue; // unwatched during this turn
            if (fds[i].revents & POLLNVAL) {
                // Closed without being unwatched: it would be reported at every turn.
                s.watches.erase(it);
                continue;
            }
            const Handler handler = it->second.ready;
            (*handler)();
        }
        if (s.quitting)
            break;
        if (fds[0].revents != 0)
            s.servePosted();
        if (!s.quitting)
            s.serveTimers();
    }
    return s.code;
}

} // namespace tolvanic::link::posix
