#include "platform/output_stream.h"

#include <cerrno>
#include <cstdlib>

#include <io.h>
#include <windows.h>

namespace tolvanic {

namespace {

// The C runtime's stream writes what it cannot buffer a byte per call to a console or NUL, and
// gives a closed pipe as EINVAL: the buffer goes to the handle instead.
constexpr DWORD kMostPerCall = 1u << 30;

int errnoOf(DWORD error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_INVALID_HANDLE: return EBADF;
    default: return EIO;
    }
}

} // namespace

int writeOutputStream(std::FILE *stream, std::string_view data)
{
    if (std::fflush(stream) != 0)
        return errno;
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    if (handle == INVALID_HANDLE_VALUE)
        return EBADF;
    while (!data.empty()) {
        const DWORD chunk = data.size() > kMostPerCall ? kMostPerCall : static_cast<DWORD>(data.size());
        DWORD written = 0;
        if (!::WriteFile(handle, data.data(), chunk, &written, nullptr)) {
            const DWORD error = ::GetLastError();
            // The reader is gone: its end closed (Wine says "not connected") or is closing.
            if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_NO_DATA)
                ::ExitProcess(kOutputClosedStatus);
            return errnoOf(error);
        }
        if (written == 0)
            return EIO;
        data.remove_prefix(written);
    }
    return 0;
}

} // namespace tolvanic
