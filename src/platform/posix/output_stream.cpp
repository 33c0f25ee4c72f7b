/*
 * Flushing first keeps earlier stdio output ahead of data, which bypasses the stream's buffer; on
 * EPIPE _exit skips exit handlers and further flushing.
 */
#include "platform/output_stream.h"

#include "platform/output_file.h"

#include <cerrno>

#include <unistd.h>

namespace tolvanic {

int writeOutputStream(std::FILE *stream, std::string_view data)
{
    if (std::fflush(stream) != 0)
        return errno;
    const int fd = ::fileno(stream);
    if (fd < 0)
        return errno;
    const int error = writeAll(fd, data);
    if (error == EPIPE)
        ::_exit(kOutputClosedStatus);
    return error;
}

} // namespace tolvanic
