#include "cli/replay.h"

#include "cli/console_session.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace tolvanic::cli {

namespace {

constexpr std::size_t kChunk = 1 << 16;

int fail(std::FILE *err, const std::string &path, int code)
{
    std::fprintf(err, "tolvanic-cli: cannot read '%s': %s\n", path.c_str(), std::strerror(code));
    return 1;
}

} // namespace

int replayFile(const std::string &path, ConsoleSession &session, std::FILE *err)
{
    const bool useStdin = path == "-";
    const int fd = useStdin ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(err, path, errno);
    std::vector<char> chunk(kChunk);
    int status = 0;
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            status = fail(err, path, errno);
            break;
        }
        feedAsReceived(session.lines(), std::string_view(chunk.data(), static_cast<std::size_t>(n)),
                       [&session](std::exception_ptr e) { session.afterLine(e); });
    }
    if (!useStdin)
        ::close(fd);
    return status;
}

} // namespace tolvanic::cli
