#pragma once
// SIGINT, SIGTERM and SIGHUP as a readable descriptor (SIGHUP only when it did not come
// ignored, as under nohup). While a StopSignals lives, these signals only write a byte to a
// pipe; whoever waits (an event loop, or waitFor below) watches that pipe beside its own
// descriptor. So a program stops between two units of work, never in the middle
// of a log write, and a wait that a signal cuts short is never simply resumed. One at a time.
// On Windows the console's Ctrl-C, Ctrl-Break and closing set an event in place of the pipe, and
// cut short a read that the main thread is blocked in.
#include <ctime>

namespace tolvanic {

class StopSignals {
public:
    // Throws std::system_error when the pipe cannot be made.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

#ifdef _WIN32
    // Signalled once a stop has come; stays signalled. A HANDLE.
    void *event() const;
#else
    // Readable once a stop signal has come; stays readable.
    int readFd() const;
#endif
    // Whether a stop signal has come; never waits.
    bool requested() const;

    enum class Wait { Ready, Stopped, TimedOut };
    // Waits until `fd` is ready for `events` (poll() flags), a stop signal comes or the
    // CLOCK_MONOTONIC time `deadline` (null: none) has come. With fd -1 it waits for the signal
    // or the deadline only. A stop signal wins over a ready descriptor; a failing poll() counts
    // as Ready, so that the read or write that follows reports the real error.
    Wait waitFor(int fd, short events, const timespec *deadline = nullptr) const;
    // waitFor with events that mean "input to read". On Windows, where a file or a pipe cannot
    // be waited for: a file is always Ready, a pipe is Ready when it holds bytes, else TimedOut
    // with a deadline and Ready without one (the read that follows blocks, and a stop cuts it
    // short).
    Wait waitForInput(int fd, const timespec *deadline = nullptr) const;
};

} // namespace tolvanic
