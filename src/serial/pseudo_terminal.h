#pragma once
// A pseudo-terminal that stands in for a receiver: the program under test opens the slave path
// as its serial port, and whoever holds this object writes sentences into the master. Header
// only, POSIX only: the replay tool, the tests and the benchmark share it.
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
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

    // Writes everything, retrying after a signal unless *stop is set by then; false on any
    // other failure, or when stopped.
    bool write(std::string_view bytes, const volatile int *stop = nullptr) const
    {
        while (!bytes.empty()) {
            const ssize_t n = ::write(m_master, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR && !(stop && *stop))
                    continue;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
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
