/*
 * Builds the texts for a live port's refusals and device changes, and prints nothing itself. An
 * empty result of baudRefusal() is the go-ahead: the rate stands in BaudTable.
 */
#include "cli/live_messages.h"

#include "serial/port_selection.h"

#include <algorithm>

namespace tolvanic::cli {

std::string baudRefusal(std::int32_t baud)
{
    if (std::find(BaudTable.begin(), BaudTable.end(), baud) != BaudTable.end())
        return {};
    std::string choices;
    for (std::size_t i = 0; i < BaudTable.size(); ++i) {
        // The separator depends on whether entry i is the last one, so a table of three would read
        // "a, b or c".
        if (i > 0)
            choices += i + 1 == BaudTable.size() ? " or " : ", ";
        choices += std::to_string(BaudTable[i]);
    }
    return "unsupported baud rate " + std::to_string(baud) + " (use " + choices + ")";
}

std::string comRangeRefusal(std::string_view port)
{
    return std::string(port) + ": the ports are COM1 to COM15";
}

std::string deviceLossMessage(const std::string &loss, bool gpsd)
{
    return loss + (gpsd ? "; trying again every second" : "; trying to reopen it every second");
}

std::string deviceBackMessage(const std::string &source)
{
    return source + " is back";
}

std::string otherDeviceMessage(const std::string &port, const std::string &device)
{
    return port + " is now another device: " + device + "; still waiting for the one that was lost";
}

} // namespace tolvanic::cli
