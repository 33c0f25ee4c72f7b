/*
 * Rewrites one small file and throws on the first error from writing or closing.
 */
#include "window/version_file.h"

#include "core/errors.h"
#include "core/output_file.h"

namespace tolvanic {

void WriteVersionFile(const std::string &directory, const std::string &versionText)
{
    FileDescriptor fd = openOutputFile(pathInFolder(directory, kVersionFileName), OutputOpening::CreateOrEmpty, kVersionFileName);
    int err = writeAll(fd.get(), versionText + "\r\n");
    // Closing can report a failed write too; an earlier error is kept.
    if (err == 0)
        err = fd.close();
    if (err != 0)
        throw FileError::fromErrno(err, kVersionFileName);
}

} // namespace tolvanic
