// bench_serial_link [SECONDS]
//
// A child process plays a 10 Hz receiver into a pseudo-terminal at the pace of a 115200 baud
// line: GGA, GSA, three GSV, RMC, VTG and GLL per fix. This process reads it as the program
// does (port link, line assembly, handleSentence) and reports the CPU time it used per
// second of data and the latency from each line feed written to its sentence decoded.
#include "core/clock.h"
#include "core/cmd_options.h"
#include "core/gps_state.h"
#include "pipeline/handle_sentence.h"
#include "serial/line_assembly.h"
#include "serial/pseudo_terminal.h"
#include "link/port_link.h"
#include "link/posix/poll_loop.h"
#include "link/posix/posix_links.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kFixesPerSecond = 10;
constexpr double kLineBaud = 115200.0;
// Truncated to 86805 ns, so a 70-byte line takes about 6.08 ms of line time.
constexpr long long kNanosPerByte = static_cast<long long>(1e9 * 10 / kLineBaud); // 8N1: 10 bits

// The monotonic clock is the same for both processes, so a time taken in the child can be
// subtracted from one taken in the parent.
std::int64_t nowNs()
{
    timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

// User and system time together. RUSAGE_SELF leaves the child out, so playing the receiver does
// not count as the cost of reading it.
std::int64_t cpuNs()
{
    rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1'000'000'000LL
        + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1000LL;
}

std::string withChecksum(const std::string &body)
{
    // The exclusive or covers the body alone, without the '$' and the '*'.
    unsigned char sum = 0;
    for (const char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// The sentences of fix k: a receiver creeping north-east by a few centimetres per fix.
std::vector<std::string> fix(int k)
{
    // Tenths of a second since midnight, starting again after a day: k = 36005 gives 010000.5.
    const int tenths = k % (24 * 3600 * 10);
    char time[16];
    std::snprintf(time, sizeof time, "%02d%02d%02d.%d", tenths / 36000, tenths / 600 % 60, tenths / 10 % 60, tenths % 10);
    char lat[16];
    char lon[16];
    // The modulo keeps the fraction at five digits, 94999 at most; after 50000 fixes the position
    // jumps back to its start.
    std::snprintf(lat, sizeof lat, "4916.%05d", 45000 + k % 50000);
    std::snprintf(lon, sizeof lon, "12311.%05d", 12000 + k % 50000);
    const std::string t = time;
    return {
        withChecksum("GPGGA," + t + "," + lat + ",N," + lon + ",W,1,08,0.9,545.4,M,46.9,M,,"),
        withChecksum("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"),
        withChecksum("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00"),
        withChecksum("GPGSV,3,2,11,14,25,170,00,16,57,208,39,18,67,296,40,19,40,246,00"),
        withChecksum("GPGSV,3,3,11,22,42,067,42,24,14,311,43,27,05,244,00"),
        withChecksum("GPRMC," + t + ",A," + lat + ",N," + lon + ",W,000.5,054.7,191194,020.3,E"),
        withChecksum("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K"),
        withChecksum("GPGLL," + std::string(lat) + ",N," + lon + ",W," + t + ",A"),
    };
}

// The deadline is absolute, so a sleep cut short by a signal resumes without growing longer, and a
// deadline already past returns at once. clock_nanosleep returns its error instead of setting
// errno.
void sleepUntil(std::int64_t ns)
{
    const timespec when {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
    }
}

// The receiver: waits for the go byte, then writes each line at its place on the 115200 baud
// line and records when its line feed went out. The times go back through `results`.
[[noreturn]] void playReceiver(const tolvanic::PseudoTerminal &pty, int go, int results, int seconds)
{
    char byte;
    // Blocks until the parent is ready. If the parent ends first, the read returns 0, because this
    // process has closed its own copy of the write end.
    if (::read(go, &byte, 1) != 1)
        ::_exit(1);
    std::vector<std::int64_t> written;
    // Leaves the parent 50 ms to get from its go byte into the loop.
    const std::int64_t start = nowNs() + 50'000'000;
    for (int k = 0; k < seconds * kFixesPerSecond; ++k) {
        // Counted from the start and not from the previous fix, so delays do not add up: fix 3
        // begins 300 ms after the start.
        std::int64_t at = start + static_cast<std::int64_t>(k) * (1'000'000'000 / kFixesPerSecond);
        for (const std::string &line : fix(k)) {
            // Added before the sleep: the line is written whole at the moment its last byte would
            // have arrived, which keeps its time on the wire out of the latency.
            at += static_cast<std::int64_t>(line.size()) * kNanosPerByte;
            sleepUntil(at);
            if (!pty.write(line))
                ::_exit(1);
            written.push_back(nowNs());
        }
    }
    // Sent only now, so that no result traffic disturbs the run. Raw integers will do, since both
    // ends are the same program.
    const auto *bytes = reinterpret_cast<const char *>(written.data());
    std::size_t left = written.size() * sizeof(std::int64_t);
    while (left > 0) {
        const ssize_t n = ::write(results, bytes, left);
        if (n <= 0)
            ::_exit(1);
        bytes += n;
        left -= static_cast<std::size_t>(n);
    }
    ::_exit(0);
}

// Nearest rank on a sorted copy; the caller's order stays. Of 1600 values, p = 0.5 takes index 800
// and p = 0.99 index 1583. `v` must not be empty, or size() - 1 wraps round.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

} // namespace

int main(int argc, char **argv)
{
    // atoi gives 0 for text that is no number, which becomes 1 second.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const tolvanic::PseudoTerminal pty;
    if (!pty.ok()) {
        std::fprintf(stderr, "bench_serial_link: %s\n", pty.error().c_str());
        return 1;
    }
    int go[2];
    int results[2];
    if (::pipe(go) != 0 || ::pipe(results) != 0)
        return 1;
    // Forked before the loop and the port exist, so the child inherits only the terminal and the
    // pipes. Each side then closes the ends it does not use; otherwise a read would not see that
    // the other side has gone.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(go[1]);
        ::close(results[0]);
        playReceiver(pty, go[0], results[1], seconds);
    }
    ::close(go[0]);
    ::close(results[1]);

    tolvanic::link::posix::PollLoop loop;
    tolvanic::link::posix::PosixLinks links(loop);
    tolvanic::FixedClock clock;
    tolvanic::GpsState state(tolvanic::CoreOptions::make(""), clock);
    tolvanic::LineAssembly lines;
    std::vector<std::int64_t> decoded;
    decoded.reserve(static_cast<std::size_t>(seconds) * kFixesPerSecond * 8);
    lines.setDecodeHandler([&](const std::string &sentence) {
        tolvanic::handleSentence(state, sentence);
        // Reached only when handleSentence returns. A sentence that throws leaves the count short,
        // and the run then ends by the timer as incomplete.
        decoded.push_back(nowNs());
    });

    // The 8 must match the lines `fix` returns: 20 seconds make 20 * 10 * 8 = 1600.
    const std::size_t expected = static_cast<std::size_t>(seconds) * kFixesPerSecond * 8;
    int failures = 0;
    // Every read into the line assembly, as the window's model and the console's session take it.
    struct Lines final : tolvanic::link::PortSink {
        tolvanic::LineAssembly &lines;
        std::function<void(std::exception_ptr)> afterLine;
        Lines(tolvanic::LineAssembly &l, std::function<void(std::exception_ptr)> a) : lines(l), afterLine(std::move(a)) {}
        void portBytes(const std::optional<tolvanic::PortRead> &, std::string_view bytes,
                       const std::function<bool()> &stillCurrent) override
        {
            lines.appendBytes(bytes, {afterLine, {}, stillCurrent});
        }
    } sink(lines, [&](std::exception_ptr error) {
        if (error)
            ++failures;
        if (decoded.size() == expected)
            loop.quit(0);
    });
    // Declared after the loop, the links and the sink, so it is destroyed before the things it
    // refers to.
    tolvanic::link::PortLink port(links, tolvanic::ComPortMap());
    port.setSink(&sink);
    port.setDevicePath(pty.slavePath());
    port.setBaud(115200);
    port.setOpen(true);
    // Ends the run if the receiver died: the figures would mean nothing.
    loop.after((seconds + 10) * 1000, [&] { loop.quit(1); });

    // Taken after the port is set up, so that opening it is not counted.
    const std::int64_t cpuBefore = cpuNs();
    const char byte = 1;
    // The value does not matter; the child checks only that one byte came.
    if (::write(go[1], &byte, 1) != 1)
        return 1;
    const int rc = loop.run();
    const double cpuSeconds = static_cast<double>(cpuNs() - cpuBefore) / 1e9;

    // Read before waitpid: a long list can fill the pipe, and a child blocked in its write would
    // never exit to be waited for. A child that died early closes the pipe, which leaves `left`
    // above 0.
    std::vector<std::int64_t> written(expected);
    char *into = reinterpret_cast<char *>(written.data());
    std::size_t left = expected * sizeof(std::int64_t);
    while (left > 0) {
        const ssize_t n = ::read(results[0], into, left);
        if (n <= 0)
            break;
        into += n;
        left -= static_cast<std::size_t>(n);
    }
    ::waitpid(child, nullptr, 0);
    if (rc != 0 || left != 0 || decoded.size() != expected) {
        std::fprintf(stderr, "bench_serial_link: run incomplete (%zu of %zu lines)\n", decoded.size(), expected);
        return 1;
    }

    // Entry i of both lists must be the same line, which holds because lines are decoded in the
    // order written and the counts were checked above.
    std::vector<double> latencyMs(expected);
    for (std::size_t i = 0; i < expected; ++i)
        latencyMs[i] = static_cast<double>(decoded[i] - written[i]) / 1e6;
    std::printf("serial link, 10 Hz receiver (GGA GSA GSVx3 RMC VTG GLL) at 115200 baud, %d s of data\n", seconds);
    std::printf("  lines decoded           %zu (%d decoder errors)\n", expected, failures);
    // 0.05 s of CPU over 20 s of data prints as 2.500 ms and 0.250 %.
    std::printf("  CPU per second of data  %.3f ms (%.3f %% of one core)\n", cpuSeconds * 1000.0 / seconds,
                cpuSeconds * 100.0 / seconds);
    std::printf("  latency LF written -> handleSentence done: median %.3f ms, p99 %.3f ms, max %.3f ms\n",
                percentile(latencyMs, 0.5), percentile(latencyMs, 0.99), percentile(latencyMs, 1.0));
    return 0;
}
