/*
 * Joins a platform transport to the share's logic: socket events go to the share, which acts
 * through that same transport.
 */
#include "link/receiver_share.h"

namespace tolvanic::link {

// The callbacks refer to m_share before it is constructed, so none may run until the initialisers
// are done.
ReceiverShare::ReceiverShare(LinkPlatform &platform, std::function<void(const std::string &)> say,
                             std::function<void()> countChanged, ShareLimits limits)
    : m_transport(platform.newShareTransport({
          .listenerReadable = [this] { m_share.listenerReadable(); },
          .clientReadable = [this](int client) { m_share.clientReadable(client); },
          .clientWritable = [this](int client) { m_share.clientWritable(client); },
      })),
      m_share(*m_transport, std::move(say), limits)
{
    m_share.onCountChanged(std::move(countChanged));
}

ReceiverShare::~ReceiverShare()
{
    // Going: nobody is told of the clients it lets go.
    m_share.onCountChanged({});
    m_share.stop();
}

} // namespace tolvanic::link
