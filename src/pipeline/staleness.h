#pragma once
// Whether the time, date and locator on show are still the receiver's word: nothing heard for a
// while (unplugged, gpsd gone, a loose cable) or, with Any GNSS, a fix the receiver calls void.
// The texts stay as they are; the front ends only mark them. Std only.
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvanic {

enum class StaleKind { Fresh, NoData, NoFix };

class Staleness {
public:
    // A receiver that says nothing for this long is taken as gone.
    static constexpr std::int64_t kQuietMs = 3000;

    // Another port, or none: nothing shown comes from it yet, so nothing is stale until it has
    // sent its first line.
    void portChanged() { m_heard = false; }
    // A line came at nowMs, whatever it decoded to.
    void lineArrived(std::int64_t nowMs)
    {
        m_heard = true;
        m_lastLineMs = nowMs;
    }
    // `fixVoid`: the last fix taken was void and Any GNSS is on. Silence outranks it: a void fix
    // that is no longer sent says nothing about now.
    StaleKind kind(bool fixVoid, std::int64_t nowMs) const;
    // Whole seconds since the last line.
    std::int64_t quietSeconds(std::int64_t nowMs) const { return (nowMs - m_lastLineMs) / 1000; }

private:
    bool m_heard = false;
    std::int64_t m_lastLineMs = 0;
};

// "No data from COM9 for 12 s" or "No fix: the locator is the last known"; empty when fresh.
// `portName` as the port list (or the command line) names it, UTF-8.
std::string staleText(StaleKind kind, std::string_view portName, std::int64_t quietSeconds);
// What the console says when a stale spell of `kind` is over.
std::string staleOverText(StaleKind kind, std::string_view portName);

} // namespace tolvanic
