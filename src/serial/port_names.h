#pragma once
// The stable names that udev gives serial devices in /dev/serial/by-id (the maker, the model,
// the serial number and the interface), so that a user can tell the GPS from the radio's CAT
// port when both are a ttyACM or a ttyUSB. Std and POSIX only.
#include <string>

namespace tolvanic {

inline constexpr const char *kByIdFolder = "/dev/serial/by-id";

// The name of the link in `byIdFolder` that leads to the same device as `devicePath`, or empty.
// When several do, the first in name order.
std::string byIdName(const std::string &devicePath, const std::string &byIdFolder = kByIdFolder);

// A COM entry's tool-tip: the device, and the stable name on a second line when there is one.
std::string portToolTip(const std::string &devicePath, const std::string &stableName);

// A line of --list-ports: "COM9 /dev/ttyACM0 usb-u-blox_..._GNSS_receiver-if00", or
// "COM9 /dev/ttyACM0" without a stable name.
std::string portListLine(int comNumber, const std::string &devicePath, const std::string &stableName);

} // namespace tolvanic
