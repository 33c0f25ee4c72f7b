#pragma once
// The single instance's lock: a file held exclusively, which the system lets go however the
// process ends, in a folder that only this user can enter.
#include <string>

namespace tolvanic {

class InstanceLock {
public:
    enum class Taken { Yes, HeldByAnother, NotPossible };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Opens or creates the lock file, never through a symbolic link. Empty, or why not.
    std::string open(const std::string &path);
    // Without waiting. NotPossible (a file system without locks) fills `why`. Anything but Yes
    // closes the file again.
    Taken take(std::string &why);

private:
    int m_fd = -1;
};

// Makes `folder` when it is missing and accepts only a real folder of this user that nobody else
// can enter: a lock that others could remove or replace would not keep anyone out. Empty, or why
// not.
std::string preparePrivateFolder(const std::string &folder);

} // namespace tolvanic
