#pragma once
// Turns the received byte stream into sentence lines. The serial component delivers bytes
// (appendByte) and, for every line feed, the data-trigger notification (lineEvent). Std only:
// the window, the console front end, the tests and the fuzzer all drive the same code.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace tolvanic {

class LineAssembly {
public:
    using SentenceHandler = std::function<void(const std::string &sentence)>;

    // A wrong baud rate gives a stream without line feeds: after this many bytes without one the
    // buffer starts anew, so memory stays flat whatever arrives.
    static constexpr std::size_t kMaxLineBytes = 4096;
    // A recording or receiver whose lines end in CR alone never gives a line: once this many
    // bytes have come with carriage returns among them and no line feed, that is said once.
    static constexpr std::size_t kCrOnlyAfterBytes = 4096;
    // A sentence is at most 82 bytes, so 4 KiB of CR-ended sentences hold about fifty CRs; a few
    // stray 0x0D bytes in the noise of a wrong baud rate are not line ends.
    static constexpr std::size_t kCrOnlyMinCarriageReturns = 8;

    LineAssembly();

    // Runs first in each line event (raw view and capture), then the decoder. Either may throw;
    // LineBuffer is emptied all the same and the exception goes on to the caller.
    void setRawSentenceHandler(SentenceHandler h) { m_onRaw = std::move(h); }
    void setDecodeHandler(SentenceHandler h) { m_onDecode = std::move(h); }
    // Runs once, when the stream first shows lines that end in CR only (see CrOnlyLineEnds),
    // from inside appendByte; must not throw.
    void setCrOnlyHandler(std::function<void()> h) { m_onCrOnly = std::move(h); }

    // ApdComPort1TriggerAvail: one received byte.
    void appendByte(char byte);
    // The same as appendByte for each byte, a run at a time.
    void appendBytes(std::string_view bytes);

    // ApdComPort1TriggerData: a data trigger matched.
    void lineEvent(std::uint16_t triggerHandle);

    // Timer2Timer: whether a line arrived since the last tick; clears the flag.
    bool activityTick();
    void clearDataSeen() { m_dataSeen = false; }

    std::uint16_t DataTriggerHandle = 0;
    const std::string &LineBuffer() const { return m_lineBuffer; }
    const std::string &CurrentSentence() const { return m_currentSentence; }
    bool DataSeen() const { return m_dataSeen; }
    // Set for good once kCrOnlyAfterBytes bytes in a row came with at least
    // kCrOnlyMinCarriageReturns carriage returns and no line feed. Line feeds stay the only
    // line end all the same.
    bool CrOnlyLineEnds() const { return m_crOnly; }

private:
    void appendRun(std::string_view bytesWithoutLineFeed, bool lineFeedFollows);

    std::string m_lineBuffer;
    std::string m_currentSentence;
    bool m_dataSeen = false;
    std::size_t m_bytesSinceLineFeed = 0;
    std::size_t m_carriageReturnsSinceLineFeed = 0;
    bool m_crOnly = false;
    SentenceHandler m_onRaw;
    SentenceHandler m_onDecode;
    std::function<void()> m_onCrOnly;

    void watchLineEnds(char byte);
    void watchRun(std::string_view bytesWithoutLineFeed);
    void judgeLineEnds();
};

// Feeds bytes as a serial component would: every byte up to and including a line feed, then
// the line-feed trigger with DataTriggerHandle. Used by replays, the benchmarks and the fuzzer.
// Returns the number of line events. `afterLine` runs after each line event, also after one
// that threw (it receives the exception, or null).
std::size_t feedAsReceived(LineAssembly &assembly, std::string_view bytes,
                           const std::function<void(std::exception_ptr)> &afterLine = {});

} // namespace tolvanic
