/*
 * Wires a socket transport to the sharing logic: socket events reach the share through callbacks,
 * and the share is built on that transport.
 */
#include "win32/receiver_share.h"

namespace tolvanic::win32 {

// The callbacks hold this, so the object must stay put; m_transport is declared first and so
// outlives m_share.
ReceiverShare::ReceiverShare(EventLoop &loop, std::function<void(const std::string &)> say, std::function<void()> countChanged,
                             ShareLimits limits)
    : m_transport(loop, {[this] { m_share.listenerReadable(); }, [this](int client) { m_share.clientReadable(client); },
                         [this](int client) { m_share.clientWritable(client); }}),
      m_share(m_transport, std::move(say), limits)
{
    m_share.onCountChanged(std::move(countChanged));
}

ReceiverShare::~ReceiverShare()
{
    // Going: nobody is told of the clients it lets go.
    m_share.onCountChanged({});
    m_share.stop();
}

} // namespace tolvanic::win32
