#include "platform/output_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tolvanic {

FileDescriptor::~FileDescriptor() { close(); }

FileDescriptor::FileDescriptor(FileDescriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept
{
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

int FileDescriptor::close()
{
    if (m_fd < 0)
        return 0;
    // Linux releases the descriptor even when close fails, so it is never tried twice.
    const int result = ::close(std::exchange(m_fd, -1));
    return result == 0 ? 0 : errno;
}

namespace {

bool isRegularFile(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Why an opening that does not follow a link at the name failed with ELOOP: a link to something
// that is no file is that; a link to a file, or to nothing yet, is a link. Else the errno stands.
int whyLinkRefused(const std::string &path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return ELOOP;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return kNotRegularFile;
    return kSymbolicLink;
}

} // namespace

int openForAppending(const std::string &path, OutputOpening how, FileDescriptor &opened)
{
    int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // A file that is emptied or made is never reached through a link: the link's target, which
    // may be any file the user can write, would be emptied or made in its place.
    if (how == OutputOpening::CreateOrEmpty)
        flags |= O_CREAT | O_NOFOLLOW;
    FileDescriptor fd(::open(path.c_str(), flags, 0666));
    if (!fd.isOpen()) {
        const int err = errno;
        if (err == ELOOP && how == OutputOpening::CreateOrEmpty)
            return whyLinkRefused(path);
        // A FIFO without a reader refuses a non-blocking writer with ENXIO, as do a socket and
        // a device with nothing behind it.
        if (err == ENXIO && !isRegularFile(path))
            return kNotRegularFile;
        return err;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return kNotRegularFile;
    const int status = ::fcntl(fd.get(), F_GETFL);
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0)
        return errno;
    // Emptied only now that it is known to be a plain file.
    if (how == OutputOpening::CreateOrEmpty && ::ftruncate(fd.get(), 0) != 0)
        return errno;
    opened = std::move(fd);
    return 0;
}

int writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int appendWhole(int fd, std::string_view data)
{
    struct stat st {};
    const off_t before = ::fstat(fd, &st) == 0 ? st.st_size : -1;
    const int err = writeAll(fd, data);
    if (err != 0 && before >= 0 && ::ftruncate(fd, before) != 0) {
        // Nothing more can be done; the write's error is what the user needs to see.
    }
    return err;
}

} // namespace tolvanic
