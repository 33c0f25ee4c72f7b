#pragma once
// The links' platform on POSIX: BSD sockets, termios serial ports with the port's lock file, and
// name lookups on a thread of their own, all served by a Reactor.
#include "link/link_platform.h"
#include "link/posix/reactor.h"

namespace tolvanic::link::posix {

class PosixLinks final : public LinkPlatform {
public:
    explicit PosixLinks(Reactor &reactor) : m_reactor(reactor) {}

    Timers &timers() override { return m_reactor; }
    std::unique_ptr<DatagramSocket> newDatagramSocket() override;
    std::unique_ptr<StreamSocket> newStreamSocket() override;
    std::unique_ptr<SerialHandle> newSerialHandle() override;
    std::unique_ptr<ShareTransport> newShareTransport(ShareEvents events) override;

private:
    Reactor &m_reactor;
};

} // namespace tolvanic::link::posix
