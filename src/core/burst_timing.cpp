#include "core/burst_timing.h"

namespace tolvanic {

void BurstTiming::bytesRead(const PortRead &read)
{
    // Without an earlier read of this opening nobody knows whether the line was quiet before.
    if (read.firstOfOpening) {
        m_lastRead.reset();
        m_burstStart.reset();
    }
    if (m_lastRead && read.steadyMs - *m_lastRead >= kQuietGapMs)
        m_burstStart = read.steadyMs;
    m_lastRead = read.steadyMs;
    m_baud = read.baud;
}

std::optional<std::int64_t> BurstTiming::burstStart(std::int64_t steadyNowMs) const
{
    if (!m_burstStart || m_baud >= kSentenceTimeFromBaud)
        return std::nullopt;
    // A start after now came from some other clock than the one asked.
    const std::int64_t age = steadyNowMs - *m_burstStart;
    if (age < 0 || age > kMaxBurstAgeMs)
        return std::nullopt;
    return m_burstStart;
}

} // namespace tolvanic
