// Arbitrary bytes through the line assembly and the whole sentence path, with every
// combination of /AV and /XG (chosen by the first byte). The only exceptions allowed out of a
// line are the core's own; anything else, a crash, a hang or a leak is a finding.
#include "core/errors.h"
#include "core/gps_state.h"
#include "pipeline/handle_sentence.h"
#include "position/position_log.h"
#include "serial/line_assembly.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Keeps the last line only, so that the fuzzer exercises the log step without touching disk.
class MemoryLog final : public tolvanic::PositionLogSink {
public:
    void appendLine(std::string_view line) override
    {
        if (line.size() > 4096)
            throw tolvanic::FileError("line too long");
        m_last.assign(line);
    }

private:
    std::string m_last;
};

const char *optionsFor(std::uint8_t selector)
{
    static const char *const kOptions[] = {"", " /AV", " /XG", " /AV /XG"};
    return kOptions[selector & 3];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    tolvanic::FixedClock clock;
    clock.utc = 1705276800000LL + data[0] * 1000LL;
    MemoryLog log;
    tolvanic::GpsState state(tolvanic::CoreOptions::make(optionsFor(data[0]), (data[0] & 4) ? ',' : '.'), clock, &log);
    tolvanic::LineAssembly lines;
    std::size_t rawBytes = 0;
    lines.setRawSentenceHandler([&](const std::string &s) { rawBytes += s.size(); });
    lines.setDecodeHandler([&](const std::string &s) { tolvanic::handleSentence(state, s); });

    const std::string_view bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
    tolvanic::LineDelivery delivery;
    delivery.afterLine = [](std::exception_ptr e) {
        if (!e)
            return;
        try {
            std::rethrow_exception(e);
        } catch (const tolvanic::TolvanicError &) {
            // Reported to the user and the next line is handled afresh: the expected path.
        } catch (...) {
            std::abort();
        }
    };
    lines.appendBytes(bytes, delivery);
    if (lines.LineBuffer().size() >= tolvanic::LineAssembly::kMaxLineBytes + 1)
        std::abort();
    return 0;
}
