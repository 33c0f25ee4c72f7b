#pragma once
// The receiver shared over TCP on Windows, for the window and the console alike: the share's
// decisions (SentenceShare) on Winsock's sockets, served by the thread's EventLoop.
//
//   win32::ReceiverShare share(loop, say, [] { /* show share.stateLine() */ });
//   share.start(address);
//   ... for every received line: share.sentence(line);
#include "station/sentence_share.h"
#include "link/win32/event_loop.h"
#include "link/win32/share_transport.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tolvanic::win32 {

class ReceiverShare {
public:
    // `say`: the share's messages; `countChanged`: a program connected or went.
    ReceiverShare(EventLoop &loop, std::function<void(const std::string &)> say, std::function<void()> countChanged = {},
                  ShareLimits limits = {});
    ReceiverShare(const ReceiverShare &) = delete;
    ReceiverShare &operator=(const ReceiverShare &) = delete;
    ~ReceiverShare();

    // See SentenceShare::start; false, with the reason said, when it cannot listen.
    bool start(const ShareAddress &address) { return m_share.start(address); }
    void stop() { m_share.stop(); }
    bool listening() const { return m_share.listening(); }
    void sentence(std::string_view line) { m_share.sentence(line); }

    std::size_t clientCount() const { return m_share.clientCount(); }
    std::string stateText() const { return m_share.stateText(); }
    std::string stateLine() const { return m_share.stateLine(); }
    std::uint16_t localPort() const { return m_transport.localPort(); }

private:
    ShareTransportWinsock m_transport;
    SentenceShare m_share;
};

} // namespace tolvanic::win32
