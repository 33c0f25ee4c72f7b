#include "serial/com_port_map.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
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

std::optional<std::string> ComPortMap::processEnvironment(const std::string &name)
{
    if (const char *value = std::getenv(name.c_str()))
        return std::string(value);
    return std::nullopt;
}

std::string ComPortMap::devicePath(int comNumber) const
{
    if (!inRange(comNumber))
        return {};
    if (m_environment) {
        if (std::optional<std::string> fromEnv = m_environment("TOLVANIC_COM" + std::to_string(comNumber));
            fromEnv && !fromEnv->empty())
            return *fromEnv;
    }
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

std::optional<int> comNumberOf(std::string_view portName)
{
    constexpr std::string_view prefix = "COM";
    if (portName.size() <= prefix.size())
        return std::nullopt;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if ((portName[i] & ~0x20) != prefix[i])
            return std::nullopt;
    }
    const std::string_view digits = portName.substr(prefix.size());
    if (digits.front() < '0' || digits.front() > '9') // from_chars would take a minus sign
        return std::nullopt;
    int n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return n;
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
