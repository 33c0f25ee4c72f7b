/*
 * Connects a COM port to the event loop: while the port is open its read event is watched, and
 * service() leads to the callbacks that pass reads and bytes on. A loss goes to onLost first, then
 * to the retries, which a repeating timer drives until they are done.
 */
#include "win32/watched_port.h"

#include "serial/device_identity.h"

namespace tolvanic::win32 {

WatchedPort::WatchedPort(ComPortControl &port, EventLoop &loop)
    : m_port(port), m_loop(loop),
      m_retries({[this] { return m_port.isOpen(); }, [this] { return m_port.openRequests(); }, [](bool) {},
                 [this] { return m_port.deviceFile(); },
                 [this] {
                     if (m_reopen)
                         m_reopen();
                 },
                 [this] { return readDeviceIdentity(m_port.deviceFile()); }})
{
    m_port.onRead = [this](const PortRead &read) {
        if (onRead)
            onRead(read);
    };
    m_port.onBytes = [this](std::string_view bytes) {
        if (!onBytes)
            return;
        // Taken before the callback runs: if the generation moves from 3 to 4 meanwhile, the check
        // turns false.
        const std::uint64_t generation = m_port.generation();
        onBytes(bytes, [this, generation] { return m_port.generation() == generation; });
    };
    m_port.onLost = [this](const std::string &message) {
        if (onLost)
            onLost();
        m_retries.sourceLost(message);
        startRetrying();
    };
    m_port.onReady = [this] { m_retries.sourceReady(); };
}

WatchedPort::~WatchedPort()
{
    if (m_watched)
        m_loop.unwatch(m_watched);
    if (m_retryTimer)
        m_loop.cancel(m_retryTimer);
    // The port is only referenced here, and its callbacks capture this object.
    m_port.onRead = nullptr;
    m_port.onBytes = nullptr;
    m_port.onLost = nullptr;
    m_port.onReady = nullptr;
}

void WatchedPort::setOpen(bool open)
{
    try {
        m_port.setOpen(open);
    } catch (...) {
        // A failed call may still have changed the port, so the watch is matched before the error
        // passes on.
        followReadEvent();
        throw;
    }
    followReadEvent();
}

void WatchedPort::followReadEvent()
{
    void *now = m_port.isOpen() ? m_port.readEvent() : nullptr;
    if (now == m_watched)
        return;
    if (m_watched)
        m_loop.unwatch(m_watched);
    m_watched = now;
    if (m_watched)
        m_loop.watch(m_watched, [this] {
            m_port.service();
            // A loss closes the port in the middle of service().
            followReadEvent();
        });
}

void WatchedPort::startRetrying()
{
    followReadEvent();
    // One timer at most: 0 means none, and clearing it below lets a later loss start another.
    if (m_retryTimer || !m_retries.retrying())
        return;
    m_retryTimer = m_loop.every(ReopenOnLoss::kRetryIntervalMs, [this] {
        m_retries.tick();
        if (!m_retries.retrying()) {
            m_loop.cancel(m_retryTimer);
            m_retryTimer = 0;
        }
    });
}

} // namespace tolvanic::win32
