/*
 * Maps each non-zero result of openForAppending to a FileError carrying `fileName`, not `path`.
 */
#include "core/output_file.h"

#include "core/errors.h"

namespace tolvanic {

FileDescriptor openOutputFile(const std::string &path, OutputOpening how, std::string_view fileName)
{
    FileDescriptor fd;
    const int err = openForAppending(path, how, fd);
    // The two special codes come first, since fromErrno takes any other non-zero value as an
    // errno.
    if (err == kNotRegularFile)
        throw FileError::notRegularFile(fileName);
    if (err == kSymbolicLink)
        throw FileError::symbolicLink(fileName);
    if (err != 0)
        throw FileError::fromErrno(err, fileName);
    return fd;
}

} // namespace tolvanic
