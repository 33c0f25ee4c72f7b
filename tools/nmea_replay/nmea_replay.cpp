// nmea-replay FILE [--fast] [--loop] [--rate-hz N] [--now]
// nmea-replay --help | --version
//
// Opens a pseudo-terminal, prints its slave path on stdout and writes the recording into it as
// a receiver would: one burst of sentences per fix (the sentences that carry the same time, and
// those without a time that follow them), N bursts a second, or as fast as the reader takes
// them with --fast. Lines starting with '#' are comments of the recording and are skipped.
// With --now the times and dates are moved to the present, so that a reader's clock check
// sees a receiver of today.
#include "serial/pseudo_terminal.h"
#include "platform/stop_signals.h"
#include "version_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <utility>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Options {
    const char *file = nullptr;
    bool fast = false;
    bool loop = false;
    bool now = false;
    double rateHz = 1.0;
    bool help = false;
    bool version = false;
};

constexpr const char *kUsage = "usage: nmea-replay FILE [--fast] [--loop] [--rate-hz N] [--now]\n";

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
               "  --now        rewrite the times and dates of GGA, GLL, RMC, ZDA, GNS, GST and\n"
               "               GBS sentences to the current UTC as they are played, keeping the\n"
               "               recording's steps between fixes, checksums made again (a wrong\n"
               "               one stays wrong); at the recording's pace (1 Hz recording, the\n"
               "               default rate) the times follow the clock\n"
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
        } else if (arg == "--now") {
            options.now = true;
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

// The index of the UTC time field of the sentence types that carry one, or 0.
int timeFieldIndex(std::string_view type)
{
    if (type == "GGA" || type == "RMC" || type == "ZDA" || type == "GNS" || type == "GST" || type == "GBS")
        return 1;
    if (type == "GLL")
        return 5;
    return 0;
}

// Field `index` of a sentence (0: the address), without its separators; npos when it has fewer.
std::pair<std::size_t, std::size_t> fieldSpan(std::string_view line, int index)
{
    std::size_t start = 0;
    for (int field = 0; field < index; ++field) {
        start = line.find(',', start);
        if (start == std::string_view::npos)
            return {std::string_view::npos, 0};
        ++start;
    }
    const std::size_t end = line.find_first_of(",*\r\n", start);
    return {start, (end == std::string_view::npos ? line.size() : end) - start};
}

std::string_view sentenceType(std::string_view line)
{
    if (line.size() < 7 || (line[0] != '$' && line[0] != '!'))
        return {};
    return line.substr(3, 3);
}

// The UTC time field of the sentence types that carry one, or empty.
std::string_view timeField(std::string_view line)
{
    const int index = timeFieldIndex(sentenceType(line));
    if (index == 0)
        return {};
    const auto [start, length] = fieldSpan(line, index);
    return start == std::string_view::npos ? std::string_view() : line.substr(start, length);
}

constexpr long long kDayMs = 86'400'000;

// "hhmmss" with any number of decimals, as milliseconds of the day.
std::optional<long long> timeOfDayMs(std::string_view field)
{
    if (field.size() < 6 || (field.size() > 6 && field[6] != '.'))
        return std::nullopt;
    for (std::size_t i = 0; i < field.size(); ++i)
        if (i != 6 && !std::isdigit(static_cast<unsigned char>(field[i])))
            return std::nullopt;
    const auto two = [&](std::size_t at) { return (field[at] - '0') * 10 + (field[at + 1] - '0'); };
    if (two(0) > 23 || two(2) > 59 || two(4) > 60)
        return std::nullopt;
    long long ms = ((two(0) * 60LL + two(2)) * 60 + two(4)) * 1000;
    long long scale = 100;
    for (std::size_t i = 7; i < field.size() && scale > 0; ++i, scale /= 10)
        ms += (field[i] - '0') * scale;
    return ms;
}

std::string twoDigits(int n)
{
    return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

// The moment `ms` (since 1970, UTC) in the shape of `old`: hhmmss and as many decimals.
std::string timeLike(std::string_view old, long long ms)
{
    const long long ofDay = ((ms % kDayMs) + kDayMs) % kDayMs;
    const long long s = ofDay / 1000;
    std::string text = twoDigits(static_cast<int>(s / 3600)) + twoDigits(static_cast<int>(s / 60 % 60))
        + twoDigits(static_cast<int>(s % 60));
    if (old.size() > 6) {
        const std::string fraction = std::to_string(1000 + ofDay % 1000).substr(1);
        text += '.';
        for (std::size_t i = 0; i + 7 < old.size(); ++i)
            text += i < fraction.size() ? fraction[i] : '0';
    }
    return text;
}

std::tm utcDate(long long ms)
{
    const time_t seconds = static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    std::tm tm {};
    ::gmtime_r(&seconds, &tm);
    return tm;
}

// The sentence with its time and date fields set to `ms` (since 1970, UTC). An empty field stays
// empty: the receiver did not know. The checksum changes by what the fields changed, so that a
// damaged sentence of the recording stays damaged.
std::string atMoment(std::string_view line, long long ms)
{
    const std::string_view type = sentenceType(line);
    const int timeIndex = timeFieldIndex(type);
    if (timeIndex == 0)
        return std::string(line);
    const std::tm date = utcDate(ms);
    std::vector<std::pair<int, std::string>> fields; // index, new text; in rising order
    const auto timeSpan = fieldSpan(line, timeIndex);
    if (timeSpan.first == std::string_view::npos || !timeOfDayMs(line.substr(timeSpan.first, timeSpan.second)))
        return std::string(line);
    fields.emplace_back(timeIndex, timeLike(line.substr(timeSpan.first, timeSpan.second), ms));
    if (type == "RMC") {
        fields.emplace_back(9, twoDigits(date.tm_mday) + twoDigits(date.tm_mon + 1) + twoDigits(date.tm_year % 100));
    } else if (type == "ZDA") {
        fields.emplace_back(2, twoDigits(date.tm_mday));
        fields.emplace_back(3, twoDigits(date.tm_mon + 1));
        fields.emplace_back(4, std::to_string(date.tm_year + 1900));
    }
    std::string result(line);
    // From the last field back, so that the earlier spans stay where they were.
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
        const auto [start, length] = fieldSpan(result, it->first);
        if (start == std::string_view::npos || length == 0)
            continue;
        result.replace(start, length, it->second);
    }
    const auto xorOf = [](std::string_view text) {
        const std::size_t star = text.find('*');
        unsigned sum = 0;
        for (std::size_t i = 1; i < std::min(star, text.size()); ++i)
            sum ^= static_cast<unsigned char>(text[i]);
        return sum;
    };
    const std::size_t star = result.find('*');
    if (star == std::string::npos || star + 2 >= result.size() || !std::isxdigit(static_cast<unsigned char>(result[star + 1]))
        || !std::isxdigit(static_cast<unsigned char>(result[star + 2])))
        return result;
    const unsigned sent = static_cast<unsigned>(std::stoul(result.substr(star + 1, 2), nullptr, 16));
    const unsigned now = sent ^ xorOf(line) ^ xorOf(result);
    static constexpr char kHex[] = "0123456789ABCDEF";
    result[star + 1] = kHex[now >> 4];
    result[star + 2] = kHex[now & 0xF];
    return result;
}

// One fix's sentences, with the recording's time of that fix counted from the first fix that has
// one, in milliseconds (a recording that runs over midnight goes on counting).
struct Burst {
    std::string bytes;
    long long sinceFirstMs = 0;
};

// Lines keep their own line ends, byte for byte.
std::vector<Burst> bursts(const std::string &recording)
{
    std::vector<Burst> result;
    Burst burst;
    std::string burstTime;
    std::optional<long long> lastOfDay;
    long long sinceFirst = 0;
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
            if (!burst.bytes.empty() && !burstTime.empty()) {
                result.push_back(std::move(burst));
                burst = Burst{};
            }
            burstTime = time;
            if (const std::optional<long long> ofDay = timeOfDayMs(time)) {
                if (lastOfDay) {
                    // The shorter way round the clock: forward over midnight, or a step back.
                    long long step = ((*ofDay - *lastOfDay) % kDayMs + kDayMs) % kDayMs;
                    if (step > kDayMs / 2)
                        step -= kDayMs;
                    sinceFirst += step;
                }
                lastOfDay = ofDay;
            }
            burst.sinceFirstMs = sinceFirst;
        }
        burst.bytes.append(line);
    }
    if (!burst.bytes.empty())
        result.push_back(std::move(burst));
    return result;
}

