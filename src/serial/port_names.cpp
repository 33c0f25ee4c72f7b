/*
 * Compares DeviceNode values, not path text, to find the links that lead to the wanted device.
 */
#include "serial/port_names.h"

#include "serial/device_node.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace tolvanic {

std::string byIdName(const std::string &devicePath, const std::string &byIdFolder)
{
    const DeviceNode wanted(devicePath);
    if (!wanted.known())
        return {};
    std::vector<std::string> names;
    std::error_code error;
    // With the error code a missing folder ends the loop instead of throwing.
    for (std::filesystem::directory_iterator it(byIdFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string link = it->path().string();
        if (DeviceNode(link) == wanted)
            names.push_back(it->path().filename().string());
    }
    if (names.empty())
        return {};
    // Directory order is unspecified; taking the smallest keeps the answer stable.
    return *std::min_element(names.begin(), names.end());
}

} // namespace tolvanic
