// The line path as a 1 Hz receiver drives it (GGA, GSA, GSV, RMC, VTG, GLL; position update
// open; log step on), the same path when every sentence brings a new position, and the console
// front end's JSON replay of a large recording.
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANIC_BUILD_BENCH=ON
//   ninja -C build-bench bench_core && build-bench/bench/bench_core
#include "cli/console_session.h"
#include "cli/replay.h"
#include "core/gps_state.h"
#include "pipeline/handle_sentence.h"
#include "position/position_log.h"
#include "serial/line_assembly.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string sampleRecording()
{
    std::ifstream in(std::string(TOLVANIC_SOURCE_DIR) + "/data/sample-drive.nmea", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t countLines(const std::string &text)
{
    std::size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

void BM_LinePath(benchmark::State &st)
{
    const std::string sample = sampleRecording();
    const std::size_t lines = countLines(sample);
    const auto dir = std::filesystem::temp_directory_path() / "tolvanic-bench";
    std::filesystem::create_directories(dir);
    tolvanic::PositionLogFile log(dir.string());
    tolvanic::SystemClock clock;
    tolvanic::GpsState state(tolvanic::CoreOptions::make(" /XG"), clock, &log);
    tolvanic::LineAssembly assembly;
    assembly.setDecodeHandler([&](const std::string &s) { tolvanic::handleSentence(state, s); });
    for (auto _ : st) {
        // Forgetting the last locator each pass keeps the log step writing as on a real drive.
        state.LastGrid.clear();
        assembly.appendBytes(sample);
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * lines));
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LinePath)->Unit(benchmark::kMillisecond);

std::string withChecksum(const std::string &body)
{
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// GLL, RMC and GGA in turn, each a little further north-east than the one before: no sentence
// repeats the position of another, so nothing of one conversion serves the next.
std::string movingRecording(int sentences)
{
    std::string text;
    char lat[16], lon[16];
    for (int i = 0; i < sentences; ++i) {
        std::snprintf(lat, sizeof lat, "47%02d.%05d", 22 + i / 100000, i % 100000);
        std::snprintf(lon, sizeof lon, "008%02d.%05d", 32 + i / 100000, i % 100000);
        const std::string position = std::string(lat) + ",N," + lon + ",E";
        switch (i % 3) {
        case 0: text += withChecksum("GPGLL," + position + ",101500.00,A,A"); break;
        case 1: text += withChecksum("GPRMC,101500.00,A," + position + ",29.159,60.00,210626,,,A"); break;
        default: text += withChecksum("GPGGA,101500.00," + position + ",1,09,0.92,408.0,M,47.4,M,,"); break;
        }
    }
    return text;
}

void BM_LinePathNewPositionEverySentence(benchmark::State &st)
{
    constexpr int kSentences = 30000;
    const std::string recording = movingRecording(kSentences);
    const auto dir = std::filesystem::temp_directory_path() / "tolvanic-bench-moving";
    std::filesystem::create_directories(dir);
    tolvanic::PositionLogFile log(dir.string());
    tolvanic::SystemClock clock;
    tolvanic::GpsState state(tolvanic::CoreOptions::make(" /XG"), clock, &log);
    tolvanic::LineAssembly assembly;
    assembly.setDecodeHandler([&](const std::string &s) { tolvanic::handleSentence(state, s); });
    for (auto _ : st) {
        state.LastGrid.clear();
        assembly.appendBytes(recording);
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * kSentences));
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LinePathNewPositionEverySentence)->Unit(benchmark::kMillisecond);

void BM_ConsoleJsonReplay(benchmark::State &st)
{
    const std::string sample = sampleRecording();
    const auto path = std::filesystem::temp_directory_path() / "tolvanic-bench-large.nmea";
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 100; ++i)
            out << sample;
    }
    const std::size_t lines = 100 * countLines(sample);
    tolvanic::cli::CliOptions options;
    options.json = true;
    options.noLog = true;
    std::FILE *devNull = std::fopen("/dev/null", "w");
    for (auto _ : st) {
        tolvanic::cli::ConsoleSession session(options, devNull, stderr);
        tolvanic::cli::replayFile(path.string(), session, stderr);
    }
    std::fclose(devNull);
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * lines));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ConsoleJsonReplay)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
