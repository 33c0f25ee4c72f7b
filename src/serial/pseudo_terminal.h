#pragma once
// A pseudo-terminal that stands in for a receiver: the program under test opens the slave path
// as its serial port, and whoever holds this object writes sentences into the master. Header
// only, POSIX only: the replay tool, the tests and the benchmark share it.
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace tolvanic {

class PseudoTerminal {
public:
    // keepSlaveOpen: hold one slave descriptor ourselves, so that writes to the master never
    // fail with EIO while no reader is attached, and so that closing the master is a hang-up
    // that the reader sees.
    explicit PseudoTerminal(bool keepSlaveOpen = true)
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
            fail("posix_openpt");
            return;
        }
        char name[128] = {};
        if (::ptsname_r(m_master, name, sizeof name) != 0) {
            fail("ptsname_r");
            return;
        }
        // Writes never block: a reader that stops reading leaves write() waiting in poll(),
        // where it can also watch for a stop.
        const int flags = ::fcntl(m_master, F_GETFL);
        if (flags < 0 || ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0) {
            fail("fcntl");
            return;
        }
        m_slavePath = name;
        m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_slave < 0) {
            fail("open slave");
            return;
        }
        // Raw, without echo: an echo nobody reads would fill the master's queue and block us.
        termios raw {};
        ::tcgetattr(m_slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(m_slave, TCSANOW, &raw);
        if (!keepSlaveOpen)
            closeSlave();
    }
    ~PseudoTerminal()
    {
        closeSlave();
        closeMaster();
    }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string &error() const { return m_error; }
    const std::string &slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }
    int slaveFd() const { return m_slave; } // -1 when not kept

    // The receiver is unplugged: readers of the slave see a hang-up.
    void closeMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }
    void closeSlave()
    {
        if (m_slave >= 0)
            ::close(m_slave);
        m_slave = -1;
    }

    // Writes everything; false on any failure, or when `stopFd` (-1: none) becomes readable
    // before everything is written (a stop-signal pipe: however full the queue, a stop is seen).
    bool write(std::string_view bytes, int stopFd = -1) const
    {
        while (!bytes.empty()) {
            const ssize_t n = ::write(m_master, bytes.data(), bytes.size());
            if (n >= 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                return false;
            pollfd fds[2] = {{m_master, POLLOUT, 0}, {stopFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return false;
            if (fds[1].revents != 0)
                return false;
        }
        return true;
    }

private:
    void fail(const char *step)
    {
        m_error = std::string(step) + ": " + std::strerror(errno);
        closeSlave();
        closeMaster();
    }

    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    std::string m_error;
};

} // namespace tolvanic
