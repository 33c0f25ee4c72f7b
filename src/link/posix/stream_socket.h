#pragma once
// StreamSocket over a BSD TCP socket, watched by a Reactor; host names are looked up on a
// thread of their own.
#include "link/posix/reactor.h"
#include "link/posix/socket_address.h"
#include "link/stream_socket.h"

#include <memory>
#include <vector>

namespace tolvanic::link::posix {

class PosixStreamSocket final : public StreamSocket {
public:
    explicit PosixStreamSocket(Reactor &reactor) : m_reactor(reactor) {}
    ~PosixStreamSocket() override;
    PosixStreamSocket(const PosixStreamSocket &) = delete;
    PosixStreamSocket &operator=(const PosixStreamSocket &) = delete;

    void connect(const std::string &host, std::uint16_t port) override;
    void close() override;
    bool isOpen() const override { return m_phase != Phase::Closed; }
    bool isConnected() const override { return m_phase == Phase::Connected; }
    std::size_t read(char *buffer, std::size_t size) override;
    std::optional<std::size_t> write(std::string_view bytes) override;
    void watchWritable(bool watch) override;
    void shutdownWrite() override;

    // What a lookup thread and the loop share; defined in the source.
    struct Lookup;

private:
    enum class Phase { Closed, LookingUp, Connecting, Connected };

    void looked(std::vector<SocketAddress> addresses, const std::string &failure);
    void tryNext();
    void connectDone();
    void fail(const std::string &reason);
    void closeSocket();

    Reactor &m_reactor;
    Phase m_phase = Phase::Closed;
    int m_fd = -1;
    Reactor::WatchId m_readWatch = 0;
    Reactor::WatchId m_writeWatch = 0;
    bool m_wantWritable = false;
    std::shared_ptr<Lookup> m_lookup;
    std::vector<SocketAddress> m_addresses;
    std::string m_lastFailure;
    // Counts connect() and close() calls: an event posted for an earlier connection is dropped.
    unsigned m_generation = 0;
    // What posted work finds of this socket: nothing once it is gone.
    std::shared_ptr<PosixStreamSocket *> m_self = std::make_shared<PosixStreamSocket *>(this);
};

} // namespace tolvanic::link::posix
