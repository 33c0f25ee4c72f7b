#pragma once
// COM1..COM15: each number names one device path. On Linux: defaults, then the [PortMap]
// section of the settings file, then the environment variable TOLVANIC_COM<n>. On Windows the
// numbers are the system's own (\\.\COM<n>) and a map without lookups is used. The map is std
// only; the presence checks are each system's own (serial/posix, serial/win32).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvanic {

inline constexpr int kFirstComNumber = 1;
inline constexpr int kLastComNumber = 15;

class ComPortMap {
public:
    // Looks up "COM<n>" in the settings file's [PortMap] section; empty result: not mapped there.
    using MappedPath = std::function<std::optional<std::string>(int comNumber)>;
    // The value of one environment variable; nullopt when it is not set.
    using Environment = std::function<std::optional<std::string>(const std::string &name)>;

    ComPortMap() = default;
    // The environment is asked at each lookup, so that a device plugged in through it later counts.
    explicit ComPortMap(MappedPath fromSettings, Environment environment = processEnvironment)
        : m_fromSettings(std::move(fromSettings)), m_environment(std::move(environment))
    {
    }

    // This program's own environment.
    static std::optional<std::string> processEnvironment(const std::string &name);

    // The device for COM n (1..15); empty for any other n.
    std::string devicePath(int comNumber) const;
    static std::string defaultDevicePath(int comNumber);

private:
    MappedPath m_fromSettings;
    Environment m_environment = processEnvironment;
};

// "COM<n>", COM in any case and n in decimal digits only, gives n; any other text gives nothing.
// The number is not checked against kFirstComNumber..kLastComNumber.
std::optional<int> comNumberOf(std::string_view portName);

// True when the device opens (and is closed again at once) or is refused because it is in use or
// not ours to open (Linux: EBUSY, EACCES or EPERM; Windows: access denied). False for n = 0 and
// any other failure.
bool PortPresent(const ComPortMap &map, int comNumber);

// Whether the device of each COM number exists (index n for COM n, index 0 unused), without
// opening it (a stat of the path; on Windows the system's list of devices): cheap enough to ask
// every few seconds, and it never disturbs a device.
std::vector<bool> presentDevices(const ComPortMap &map);

} // namespace tolvanic
