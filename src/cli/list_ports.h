#pragma once
// --list-ports on Linux: the COM numbers that name a device present now. Std only.
#include "serial/com_port_map.h"
#include "serial/port_names.h"

#include <cstdio>
#include <string>

namespace tolvanic::cli {

// One line per present port: "COM<n>", a blank, its device path, and a blank and its stable name
// in `byIdFolder` when it has one. Returns 0.
int listPorts(const ComPortMap &map, std::FILE *out, const std::string &byIdFolder = kByIdFolder);

} // namespace tolvanic::cli
