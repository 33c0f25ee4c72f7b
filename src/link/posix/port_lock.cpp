#include "link/posix/port_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tolvanic::link::posix {

namespace {

const std::vector<std::string> &lockFolders()
{
    static const std::vector<std::string> folders = [] {
        std::vector<std::string> f{"/var/lock", "/etc/locks",  "/var/spool/locks",  "/var/spool/uucp",
                                   "/tmp",      "/var/tmp",    "/var/lock/lockdev", "/run/lock"};
        const char *tmp = std::getenv("TMPDIR");
        f.push_back(tmp && *tmp ? tmp : "/tmp");
        return f;
    }();
    return folders;
}

std::string baseName(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The program file's name of a process, as /proc shows it; empty when it cannot be read.
std::string programName(pid_t pid)
{
    char target[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return {};
    std::string name = baseName(std::string(target, static_cast<std::size_t>(n)));
    // A program replaced while it runs shows as "name (deleted)".
    const std::string deleted = " (deleted)";
    if (name.size() > deleted.size() && name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0)
        name.resize(name.size() - deleted.size());
    return name;
}

std::string hostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

std::string firstLine(const char *path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string machineId()
{
    std::string id = firstLine("/etc/machine-id");
    return id.empty() ? firstLine("/var/lib/dbus/machine-id") : id;
}

std::string bootId()
{
    return firstLine("/proc/sys/kernel/random/boot_id");
}

std::string contents()
{
    const pid_t pid = ::getpid();
    return std::to_string(pid) + '\n' + programName(pid) + '\n' + hostName() + '\n' + machineId() + '\n' + bootId()
        + '\n';
}

// Whether the process that wrote the lock is gone: on this host, and either written before the
// machine last started, or no such process now, or one of another program under the same id.
bool writerIsGone(const std::string &lockPath)
{
    std::ifstream in(lockPath);
    std::string pidLine, program, host, machine, boot;
    std::getline(in, pidLine);
    std::getline(in, program);
    std::getline(in, host);
    std::getline(in, machine);
    std::getline(in, boot);
    const long pid = std::strtol(pidLine.c_str(), nullptr, 10);
    if (pid <= 0 || pid > INT_MAX)
        return false; // not a lock we can read: left alone
    // The machine's id, where both know it, says more than a host name that may change.
    bool sameHost = host.empty() || host == hostName();
    const std::string ours = machineId();
    if (!machine.empty() && !ours.empty())
        sameHost = machine == ours;
    if (!sameHost)
        return false;
    if (!boot.empty() && boot != bootId())
        return true;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return true;
    const std::string running = programName(static_cast<pid_t>(pid));
    return !program.empty() && !running.empty() && running != baseName(program);
}

// Removes a stale lock, but only while nobody holds it with flock: a live holder keeps its
// descriptor locked, whatever the file says.
bool removeStale(const std::string &lockPath)
{
    const int fd = ::open(lockPath.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT;
    const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(lockPath.c_str()) == 0;
    ::close(fd);
    return removed;
}

} // namespace

std::string portLockPath(const std::string &devicePath)
{
    return portLockPath(devicePath, lockFolders());
}

std::string portLockPath(const std::string &devicePath, const std::vector<std::string> &folders)
{
    std::string name = devicePath.rfind("/dev/", 0) == 0 ? devicePath.substr(5) : devicePath;
    for (char &c : name)
        if (c == '/')
            c = '_';
    for (const std::string &folder : folders) {
        const std::string path = folder + "/LCK.." + name;
        if (::access(folder.c_str(), R_OK) != 0)
            continue;
        if (::access(path.c_str(), F_OK) == 0 || ::access(folder.c_str(), W_OK) == 0)
            return path;
    }
    return {};
}

bool PortLock::take(const std::string &lockPath)
{
    release();
    if (lockPath.empty())
        return false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(lockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            const std::string text = contents();
            if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
                ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(fd);
                ::unlink(lockPath.c_str());
                return false;
            }
            m_fd = fd;
            m_path = lockPath;
            return true;
        }
        if (errno != EEXIST || attempt > 0 || !writerIsGone(lockPath) || !removeStale(lockPath))
            return false;
    }
    return false;
}

void PortLock::release()
{
    if (m_fd < 0)
        return;
    ::unlink(m_path.c_str());
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

} // namespace tolvanic::link::posix
