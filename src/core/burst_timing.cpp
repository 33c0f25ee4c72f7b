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
    if (!m_burstStart || m_baud >= kSentenceTimeFromBaud || steadyNowMs - *m_burstStart > kMaxBurstAgeMs)
        return std::nullopt;
    return m_burstStart;
}

} // namespace tolvanic
