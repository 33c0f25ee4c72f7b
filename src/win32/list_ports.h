#pragma once
// tolvanic-cli.exe's --list-ports: the COM ports Windows has now.
#include "serial/com_port_map.h"

#include <cstdio>

namespace tolvanic::win32 {

// Windows' own COM numbers, without a map of ours: COM<n> is \\.\COM<n>.
ComPortMap systemPorts();

// "COM<n> \\.\COM<n>" for each COM port present. Returns 0.
int listPorts(std::FILE *out);

} // namespace tolvanic::win32
