#include "win32/receiver_share.h"

namespace tolvanic::win32 {

ReceiverShare::ReceiverShare(EventLoop &loop, std::function<void(const std::string &)> say, std::function<void()> countChanged,
                             ShareLimits limits)
    : m_transport(loop), m_share(m_transport, std::move(say), limits), m_countChanged(std::move(countChanged))
{
    m_transport.setReadiness({[this] { served([this] { m_share.listenerReadable(); }); },
                              [this](int client) { served([this, client] { m_share.clientReadable(client); }); },
                              [this](int client) { served([this, client] { m_share.clientWritable(client); }); }});
}

template <typename Event> void ReceiverShare::served(Event &&event)
{
    event();
    if (m_share.clientCount() == m_count)
        return;
    m_count = m_share.clientCount();
    if (m_countChanged)
        m_countChanged();
}

bool ReceiverShare::start(const ShareAddress &address)
{
    bool started = false;
    served([&] { started = m_share.start(address); });
    return started;
}

void ReceiverShare::stop()
{
    served([this] { m_share.stop(); });
}

void ReceiverShare::sentence(std::string_view line)
{
    served([this, line] { m_share.sentence(line); });
}

} // namespace tolvanic::win32
