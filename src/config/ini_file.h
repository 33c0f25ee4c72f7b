#pragma once
// The settings file's bytes on disk: read without ever blocking on what the name stands for,
// and replaced whole so that a crash or a full disk leaves the old file or the new one, never a
// part of either.
#include <string>
#include <string_view>

namespace tolvanic {

struct IniFileRead {
    enum class Status {
        Read,    // `bytes` holds the file
        Missing, // nothing carries the name: an empty file to start from
        Failed   // unreadable, no regular file, or past kMaxSettingsFileBytes
    };
    Status status = Status::Missing;
    std::string bytes;
};

IniFileRead readIniFile(const std::string &path);

// Puts `content` in the place of the file `path` (of a symbolic link's target), with the old
// file's permissions, on disk before it takes the name. The folders on the way are made when
// missing. False when any step failed; the old file then stands as it was.
bool replaceIniFile(const std::string &path, std::string_view content);

} // namespace tolvanic
