#include "link/posix/serial_speed.h"

#include <cerrno>

// Linux's own termios2, which <termios.h> would clash with; only the speed is set here.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace tolvanic::link::posix {

namespace {

struct Speed {
    std::int32_t baud;
    speed_t code;
};

constexpr Speed kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},         {134, B134},         {150, B150},
    {200, B200},       {300, B300},       {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

} // namespace

int setSerialSpeed(int fd, std::int32_t baud)
{
    if (baud <= 0)
        return EINVAL;
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return errno;
    // No input speed of its own (CIBAUD 0): it follows the output speed.
    tio.c_cflag &= ~(CBAUD | CIBAUD);
    speed_t code = BOTHER;
    for (const Speed &s : kSpeeds)
        if (s.baud == baud)
            code = s.code;
    tio.c_cflag |= code;
    tio.c_ispeed = static_cast<speed_t>(baud);
    tio.c_ospeed = static_cast<speed_t>(baud);
    if (::ioctl(fd, TCSETS2, &tio) != 0)
        return errno;
    return 0;
}

} // namespace tolvanic::link::posix
