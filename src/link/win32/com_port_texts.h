#pragma once
// How a COM port's refusals and losses are worded on Windows: in the words the Linux build uses
// for the same cases, with Windows' own reasons where it has no words of ours.
#include <cstdint>
#include <string>

namespace tolvanic::win32 {

// Why COM `comNumber` would not open, from the Win32 error of CreateFile: held by another
// program (access denied) is "in use by another program".
std::string comPortRefusal(int comNumber, unsigned long error);

// "Cannot set \\.\COM3 to 4800 baud: <the system's reason>".
std::string comPortSpeedRefusal(const std::string &devicePath, std::int32_t baud, unsigned long error);

// "Lost \\.\COM3: <the system's reason>", a hang-up (error 0, a broken pipe) as "the device hung
// up".
std::string comPortLoss(const std::string &devicePath, unsigned long error);

} // namespace tolvanic::win32
