#pragma once
// The station programs' state changes on standard error, for a loop that must never wait for
// it: that loop serves WSJT-X, JS8Call and the share and takes the stop signal, so a standard
// error that nobody reads (a full pipe) must not stall it. Messages wait in a bounded queue
// while the pipe is full and go out, in order, once it drains.
#include "link/posix/reactor.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvanic::cli {

class PendingStderr {
public:
    // Beyond this much waiting text new messages are dropped: nobody is reading them.
    static constexpr std::size_t kLimit = 64 * 1024;

    explicit PendingStderr(link::posix::Reactor &reactor);
    ~PendingStderr();
    PendingStderr(const PendingStderr &) = delete;
    PendingStderr &operator=(const PendingStderr &) = delete;

    // "tolvanic-cli: " and the text (UTF-8), as printMessage writes it.
    void print(std::string_view text);

    std::size_t waiting() const { return m_pending.size(); }

private:
    void drain();
    // Watched for writing only while text waits.
    void watchWritable(bool watch);

    link::posix::Reactor &m_reactor;
    link::posix::Reactor::WatchId m_watch = 0;
    std::string m_pending;
};

} // namespace tolvanic::cli
