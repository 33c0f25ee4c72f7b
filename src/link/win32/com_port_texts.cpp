#include "link/win32/com_port_texts.h"

#include "link/win32/com_port.h"
#include "serial/com_port_map.h"
#include "serial/open_refusal.h"

#include <windows.h>

namespace tolvanic::win32 {

namespace {

RefusalCause causeOf(unsigned long error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:      // Windows: a COM port opens unshared, and another program has it
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:     // Wine: a Linux program holds the device exclusively
        return RefusalCause::Busy;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_REMOVED:
        return RefusalCause::Missing;
    default:
        return RefusalCause::Other;
    }
}

// A read that ended like a pipe whose writer has gone (Wine reports a pseudo-terminal's hang-up
// so) is worded as the Linux build words a hang-up.
std::string lossReason(unsigned long error)
{
    if (error == 0 || error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
        return "the device hung up";
    return systemMessage(error);
}

} // namespace

std::string comPortRefusal(int comNumber, unsigned long error)
{
    RefusalFacts facts;
    facts.comNumber = comNumber;
    facts.devicePath = ComPortMap::defaultDevicePath(comNumber);
    facts.cause = causeOf(error);
    facts.otherReason = systemMessage(error);
    facts.systemComNumbers = true;
    return tolvanic::refusalMessage(facts);
}

std::string comPortSpeedRefusal(const std::string &devicePath, std::int32_t baud, unsigned long error)
{
    return "Cannot set " + devicePath + " to " + std::to_string(baud) + " baud: " + systemMessage(error);
}

std::string comPortLoss(const std::string &devicePath, unsigned long error)
{
    return "Lost " + devicePath + ": " + lossReason(error);
}

} // namespace tolvanic::win32
