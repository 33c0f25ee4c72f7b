#pragma once
// What the console says about a live port on standard error, the same on every platform: a
// baud rate or port it refuses, the loss of the device and its return. Std only.
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvanic::cli {

// Empty when `baud` is one of BaudTable's; else "unsupported baud rate 1234 (use 300, 600, ...,
// 57600 or 115200)".
std::string baudRefusal(std::int32_t baud);
// "COM16: the ports are COM1 to COM15", for a COM number outside them.
std::string comRangeRefusal(std::string_view port);
// The loss of the device, said once, and that it is tried again.
std::string deviceLossMessage(const std::string &loss, bool gpsd);
// "<source> is back".
std::string deviceBackMessage(const std::string &source);
// After a loss, another device at the lost one's port, which the console leaves shut.
std::string otherDeviceMessage(const std::string &port, const std::string &device);

} // namespace tolvanic::cli
