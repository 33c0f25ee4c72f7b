/*
 * Clients are known to callers by integer ids, looked up in one map, so an id already closed finds
 * nothing. listen() opens the listener, accept() adds a client with its read watch, and send() and
 * drain() move bytes without blocking. Watches are dropped before their descriptor is closed.
 */
#pragma once
// The sentence share's listening TCP socket and its clients over BSD sockets, watched by a
// Reactor.
#include "link/link_platform.h"
#include "link/posix/reactor.h"

#include <map>
#include <string>

namespace tolvanic::link::posix {

class PosixShareTransport final : public ShareTransport {
public:
    PosixShareTransport(Reactor &reactor, ShareEvents events) : m_reactor(reactor), m_events(std::move(events)) {}
    ~PosixShareTransport() override;
    PosixShareTransport(const PosixShareTransport &) = delete;
    PosixShareTransport &operator=(const PosixShareTransport &) = delete;

    std::string listen(const ShareAddress &address) override;
    void closeListener() override;
    std::optional<int> accept() override;
    std::optional<std::size_t> send(int client, std::string_view bytes) override;
    std::optional<std::size_t> drain(int client, std::size_t limit) override;
    void close(int client) override;
    void watchWritable(int client, bool watch) override;

private:
    struct Client {
        int fd;
        Reactor::WatchId readWatch = 0;
        Reactor::WatchId writeWatch = 0;
    };
    void watchListener();

    Reactor &m_reactor;
    ShareEvents m_events;
    int m_listener = -1;
    Reactor::WatchId m_listenerWatch = 0;
    // Nonzero while accept() is out of descriptors: the listener's watch is off until this timer
    // restores it.
    Timers::Id m_listenerPause = 0;
    std::map<int, Client> m_clients;
    // Counts up instead of reusing descriptor numbers, so a late event cannot reach a newer
    // client.
    int m_nextId = 1;
    std::string m_drained;
};

} // namespace tolvanic::link::posix
