// nmea-replay FILE [--fast] [--loop] [--rate-hz N]
// nmea-replay --help | --version
//
// Opens a pseudo-terminal, prints its slave path on stdout and writes the recording into it as
// a receiver would: one burst of sentences per fix (the sentences that carry the same time, and
// those without a time that follow them), N bursts a second, or as fast as the reader takes
// them with --fast. Lines starting with '#' are comments of the recording and are skipped.
#include "serial/pseudo_terminal.h"
#include "platform/stop_signals.h"
#include "version_text.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Options {
    const char *file = nullptr;
    bool fast = false;
    bool loop = false;
    double rateHz = 1.0;
    bool help = false;
    bool version = false;
};

constexpr const char *kUsage = "usage: nmea-replay FILE [--fast] [--loop] [--rate-hz N]\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

int help()
{
    std::fputs(kUsage, stdout);
    std::fputs("       nmea-replay --help | --version\n"
               "\n"
               "Plays an NMEA recording into a new pseudo-terminal as a receiver would, one burst\n"
               "of sentences per fix, and prints the terminal's path on standard output. Lines\n"
               "starting with # are skipped. After the last burst the terminal stays open until\n"
               "Ctrl-C or SIGTERM.\n"
               "\n"
               "  --fast       as fast as the reader takes the data\n"
               "  --loop       start again from the beginning after the last burst\n"
               "  --rate-hz N  bursts per second, more than 0 and at most 1000 (default 1)\n"
               "  --help       show this help\n"
               "  --version    show the version\n"
               "\n"
               "Exit status: 0 stopped by Ctrl-C or SIGTERM, 1 the recording or the terminal\n"
               "failed, 2 usage error.\n"
               "\n"
               "See nmea-replay(1).\n",
               stdout);
    return 0;
}

bool parse(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--fast") {
            options.fast = true;
        } else if (arg == "--loop") {
            options.loop = true;
        } else if (arg == "--rate-hz" && i + 1 < argc) {
            char *end = nullptr;
            options.rateHz = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(options.rateHz > 0.0 && options.rateHz <= 1000.0))
                return false;
        } else if (!arg.starts_with("--") && !options.file) {
            options.file = argv[i];
        } else {
            return false;
        }
    }
    return options.file != nullptr || options.help || options.version;
}

// The UTC time field of the sentence types that carry one, or empty.
std::string_view timeField(std::string_view line)
{
    if (line.size() < 7 || (line[0] != '$' && line[0] != '!'))
        return {};
    const std::string_view type = line.substr(3, 3);
    int index = 0;
    if (type == "GGA" || type == "RMC" || type == "ZDA" || type == "GNS" || type == "GST" || type == "GBS")
        index = 1;
    else if (type == "GLL")
        index = 5;
    else
        return {};
    std::size_t start = 0;
    for (int field = 0; field < index; ++field) {
        start = line.find(',', start);
        if (start == std::string_view::npos)
            return {};
        ++start;
    }
    const std::size_t end = line.find_first_of(",*\r\n", start);
    return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// Lines keep their own line ends, byte for byte.
std::vector<std::string> bursts(const std::string &recording)
{
    std::vector<std::string> result;
    std::string burst;
    std::string burstTime;
    std::size_t pos = 0;
    while (pos < recording.size()) {
        std::size_t end = recording.find('\n', pos);
        end = end == std::string::npos ? recording.size() : end + 1;
        const std::string_view line(recording.data() + pos, end - pos);
        pos = end;
        if (line.starts_with('#'))
            continue;
        const std::string_view time = timeField(line);
        if (!time.empty() && time != burstTime) {
            if (!burst.empty() && !burstTime.empty()) {
                result.push_back(std::move(burst));
                burst.clear();
            }
            burstTime = time;
        }
        burst.append(line);
    }
    if (!burst.empty())
        result.push_back(std::move(burst));
    return result;
}

void addNanoseconds(timespec &t, long long ns)
{
    ns += t.tv_nsec;
    t.tv_sec += static_cast<time_t>(ns / 1'000'000'000);
    t.tv_nsec = static_cast<long>(ns % 1'000'000'000);
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!parse(argc, argv, options))
        return usage();
    if (options.help)
        return help();
    if (options.version) {
        std::printf("nmea-replay %s\n", tolvanic::kVersionText);
        return 0;
    }
    std::ifstream in(options.file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "nmea-replay: cannot read %s: %s\n", options.file, std::strerror(errno));
        return 1;
    }
    const std::string recording{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<std::string> plan = bursts(recording);

    // SIGINT and SIGTERM only mark the stop; the pacing waits and the writes watch for it, so
    // it ends the replay at once, also while a reader that has stopped reading blocks us.
    const tolvanic::StopSignals stop;
    std::signal(SIGPIPE, SIG_IGN);

    const tolvanic::PseudoTerminal pty;
    if (!pty.ok()) {
        std::fprintf(stderr, "nmea-replay: cannot open a pseudo-terminal: %s\n", pty.error().c_str());
        return 1;
    }
    std::printf("%s\n", pty.slavePath().c_str());
    std::fflush(stdout);

    const long long period = static_cast<long long>(1e9 / options.rateHz);
    timespec next {};
    ::clock_gettime(CLOCK_MONOTONIC, &next);
    using Wait = tolvanic::StopSignals::Wait;
    do {
        for (const std::string &burst : plan) {
            // A fast replay waits for nothing: it looks for the stop before each burst.
            const timespec &until = options.fast ? timespec{} : next;
            if (stop.waitFor(-1, 0, &until) == Wait::Stopped)
                return 0;
            if (!pty.write(burst, stop.readFd()))
                return stop.requested() ? 0 : 1;
            addNanoseconds(next, period);
        }
    } while (options.loop && !plan.empty() && !stop.requested());
    // Keep the device until told to stop: closing it would look to the reader like an unplugged
    // receiver.
    stop.waitFor(-1, 0);
    return 0;
}
