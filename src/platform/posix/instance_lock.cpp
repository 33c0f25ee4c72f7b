/*
 * Keeps an flock for as long as one descriptor stays open. A successful open stores the
 * descriptor, take then locks it, and the destructor closes it, which releases the lock.
 */
#include "platform/instance_lock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvanic {

namespace {
std::string reason(int err) { return std::strerror(err); }
} // namespace

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string InstanceLock::open(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return reason(errno);
    m_fd = fd;
    return {};
}

InstanceLock::Taken InstanceLock::take(std::string &why)
{
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return Taken::Yes;
    // Saved before close, which may change errno.
    const int err = errno;
    ::close(m_fd);
    m_fd = -1;
    if (err == EWOULDBLOCK)
        return Taken::HeldByAnother;
    why = reason(err);
    return Taken::NotPossible;
}

std::string preparePrivateFolder(const std::string &folder)
{
    // A folder that exists already goes on to the same checks as a new one.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return reason(errno);
    struct stat st {};
    // lstat does not follow a symbolic link, so a link fails the folder test below.
    if (::lstat(folder.c_str(), &st) != 0)
        return reason(errno);
    if (!S_ISDIR(st.st_mode))
        return "not a folder";
    if (st.st_uid != ::geteuid())
        return "owned by another user";
    // 0750 leaves 050 here and is refused; 0700 leaves 0.
    if ((st.st_mode & 077) != 0)
        return "open to other users";
    return {};
}

} // namespace tolvanic
