#include "serial/reopen_on_loss.h"

#include "core/errors.h"
#include "serial/serial_component.h"

namespace tolvanic {

ReopenOnLoss::ReopenOnLoss(SerialComponent &port, std::function<void()> reopen, QObject *parent)
    : QObject(parent), m_port(port), m_reopen(std::move(reopen))
{
    m_timer.setInterval(kRetryIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ReopenOnLoss::retry);
    connect(&port, &SerialComponent::deviceLost, this, &ReopenOnLoss::onLost);
    connect(&port, &SerialComponent::deviceReady, this, &ReopenOnLoss::onReady);
}

void ReopenOnLoss::onLost(const QString &message)
{
    // gpsd refusing each retry comes back here: only the first loss is news.
    if (!m_away) {
        m_away = true;
        emit lost(message);
    }
    m_ownRequests = m_port.openRequests();
    if (!m_timer.isActive())
        m_timer.start();
}

void ReopenOnLoss::onReady()
{
    if (!m_away)
        return;
    m_away = false;
    m_timer.stop();
    emit back(m_port.sourceName());
}

void ReopenOnLoss::retry()
{
    if (m_port.openRequests() != m_ownRequests) {
        // Another port was chosen, or this one closed on purpose: not ours to reopen any more.
        m_away = false;
        m_timer.stop();
        return;
    }
    if (m_port.isOpen())
        return; // gpsd still connecting
    m_port.setExplainRefusals(false);
    try {
        m_reopen();
    } catch (const SerialError &) {
        // Still away; the loss was reported once already.
    }
    m_port.setExplainRefusals(true);
    m_ownRequests = m_port.openRequests();
}

} // namespace tolvanic
