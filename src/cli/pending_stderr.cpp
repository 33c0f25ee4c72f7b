#include "cli/pending_stderr.h"

#include "core/terminal_text.h"

#include <algorithm>
#include <cerrno>

#include <limits.h>
#include <poll.h>
#include <unistd.h>

namespace tolvanic::cli {

PendingStderr::PendingStderr(link::posix::Reactor &reactor) : m_reactor(reactor) {}

PendingStderr::~PendingStderr() { watchWritable(false); }

void PendingStderr::print(std::string_view text)
{
    std::string line = "tolvanic-cli: ";
    appendTerminalSafe(line, text);
    line.push_back('\n');
    if (m_pending.size() + line.size() > kLimit)
        return;
    m_pending += line;
    drain();
}

void PendingStderr::drain()
{
    while (!m_pending.empty()) {
        // A pipe that polls writable takes PIPE_BUF bytes without blocking.
        pollfd ready{STDERR_FILENO, POLLOUT, 0};
        if (::poll(&ready, 1, 0) <= 0)
            break;
        if ((ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            m_pending.clear(); // nobody will ever read it; and a watch would fire for ever
            break;
        }
        const ssize_t n = ::write(STDERR_FILENO, m_pending.data(), std::min<std::size_t>(m_pending.size(), PIPE_BUF));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_pending.clear(); // closed or broken: there is nowhere to write
            break;
        }
        m_pending.erase(0, static_cast<std::size_t>(n));
    }
    watchWritable(!m_pending.empty());
}

void PendingStderr::watchWritable(bool watch)
{
    if (watch == (m_watch != 0))
        return;
    if (watch) {
        m_watch = m_reactor.watch(STDERR_FILENO, link::posix::Reactor::Direction::Write, [this] { drain(); });
    } else {
        m_reactor.unwatch(m_watch);
        m_watch = 0;
    }
}

} // namespace tolvanic::cli
