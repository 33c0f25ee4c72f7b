#pragma once
// Which process holds a device, found the way fuser finds it: through the open descriptors
// listed under /proc. Only processes whose descriptors we may read show up: our own user's, or
// everyone's for root. Run it after a refusal, not on every probe: it reads every descriptor of
// every such process. Std and POSIX only.
#include <string>
#include <vector>

namespace tolvanic {

struct PortHolder {
    std::string name; // /proc/<pid>/comm: at most 15 characters
    int pid = 0;

    bool operator==(const PortHolder &) const = default;
};

// The processes, in the order /proc lists them (by pid) and leaving out this one, with an open
// descriptor on the same character device as `devicePath`; none when the path is not a character
// device or no such process can be seen. Usually one: a pseudo-terminal also has the program on
// its other side.
std::vector<PortHolder> findPortHolders(const std::string &devicePath, const std::string &procFolder = "/proc");

} // namespace tolvanic
