#pragma once
// Turns the received byte stream into sentence lines: a byte source's runs of bytes go in as
// they come (appendBytes), every line feed ends a line that goes to the handlers. Std only: the
// window, the console front end, the replay, the tests and the fuzzer all drive the same code.
#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace tolvanic {

// What a caller of appendBytes wants done around the lines of one delivery.
struct LineDelivery {
    // Runs after each line with the exception that escaped its handlers, or null. Without it the
    // exception goes on to the caller and the rest of the delivery is dropped. Give it whenever
    // the handlers may throw and the caller is an event loop.
    std::function<void(std::exception_ptr)> afterLine;
    // Runs after each run of bytes has gone into the buffer, with the run: up to and including a
    // line feed (before that line goes out), or the rest after the last line feed.
    std::function<void(std::string_view run)> afterRun;
    // Asked after each run and each line: false drops the rest of the delivery (a handler closed
    // or reopened the source, and the bytes belong to an opening that is over).
    std::function<bool()> goOn;
};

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

    // Runs first for each line (raw view and capture), then the decoder. Either may throw;
    // LineBuffer is emptied all the same and the exception goes to the delivery's afterLine.
    void setRawSentenceHandler(SentenceHandler h) { m_onRaw = std::move(h); }
    void setDecodeHandler(SentenceHandler h) { m_onDecode = std::move(h); }
    // Runs once, when the stream first shows lines that end in CR only (see CrOnlyLineEnds),
    // from inside appendBytes; must not throw.
    void setCrOnlyHandler(std::function<void()> h) { m_onCrOnly = std::move(h); }

    // Received bytes, in runs of any size: the lines they end go out in order, the same whatever
    // the runs' sizes. Returns the number of lines ended.
    std::size_t appendBytes(std::string_view bytes, const LineDelivery &delivery = {});

    // Drops the start of a line that has not ended: the half line a lost device left behind must
    // not be glued to the first line after it is back. No line, no activity; the last sentence
    // stays.
    void discardPartialLine() { m_lineBuffer.clear(); }

    // The activity tick: whether a line arrived since the last tick; clears the flag.
    bool activityTick();
    void clearDataSeen() { m_dataSeen = false; }

    const std::string &LineBuffer() const { return m_lineBuffer; }
    const std::string &CurrentSentence() const { return m_currentSentence; }
    bool DataSeen() const { return m_dataSeen; }
    // Set for good once kCrOnlyAfterBytes bytes in a row came with at least
    // kCrOnlyMinCarriageReturns carriage returns and no line feed. Line feeds stay the only
    // line end all the same.
    bool CrOnlyLineEnds() const { return m_crOnly; }

private:
    void appendRun(std::string_view bytesWithoutLineFeed, bool lineFeedFollows);
    void lineEnded();

    std::string m_lineBuffer;
    std::string m_currentSentence;
    bool m_dataSeen = false;
    std::size_t m_bytesSinceLineFeed = 0;
    std::size_t m_carriageReturnsSinceLineFeed = 0;
    bool m_crOnly = false;
    SentenceHandler m_onRaw;
    SentenceHandler m_onDecode;
    std::function<void()> m_onCrOnly;

    void lineFeedSeen();
    void watchRun(std::string_view bytesWithoutLineFeed);
    void judgeLineEnds();
};

} // namespace tolvanic
