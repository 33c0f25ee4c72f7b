#pragma once
// DatagramSocket over a BSD UDP socket, watched by a Reactor.
#include "link/datagram_socket.h"
#include "link/posix/reactor.h"
#include "link/posix/socket_address.h"

#include <vector>

namespace tolvanic::link::posix {

class PosixDatagramSocket final : public DatagramSocket {
public:
    explicit PosixDatagramSocket(Reactor &reactor) : m_reactor(reactor) {}
    ~PosixDatagramSocket() override;
    PosixDatagramSocket(const PosixDatagramSocket &) = delete;
    PosixDatagramSocket &operator=(const PosixDatagramSocket &) = delete;

    std::string bind(const std::string &address, std::uint16_t port) override;
    void close() override;
    bool isOpen() const override { return m_fd >= 0; }
    std::uint16_t localPort() const override;
    void onReadable(std::function<void()> readable) override;
    std::optional<Datagram> receive() override;
    void send(const DatagramPeer &to, std::string_view bytes) override;

private:
    std::string bindGroup(const SocketAddress &group);
    std::string joinGroup(const SocketAddress &group);
    void watchReadable();

    Reactor &m_reactor;
    int m_fd = -1;
    Reactor::WatchId m_watch = 0;
    std::function<void()> m_readable;
    // Bound to every address for a group that cannot be bound itself: what was not sent to the
    // group is passed over.
    std::optional<SocketAddress> m_filterGroup;
    std::vector<char> m_buffer;
};

} // namespace tolvanic::link::posix
