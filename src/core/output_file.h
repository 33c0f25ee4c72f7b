#pragma once
// Opening the program's own text files (the position log, the capture, the version file), with
// a failure told in the words the user reads. What the operating system does is in
// platform/output_file.h.
#include "platform/output_file.h"
#include "platform/paths.h"

#include <string>
#include <string_view>

namespace tolvanic {

// Opens `path` for appending, without waiting for a reader that may never come. Throws
// FileError naming `fileName` when it cannot be opened or is not a regular file (a symbolic link
// to one is fine only for AppendToExisting).
FileDescriptor openOutputFile(const std::string &path, OutputOpening how, std::string_view fileName);

} // namespace tolvanic
