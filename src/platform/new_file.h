#pragma once
// Creating a file that must never replace one of the same name (the position log, which two
// programs may start at the same moment).
#include <string>
#include <string_view>

namespace tolvanic {

// Whether nothing at all carries the name `path`, not even a dangling symbolic link. False also
// when that cannot be told, so that the caller's open reports why.
bool nameIsFree(const std::string &path);

enum class NewFile {
    Created,
    AlreadyThere, // another program made it first; nothing was written
    Failed,
};

// Creates `path` holding `content`, unless something carries the name already. Where the file
// system lets a file have two names, the file gets its name only once all of `content` is in
// it, so a second program never appends above it; elsewhere two programs creating it at the
// same moment may interleave. On Failed, `err` is the errno and no file of that name was made.
NewFile createWithoutReplacing(const std::string &path, std::string_view content, int &err);

} // namespace tolvanic
