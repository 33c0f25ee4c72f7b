#include "serial/com_port_map.h"

#include <array>
#include <cerrno>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvanic {

namespace {

constexpr std::array<std::string_view, kLastComNumber> kDefaultDevices = {
    "/dev/ttyS0",   "/dev/ttyS1",   "/dev/ttyS2",   "/dev/ttyS3",   "/dev/ttyUSB0",
    "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB3", "/dev/ttyACM0", "/dev/ttyACM1",
    "/dev/ttyACM2", "/dev/ttyACM3", "/dev/ttyAMA0", "/dev/rfcomm0", "/dev/rfcomm1",
};

} // namespace

std::string ComPortMap::defaultDevicePath(int comNumber)
{
    if (comNumber < kFirstComNumber || comNumber > kLastComNumber)
        return {};
    return std::string(kDefaultDevices[static_cast<std::size_t>(comNumber - 1)]);
}

bool PortPresent(const ComPortMap &map, int comNumber)
{
    const std::string path = map.devicePath(comNumber);
    if (path.empty())
        return false;
    // Non-blocking: a modem device without carrier would otherwise hold the probe forever.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // In use by another program, or the user lacks the dialout group: the port is there.
    return errno == EBUSY || errno == EACCES || errno == EPERM;
}

std::vector<bool> presentDevices(const ComPortMap &map)
{
    std::vector<bool> present(kLastComNumber + 1, false);
    for (int n = kFirstComNumber; n <= kLastComNumber; ++n) {
        const std::string path = map.devicePath(n);
        struct stat st {};
        present[static_cast<std::size_t>(n)] = !path.empty() && ::stat(path.c_str(), &st) == 0;
    }
    return present;
}

} // namespace tolvanic
