#include "serial/com_port_map.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace tolvanic {

namespace {

constexpr std::array<std::string_view, kLastComNumber> kDefaultDevices = {
    "/dev/ttyS0",   "/dev/ttyS1",   "/dev/ttyS2",   "/dev/ttyS3",   "/dev/ttyUSB0",
    "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB3", "/dev/ttyACM0", "/dev/ttyACM1",
    "/dev/ttyACM2", "/dev/ttyACM3", "/dev/ttyAMA0", "/dev/rfcomm0", "/dev/rfcomm1",
};

bool inRange(int comNumber)
{
    return comNumber >= kFirstComNumber && comNumber <= kLastComNumber;
}

} // namespace

std::string ComPortMap::defaultDevicePath(int comNumber)
{
    if (!inRange(comNumber))
        return {};
    return std::string(kDefaultDevices[static_cast<std::size_t>(comNumber - 1)]);
}

std::string ComPortMap::devicePath(int comNumber) const
{
    if (!inRange(comNumber))
        return {};
    const std::string variable = "TOLVANIC_COM" + std::to_string(comNumber);
    if (const char *fromEnv = std::getenv(variable.c_str()); fromEnv && *fromEnv)
        return fromEnv;
    if (m_fromSettings) {
        if (std::optional<std::string> mapped = m_fromSettings(comNumber); mapped && !mapped->empty())
            return *mapped;
    }
    return defaultDevicePath(comNumber);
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

} // namespace tolvanic
