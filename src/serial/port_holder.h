#pragma once
// Which process holds a device, found the way fuser finds it: through the open descriptors
// listed under /proc. Only processes whose descriptors we may read show up: our own user's, or
// everyone's for root. Run it after a refusal, not on every probe: it reads every descriptor of
// every such process. Std and POSIX only.
#include <optional>
#include <string>

namespace tolvanic {

struct PortHolder {
    std::string name; // /proc/<pid>/comm: at most 15 characters
    int pid = 0;

    bool operator==(const PortHolder &) const = default;
};

// The first process, in the order /proc lists them and leaving out this one, with an open
// descriptor on the same character device as `devicePath`; nothing when the path is not a
// character device or no such process can be seen.
std::optional<PortHolder> findPortHolder(const std::string &devicePath, const std::string &procFolder = "/proc");

} // namespace tolvanic
