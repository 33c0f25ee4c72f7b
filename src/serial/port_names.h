#pragma once
// The stable names that udev gives serial devices in /dev/serial/by-id (the maker, the model,
// the serial number and the interface), so that a user can tell the GPS from the radio's CAT
// port when both are a ttyACM or a ttyUSB. Std and POSIX only.
#include "serial/port_texts.h"

#include <string>

namespace tolvanic {

inline constexpr const char *kByIdFolder = "/dev/serial/by-id";

// The name of the link in `byIdFolder` that leads to the same device as `devicePath`, or empty.
// When several do, the first in name order.
std::string byIdName(const std::string &devicePath, const std::string &byIdFolder = kByIdFolder);

} // namespace tolvanic
