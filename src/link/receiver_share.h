#pragma once
// The receiver shared over TCP, for the window and the console alike: the share's decisions
// (SentenceShare) on the platform's listening socket and connections.
//
//   ReceiverShare share(platform, say, [] { /* show share.stateLine() */ });
//   share.start(address);
//   ... for every received line: share.sentence(line);
#include "link/link_platform.h"
#include "station/sentence_share.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tolvanic::link {

class ReceiverShare {
public:
    // `say`: the share's messages (listening, a client dropped, why it cannot listen);
    // `countChanged`: a program connected or went.
    ReceiverShare(LinkPlatform &platform, std::function<void(const std::string &)> say,
                  std::function<void()> countChanged = {}, ShareLimits limits = {});
    ~ReceiverShare();
    ReceiverShare(const ReceiverShare &) = delete;
    ReceiverShare &operator=(const ReceiverShare &) = delete;

    // See SentenceShare::start; false, with the reason said, when it cannot listen.
    bool start(const ShareAddress &address) { return m_share.start(address); }
    void stop() { m_share.stop(); }
    bool listening() const { return m_share.listening(); }
    void sentence(std::string_view line) { m_share.sentence(line); }

    std::size_t clientCount() const { return m_share.clientCount(); }
    std::string stateText() const { return m_share.stateText(); }
    std::string stateLine() const { return m_share.stateLine(); }

private:
    std::unique_ptr<ShareTransport> m_transport;
    SentenceShare m_share;
};

} // namespace tolvanic::link
