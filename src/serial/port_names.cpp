/*
 * Finds a device's by-id name by comparing the identity behind each folder entry with that of the
 * device.
 */
#include "serial/port_names.h"

#include "serial/device_identity.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace tolvanic {

std::string byIdName(const std::string &devicePath, const std::string &byIdFolder)
{
    const DeviceIdentity wanted(devicePath);
    if (!wanted.known())
        return {};
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a missing folder ends the loop without names instead of throwing.
    for (std::filesystem::directory_iterator it(byIdFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string link = it->path().string();
        if (DeviceIdentity(link) == wanted)
            names.push_back(it->path().filename().string());
    }
    if (names.empty())
        return {};
    // Folder order is unspecified; the smallest name keeps the answer stable.
    return *std::min_element(names.begin(), names.end());
}

} // namespace tolvanic
