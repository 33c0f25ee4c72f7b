#include "platform/new_file.h"

#include "platform/output_file.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvanic {

namespace {

// A name beside `path` that no other process picks: this one's id and a count.
FileDescriptor createTemporaryBeside(const std::string &path, std::string &tempPath)
{
    static std::atomic<unsigned> counter = 0;
    const std::size_t slash = path.rfind('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path.substr(0, nameAt) + "." + path.substr(nameAt) + "." + std::to_string(::getpid()) + "." +
                   std::to_string(counter++);
        FileDescriptor fd(::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (fd.isOpen() || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return FileDescriptor();
}

bool lacksHardLinks(int err) { return err == EPERM || err == EOPNOTSUPP || err == ENOSYS; }

// Gives the complete file `from` the name `to` unless `to` exists. Returns 0, EEXIST, or the
// errno of the failure; the name `from` is gone either way.
int placeWithoutReplacing(const std::string &from, const std::string &to)
{
    int err = ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    if (lacksHardLinks(err)) { // FAT, for one
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        err = errno;
    }
    ::unlink(from.c_str());
    return err;
}

// Where a file cannot be given a second name the content goes in straight after the exclusive
// create.
NewFile createInPlace(const std::string &path, std::string_view content, int &err)
{
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd.isOpen()) {
        if (errno == EEXIST)
            return NewFile::AlreadyThere;
        err = errno;
        return NewFile::Failed;
    }
    err = writeAll(fd.get(), content);
    if (err == 0)
        err = fd.close();
    if (err != 0) {
        ::unlink(path.c_str());
        return NewFile::Failed;
    }
    return NewFile::Created;
}

} // namespace

bool nameIsFree(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

NewFile createWithoutReplacing(const std::string &path, std::string_view content, int &err)
{
    std::string tempPath;
    FileDescriptor fd = createTemporaryBeside(path, tempPath);
    if (!fd.isOpen()) {
        err = errno;
        return NewFile::Failed;
    }
    err = writeAll(fd.get(), content);
    if (err == 0)
        err = fd.close();
    if (err == 0)
        err = placeWithoutReplacing(tempPath, path);
    else
        ::unlink(tempPath.c_str());
    if (err == EEXIST)
        return NewFile::AlreadyThere;
    if (lacksHardLinks(err) || err == EINVAL)
        return createInPlace(path, content, err);
    return err == 0 ? NewFile::Created : NewFile::Failed;
}

} // namespace tolvanic
