/*
 * Resolves COM numbers to device paths and reads the number out of a port name. comNumberOf also
 * returns numbers outside the known ports; devicePath answers those with an empty path.
 */
#include "serial/com_port_map.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace tolvanic {

namespace {

bool inRange(int comNumber)
{
    return comNumber >= kFirstComNumber && comNumber <= kLastComNumber;
}

} // namespace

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
    // The first nonempty answer wins: environment, then settings, then the default. A variable set
    // to an empty text counts as unset.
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

std::optional<int> comNumberOf(std::string_view portName)
{
    constexpr std::string_view prefix = "COM";
    if (portName.size() <= prefix.size())
        return std::nullopt;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Clearing bit 0x20 turns 'c' into 'C', so the case of the prefix does not matter.
        if ((portName[i] & ~0x20) != prefix[i])
            return std::nullopt;
    }
    const std::string_view digits = portName.substr(prefix.size());
    if (digits.front() < '0' || digits.front() > '9') // from_chars would take a minus sign
        return std::nullopt;
    int n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // Overflow and trailing characters are both refused: "COM3:" gives nothing, while "COM007"
    // gives 7.
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return n;
}

} // namespace tolvanic
