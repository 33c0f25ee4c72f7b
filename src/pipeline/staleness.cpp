/*
 * Judges from the time of the last line and the void flag whether the values on show are stale,
 * then words that verdict.
 */
#include "pipeline/staleness.h"

namespace tolvanic {

StaleKind Staleness::kind(bool fixVoid, std::int64_t nowMs) const
{
    if (!m_heard)
        return StaleKind::Fresh;
    // Reached at exactly kQuietMs: after a line at 10000, 12999 still looks at the fix and 13000
    // gives NoData.
    if (nowMs - m_lastLineMs >= kQuietMs)
        return StaleKind::NoData;
    return fixVoid ? StaleKind::NoFix : StaleKind::Fresh;
}

std::string staleText(StaleKind kind, std::string_view portName, std::int64_t quietSeconds)
{
    switch (kind) {
    case StaleKind::Fresh: break;
    case StaleKind::NoData:
        return "No data from " + std::string(portName) + " for " + std::to_string(quietSeconds) + " s";
    case StaleKind::NoFix: return "No fix: the locator is the last known";
    }
    // Only Fresh breaks out to here in normal use.
    return {};
}

std::string staleOverText(StaleKind kind, std::string_view portName)
{
    switch (kind) {
    case StaleKind::Fresh: break;
    case StaleKind::NoData: return "Data from " + std::string(portName) + " again";
    case StaleKind::NoFix: return "Fix again: the locator is current";
    }
    return {};
}

} // namespace tolvanic
