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
    // Chosen since the device was read (gpsd lost before it ever answered): that device is not
    // the one to wait for.
    if (m_source.openRequests() != m_deviceRequests)
        m_device.reset();
    m_ownRequests = m_source.openRequests();
    m_retrying = true;
}

void ReopenOnLoss::sourceReady()
{
    // Read while it is open: once lost, a USB device's node and its names are gone.
    m_device = m_source.identify ? m_source.identify() : std::nullopt;
    m_deviceRequests = m_source.openRequests();
    otherDevice({});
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
        otherDevice({});
        return;
    }
    if (m_source.isOpen())
        return; // gpsd still connecting
    if (m_device && m_source.identify) {
        // Looked at, never opened to look: opening a tty raises RTS and DTR.
        const std::optional<DeviceIdentity> found = m_source.identify();
        otherDevice(found && !sameDevice(*m_device, *found) ? deviceName(*found) : std::string());
        if (!found || !m_otherShown.empty())
            return; // nothing there yet, or not the device that was lost
    }
    m_source.explainRefusals(false);
    try {
        m_source.reopen();
    } catch (const SerialError &) {
        // Still away; the loss was reported once already.
    }
    m_source.explainRefusals(true);
    m_ownRequests = m_source.openRequests();
    m_deviceRequests = m_ownRequests; // our own attempts choose nothing
}

void ReopenOnLoss::otherDevice(const std::string &name)
{
    if (name == m_otherShown)
        return;
    m_otherShown = name;
    if (onOtherDevice)
        onOtherDevice(name);
}

} // namespace tolvanic
