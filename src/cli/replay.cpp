#include "cli/replay.h"

#include "cli/console_message.h"
#include "cli/console_session.h"
#include "platform/stop_signals.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace tolvanic::cli {

namespace {

constexpr std::size_t kChunk = 1 << 16;
constexpr timespec kNoWait{}; // a deadline long past

int fail(std::FILE *err, const std::string &path, int code)
{
    printMessage(err, "cannot read '" + path + "': " + std::strerror(code));
    return 1;
}

// Waits for input; false when a stop signal came first. Whatever is complete goes out before a
// wait: a file or a fast pipe has its next chunk ready and keeps the large output buffer, a
// slow pipe shows each line as it comes.
bool waitForInput(int fd, const StopSignals &stop, ConsoleSession &session)
{
    StopSignals::Wait wait = stop.waitFor(fd, POLLIN, &kNoWait);
    if (wait == StopSignals::Wait::TimedOut) {
        session.flush();
        wait = stop.waitFor(fd, POLLIN);
    }
    return wait != StopSignals::Wait::Stopped;
}

} // namespace

int replayFile(const std::string &path, ConsoleSession &session, std::FILE *err, const StopSignals *callerStop)
{
    const bool useStdin = path == "-";
    const int fd = useStdin ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(err, path, errno);
    std::optional<StopSignals> ownStop;
    const StopSignals &stop = callerStop ? *callerStop : ownStop.emplace();
    std::vector<char> chunk(kChunk);
    // The same way into the line assembly as a port's reads.
    LineDelivery delivery;
    delivery.afterLine = [&session](std::exception_ptr e) { session.afterLine(e); };
    int status = 0;
    while (waitForInput(fd, stop, session)) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            status = fail(err, path, errno);
            break;
        }
        session.bytesArrived();
        session.lines().appendBytes(std::string_view(chunk.data(), static_cast<std::size_t>(n)), delivery);
    }
    if (!useStdin)
        ::close(fd);
    return status;
}

} // namespace tolvanic::cli
