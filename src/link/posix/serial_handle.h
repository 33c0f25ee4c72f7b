#pragma once
// SerialHandle over a termios device, taken with the port's lock file and TIOCEXCL, watched by
// a Reactor.
#include "link/posix/port_lock.h"
#include "link/posix/reactor.h"
#include "link/serial_handle.h"

#include <termios.h>

namespace tolvanic::link::posix {

class PosixSerialHandle final : public SerialHandle {
public:
    explicit PosixSerialHandle(Reactor &reactor) : m_reactor(reactor) {}
    ~PosixSerialHandle() override;
    PosixSerialHandle(const PosixSerialHandle &) = delete;
    PosixSerialHandle &operator=(const PosixSerialHandle &) = delete;

    // What one read() takes at most: the rest waits for the loop's next turn.
    static constexpr std::size_t kReadBytes = 64 * 1024;

    void open(const SerialOpening &opening) override;
    void close() override;
    bool isOpen() const override { return m_fd >= 0; }
    void setSpeed(std::int32_t baud) override;
    void onReadable(std::function<void()> readable) override;
    Read read(std::string &bytes) override;
    bool bytesWaiting() const override;
    std::string lossMessage() const override { return m_lossMessage; }

private:
    [[noreturn]] void refuse(const SerialOpening &opening, bool lockRefused, const std::string &reason);
    void watchReadable();

    Reactor &m_reactor;
    int m_fd = -1;
    std::string m_path;
    PortLock m_lock;
    termios m_restored{};
    Reactor::WatchId m_watch = 0;
    std::function<void()> m_readable;
    std::string m_lossMessage;
};

} // namespace tolvanic::link::posix
