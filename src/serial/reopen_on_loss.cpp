#include "serial/reopen_on_loss.h"

#include "core/errors.h"

namespace tolvanic {

void ReopenOnLoss::sourceLost(const std::string &message)
{
    // gpsd refusing each retry comes back here: only the first loss is news.
    if (!m_away) {
        m_away = true;
        if (onLost)
            onLost(message);
    }
    m_ownRequests = m_source.openRequests();
    m_retrying = true;
}

void ReopenOnLoss::sourceReady()
{
    if (!m_away)
        return;
    m_away = false;
    m_retrying = false;
    if (onBack)
        onBack(m_source.name());
}

void ReopenOnLoss::tick()
{
    if (!m_retrying)
        return;
    if (m_source.openRequests() != m_ownRequests) {
        // Another port was chosen, or this one closed on purpose: not ours to reopen any more.
        m_away = false;
        m_retrying = false;
        return;
    }
    if (m_source.isOpen())
        return; // gpsd still connecting
    m_source.explainRefusals(false);
    try {
        m_source.reopen();
    } catch (const SerialError &) {
        // Still away; the loss was reported once already.
    }
    m_source.explainRefusals(true);
    m_ownRequests = m_source.openRequests();
}

} // namespace tolvanic
