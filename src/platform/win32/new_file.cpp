/*
 * Gives a file its final name only once its content is complete. createWithoutReplacing writes and
 * closes a temporary file in the same folder, then moves it to the wanted name. Win32 errors
 * become errno values, so the C runtime steps and the move report through the same err.
 */
#include "platform/new_file.h"

#include "platform/output_file.h"
#include "platform/win32/wide_path.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace tolvanic {

namespace {

// Both "exists" codes must become EEXIST, which createWithoutReplacing turns into AlreadyThere; an
// unlisted code becomes EIO.
int errnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
        return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

// A name beside `path` that no other process picks: this one's id and a count.
FileDescriptor createTemporaryBeside(const std::string &path, std::string &tempPath)
{
    // Atomic, so that two threads of this process draw different numbers.
    static std::atomic<unsigned> counter = 0;
    const std::size_t slash = path.find_last_of("\\/");
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For C:\logs\pos.txt nameAt is 8, so process 1234 first tries C:\logs\.pos.txt.1234.0.
        tempPath = path.substr(0, nameAt) + "." + path.substr(nameAt) + "." + std::to_string(::GetCurrentProcessId()) +
                   "." + std::to_string(counter++);
        FileDescriptor fd(::_wopen(win32::widen(tempPath).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                   _S_IREAD | _S_IWRITE));
        // Only a name already taken is worth the next count; another error goes back at once.
        if (fd.isOpen() || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return FileDescriptor();
}

} // namespace

bool nameIsFree(const std::string &path)
{
    // A missing folder gives ERROR_PATH_NOT_FOUND instead, and so false.
    return ::GetFileAttributesW(win32::widen(path).c_str()) == INVALID_FILE_ATTRIBUTES &&
           ::GetLastError() == ERROR_FILE_NOT_FOUND;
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
    // Closed before the move, which Windows refuses while the C runtime holds the file open.
    if (err == 0)
        err = fd.close();
    // Without MOVEFILE_REPLACE_EXISTING the move refuses a name that is taken, so the complete
    // file gets its name or nothing happens.
    if (err == 0 && !::MoveFileExW(win32::widen(tempPath).c_str(), win32::widen(path).c_str(), 0))
        err = errnoOf(::GetLastError());
    if (err != 0)
        ::DeleteFileW(win32::widen(tempPath).c_str());
    if (err == EEXIST)
        return NewFile::AlreadyThere;
    return err == 0 ? NewFile::Created : NewFile::Failed;
}

} // namespace tolvanic