// The burst's sentences at the moment `fixMs` (since 1970, UTC).
std::string burstAt(const std::string &bytes, long long fixMs)
{
    std::string result;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        end = end == std::string::npos ? bytes.size() : end + 1;
        result += atMoment(std::string_view(bytes).substr(pos, end - pos), fixMs);
        pos = end;
    }
    return result;
}

long long realtimeMs()
{
    timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

long long nanosecondsBetween(const timespec &from, const timespec &to)
{
    return (static_cast<long long>(to.tv_sec) - from.tv_sec) * 1'000'000'000 + (to.tv_nsec - from.tv_nsec);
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
    const std::vector<Burst> plan = bursts(recording);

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
    // With --now the first fix goes out on a whole second of the clock, as a receiver's does;
    // the wall clock of each planned moment is reckoned from this pair.
    const timespec monotonicStart = next;
    const long long wallStartMs = realtimeMs();
    if (options.now && !options.fast)
        addNanoseconds(next, (1000 - wallStartMs % 1000) % 1000 * 1'000'000);
    using Wait = tolvanic::StopSignals::Wait;
    do {
        // Each round starts at the present again, so that a loop goes on with the clock.
        const long long roundStartMs = options.fast
            ? realtimeMs()
            : wallStartMs + nanosecondsBetween(monotonicStart, next) / 1'000'000;
        for (const Burst &burst : plan) {
            // A fast replay waits for nothing: it looks for the stop before each burst.
            const timespec &until = options.fast ? timespec{} : next;
            if (stop.waitFor(-1, 0, &until) == Wait::Stopped)
                return 0;
            const std::string bytes = options.now ? burstAt(burst.bytes, roundStartMs + burst.sinceFirstMs) : burst.bytes;
            if (!pty.write(bytes, stop.readFd()))
                return stop.requested() ? 0 : 1;
            addNanoseconds(next, period);
        }
    } while (options.loop && !plan.empty() && !stop.requested());
    // Keep the device until told to stop: closing it would look to the reader like an unplugged
    // receiver.
    stop.waitFor(-1, 0);
    return 0;
}
