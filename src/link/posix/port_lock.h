#pragma once
// The lock file a serial port is taken with, in the form and the folder that other programs on
// this machine look for (those built with Qt's serial port among them): "LCK..<name>" in the
// first usable lock folder, holding this process's id, its program name, the host name, the
// machine's and the boot's ids, one a line, kept locked with flock while the port is open. A
// lock left by a process that is gone is taken over; a live one refuses.
#include <string>
#include <vector>

namespace tolvanic::link::posix {

// Where the lock of `devicePath` lives: "/dev/ttyUSB0" is "ttyUSB0", "/dev/pts/3" "pts_3", a path
// elsewhere is named whole with its slashes made underscores. Empty when no folder will do.
std::string portLockPath(const std::string &devicePath);
// The same among `folders`, tried in turn: the first that can be read and either holds the
// lock already or can be written to.
std::string portLockPath(const std::string &devicePath, const std::vector<std::string> &folders);

class PortLock {
public:
    PortLock() = default;
    ~PortLock() { release(); }
    PortLock(const PortLock &) = delete;
    PortLock &operator=(const PortLock &) = delete;

    // False when another live process holds the lock, or the file cannot be made.
    bool take(const std::string &lockPath);
    void release();
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    std::string m_path;
};

} // namespace tolvanic::link::posix
