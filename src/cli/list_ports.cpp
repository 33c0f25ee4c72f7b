/*
 * Tries the COM numbers in ascending order, skips those with no device present and flushes the
 * list before returning; finding none prints nothing and still gives 0.
 */
#include "cli/list_ports.h"

#include "core/terminal_text.h"
#include "serial/port_selection.h"
#include "serial/port_texts.h"

namespace tolvanic::cli {

int listPorts(const ComPortMap &map, std::FILE *out, const std::string &byIdFolder)
{
    for (int n = kFirstComNumber; n <= kLastComNumber; ++n) {
        if (!PortPresent(map, n))
            continue;
        const std::string device = map.devicePath(n);
        std::fprintf(out, "%s\n", terminalSafe(portListLine(n, device, byIdName(device, byIdFolder))).c_str());
    }
    std::fflush(out);
    return 0;
}

} // namespace tolvanic::cli
