#include "platform/stop_signals.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace tolvanic {

namespace {

int g_signalPipe[2] = {-1, -1};
// What the stop signals did before; only one StopSignals lives at a time.
struct sigaction g_oldInt {};
struct sigaction g_oldTerm {};
struct sigaction g_oldHup {};

extern "C" void onStopSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

// From now until `deadline` on CLOCK_MONOTONIC; zero once it has passed.
timespec timeUntil(const timespec &deadline)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    long long ns = (static_cast<long long>(deadline.tv_sec) - now.tv_sec) * 1'000'000'000LL
                   + (deadline.tv_nsec - now.tv_nsec);
    if (ns < 0)
        ns = 0;
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

} // namespace

StopSignals::StopSignals()
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "Cannot create the signal pipe");
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &g_oldInt);
    sigaction(SIGTERM, &action, &g_oldTerm);
    // A hang-up (the terminal closed, the session ended) stops the program as SIGTERM does,
    // unless it came ignored (nohup): whoever started it so wants it to outlive the terminal.
    sigaction(SIGHUP, nullptr, &g_oldHup);
    if ((g_oldHup.sa_flags & SA_SIGINFO) != 0 || g_oldHup.sa_handler != SIG_IGN)
        sigaction(SIGHUP, &action, nullptr);
}

StopSignals::~StopSignals()
{
    sigaction(SIGINT, &g_oldInt, nullptr);
    sigaction(SIGTERM, &g_oldTerm, nullptr);
    sigaction(SIGHUP, &g_oldHup, nullptr);
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

int StopSignals::readFd() const
{
    return g_signalPipe[0];
}

bool StopSignals::requested() const
{
    const timespec past{};
    return waitFor(-1, 0, &past) == Wait::Stopped;
}

StopSignals::Wait StopSignals::waitFor(int fd, short events, const timespec *deadline) const
{
    pollfd fds[2] = {{readFd(), POLLIN, 0}, {fd, events, 0}};
    for (;;) {
        timespec left{};
        if (deadline)
            left = timeUntil(*deadline);
        // The byte stays in the pipe: every later wait sees the stop as well.
        const int rc = ::ppoll(fds, 2, deadline ? &left : nullptr, nullptr);
        if (rc < 0 && errno == EINTR)
            continue; // another signal; the time left is worked out afresh
        if (rc < 0)
            return Wait::Ready;
        if (fds[0].revents != 0)
            return Wait::Stopped;
        return rc == 0 ? Wait::TimedOut : Wait::Ready;
    }
}

StopSignals::Wait StopSignals::waitForInput(int fd, const timespec *deadline) const
{
    return waitFor(fd, POLLIN, deadline);
}

} // namespace tolvanic
