/*
 * Words a port from its COM number, device path and stable name; an empty stable name takes its
 * separator with it, so no stray newline or space is left at the end.
 */
#include "serial/port_texts.h"

namespace tolvanic {

std::string portToolTip(const std::string &devicePath, const std::string &stableName)
{
    return stableName.empty() ? devicePath : devicePath + '\n' + stableName;
}

std::string portListLine(int comNumber, const std::string &devicePath, const std::string &stableName)
{
    std::string line = "COM" + std::to_string(comNumber) + ' ' + devicePath;
    if (!stableName.empty())
        line += ' ' + stableName;
    return line;
}

std::string otherDeviceHint(const std::string &port, const std::string &device)
{
    return port + " is now another device: " + device + "; choose it under Com Port to use it";
}

} // namespace tolvanic
