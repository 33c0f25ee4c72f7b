/*
 * Prints one line for each COM port present, trying the numbers from kFirstComNumber to
 * kLastComNumber in order against a map with no mapped path or environment.
 */
#include "win32/list_ports.h"

#include "core/terminal_text.h"
#include "serial/port_texts.h"

namespace tolvanic::win32 {

ComPortMap systemPorts()
{
    return ComPortMap(ComPortMap::MappedPath{}, ComPortMap::Environment{});
}

int listPorts(std::FILE *out)
{
    const ComPortMap map = systemPorts();
    for (int n = kFirstComNumber; n <= kLastComNumber; ++n) {
        if (PortPresent(map, n))
            std::fprintf(out, "%s\n", terminalSafe(portListLine(n, map.devicePath(n), {})).c_str());
    }
    std::fflush(out);
    return 0;
}

} // namespace tolvanic::win32
