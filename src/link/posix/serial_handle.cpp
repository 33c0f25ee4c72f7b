#include "link/posix/serial_handle.h"

#include "core/errors.h"
#include "link/posix/serial_speed.h"
#include "link/posix/error_text.h"
#include "serial/refusal_probe.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tolvanic::link::posix {

PosixSerialHandle::~PosixSerialHandle()
{
    close();
}

void PosixSerialHandle::refuse(const SerialOpening &opening, bool lockRefused, const std::string &reason)
{
    // The system's errno, /proc and gpsd say who or what is in the way, in terms a user can act
    // on; a retry that only asks whether the device is back says less.
    if (!opening.explainRefusal)
        throw SerialError("Cannot open " + opening.path);
    throw SerialError(explainRefusal(opening.comNumber, opening.path, lockRefused, reason, opening.gpsdToAsk));
}

void PosixSerialHandle::open(const SerialOpening &opening)
{
    close();
    m_lossMessage.clear();
    const std::string lockPath = portLockPath(opening.path);
    if (lockPath.empty())
        refuse(opening, true, "Permission error while creating lock file");
    if (!m_lock.take(lockPath))
        refuse(opening, true, "Permission error while locking the device");

    const int fd = ::open(opening.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        m_lock.release();
        refuse(opening, error == EACCES || error == EPERM || error == EBUSY, errorText(error));
    }
    const auto failed = [&](int error) {
        ::close(fd);
        m_lock.release();
        refuse(opening, false, errorText(error));
    };
    // Unshared: another program's open of the device fails while we hold it (root's excepted,
    // which the lock file is for).
    ::ioctl(fd, TIOCEXCL);
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        failed(errno);
    m_restored = tio;
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | PARMRK | INPCK);
    tio.c_iflag |= IGNPAR;
    // Without O_NONBLOCK this would wait for a byte; with it, nothing waiting is EAGAIN and a
    // read of nothing is the hang-up alone (VMIN 0 would make both a read of nothing).
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        failed(errno);
    if (const int error = setSerialSpeed(fd, opening.baud))
        failed(error);
    // A pseudo-terminal or a bare UART without modem lines refuses these; it still carries data.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);

    m_fd = fd;
    m_path = opening.path;
    watchReadable();
}

void PosixSerialHandle::close()
{
    if (m_watch)
        m_reactor.unwatch(m_watch);
    m_watch = 0;
    if (m_fd >= 0) {
        // As found: the next program to open the device gets the settings it had.
        ::tcsetattr(m_fd, TCSANOW, &m_restored);
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
    }
    m_fd = -1;
    m_lock.release();
}

void PosixSerialHandle::setSpeed(std::int32_t baud)
{
    if (m_fd < 0)
        return;
    if (const int error = setSerialSpeed(m_fd, baud))
        throw SerialError("Cannot set " + m_path + " to " + std::to_string(baud) + " baud: " + errorText(error));
}

void PosixSerialHandle::onReadable(std::function<void()> readable)
{
    m_readable = std::move(readable);
    watchReadable();
}

void PosixSerialHandle::watchReadable()
{
    if (m_fd < 0 || m_watch || !m_readable)
        return;
    m_watch = m_reactor.watch(m_fd, Reactor::Direction::Read, [this] {
        // A copy: the handler may close this handle or set another.
        const std::function<void()> readable = m_readable;
        if (readable)
            readable();
    });
}

SerialHandle::Read PosixSerialHandle::read(std::string &bytes)
{
    if (m_fd < 0)
        return Read::Nothing;
    const std::size_t start = bytes.size();
    char buffer[4096];
    while (bytes.size() - start < kReadBytes) {
        const ssize_t n = ::read(m_fd, buffer, std::min(sizeof buffer, kReadBytes - (bytes.size() - start)));
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            break;
        // What came before a loss is delivered first; the device reports the loss again at the
        // next read.
        if (bytes.size() > start)
            break;
        // A read of nothing on a terminal in non-blocking raw mode is a hang-up; anything else
        // is the device's own reason.
        m_lossMessage = "Lost " + m_path + ": " + (n == 0 ? std::string("the device hung up") : errorText(errno));
        close();
        return Read::Lost;
    }
    return bytes.size() > start ? Read::Bytes : Read::Nothing;
}

bool PosixSerialHandle::bytesWaiting() const
{
    int waiting = 0;
    return m_fd >= 0 && ::ioctl(m_fd, FIONREAD, &waiting) == 0 && waiting > 0;
}

} // namespace tolvanic::link::posix
