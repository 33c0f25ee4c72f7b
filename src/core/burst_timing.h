#pragma once
// When the burst of the sentence being handled began to arrive. A receiver sends its burst right
// after the second that the burst reports; at 4800 baud the whole burst takes about a second, so
// its GLL comes up to a second after that second. The clock check measures against the burst's
// first byte instead. The serial read path stamps every read with the monotonic clock; what
// counts as the start of a burst, and when a stamp is not to be trusted, is decided here.
#include <cstdint>
#include <optional>

namespace tolvanic {

// One read of received bytes.
struct PortRead {
    std::int64_t steadyMs = 0;    // monotonicMilliseconds() when the bytes were read
    std::int32_t baud = 0;        // of the port at the read
    bool firstOfOpening = false;  // the port was just opened: the read may begin inside a burst
};

class BurstTiming {
public:
    // Receivers pause between bursts: a read after this much silence holds a burst's first byte.
    static constexpr std::int64_t kQuietGapMs = 100;
    // A burst that began longer ago than this is not the one of the sentence at hand: the
    // receiver sends without pauses, or the pause was a hiccup.
    static constexpr std::int64_t kMaxBurstAgeMs = 1500;
    // From this rate on a whole burst takes half a second or less, and the sentence's own time
    // is what the check has always used.
    static constexpr std::int32_t kSentenceTimeFromBaud = 9600;

    void bytesRead(const PortRead &read);
    // The monotonic time of the current burst's first byte; nothing when the sentence's own time
    // is to be used: no read yet (a replayed file), no pause seen since the port was opened,
    // a fast port, or a burst start too old to be the current one (or, from another clock, ahead of
    // now).
    std::optional<std::int64_t> burstStart(std::int64_t steadyNowMs) const;

private:
    std::optional<std::int64_t> m_lastRead;
    std::optional<std::int64_t> m_burstStart;
    std::int32_t m_baud = 0;
};

} // namespace tolvanic
