#include "cli/replay.h"

#include "cli/console_message.h"
#include "cli/console_session.h"
#include "platform/input_file.h"
#include "platform/stop_signals.h"

#include <cerrno>
#include <cstring>
#include <optional>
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
    StopSignals::Wait wait = stop.waitForInput(fd, &kNoWait);
    if (wait == StopSignals::Wait::TimedOut) {
        session.flush();
        wait = stop.waitForInput(fd);
    }
    return wait != StopSignals::Wait::Stopped;
}

} // namespace

int replayFile(const std::string &path, ConsoleSession &session, std::FILE *err, const StopSignals *callerStop)
{
    const bool useStdin = path == "-";
    const int fd = useStdin ? standardInput() : openForReading(path);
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
        const long long n = readSome(fd, chunk.data(), chunk.size());
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            if (stop.requested()) // a stop cut the read short (Windows)
                break;
            status = fail(err, path, errno);
            break;
        }
        session.bytesArrived();
        session.lines().appendBytes(std::string_view(chunk.data(), static_cast<std::size_t>(n)), delivery);
    }
    if (!useStdin)
        closeInput(fd);
    return status;
}

} // namespace tolvanic::cli
