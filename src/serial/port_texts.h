#pragma once
// How a port appears in the port list's tool-tip and in --list-ports: its COM number, its device
// and, where the system has one, its stable name. Std only: every platform words them alike.
#include <string>

namespace tolvanic {

// A COM entry's tool-tip: the device, and the stable name on a second line when there is one.
std::string portToolTip(const std::string &devicePath, const std::string &stableName);

// A line of --list-ports: "COM9 /dev/ttyACM0 usb-u-blox_..._GNSS_receiver-if00", or
// "COM9 /dev/ttyACM0" without a stable name.
std::string portListLine(int comNumber, const std::string &devicePath, const std::string &stableName);

// After a loss, another device at the lost one's port: "COM5 is now another device:
// usb-..._CAT-if00; choose it under Com Port to use it".
std::string otherDeviceHint(const std::string &port, const std::string &device);

} // namespace tolvanic
