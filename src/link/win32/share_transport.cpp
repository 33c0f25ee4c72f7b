#include "link/win32/share_transport.h"

#include <algorithm>
#include <climits>

namespace tolvanic::win32 {

namespace {

// FD_WRITE is recorded once after the accept and then only after a send that would have
// blocked, so a client with nothing queued is never woken for it.
constexpr long kClientEvents = FD_READ | FD_WRITE | FD_CLOSE;

} // namespace

ShareTransportWinsock::ShareTransportWinsock(EventLoop &loop, link::ShareEvents events)
    : m_loop(loop), m_readiness(std::move(events))
{
    startWinsock();
}

ShareTransportWinsock::~ShareTransportWinsock()
{
    while (!m_connections.empty())
        close(m_connections.begin()->first);
    closeListener();
}

std::string ShareTransportWinsock::listenErrorText(int error)
{
    switch (error) {
    case WSAEADDRINUSE:
        return "Address already in use";
    case WSAEACCES:
        return "Permission denied";
    case WSAEADDRNOTAVAIL:
        return "Cannot assign requested address";
    default:
        return socketErrorText(error);
    }
}

std::string ShareTransportWinsock::listen(const ShareAddress &address)
{
    closeListener();
    const std::optional<SocketAddress> bound =
        numericAddress(address.host == "localhost" ? "127.0.0.1" : address.host, address.port);
    if (!bound || bound->family() != AF_INET)
        return listenErrorText(WSAEADDRNOTAVAIL);
    m_listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_listener == INVALID_SOCKET)
        return listenErrorText(::WSAGetLastError());
    // Without it another program could bind the same port with SO_REUSEADDR and take our
    // connections; with it, the port is ours alone while we listen.
    const BOOL exclusive = TRUE;
    ::setsockopt(m_listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&exclusive), sizeof exclusive);
    if (::bind(m_listener, bound->get(), bound->length) != 0 || ::listen(m_listener, SOMAXCONN) != 0) {
        const int error = ::WSAGetLastError();
        closeListener();
        return listenErrorText(error);
    }
    m_listenerEvent = ::WSACreateEvent();
    // Non-blocking from here on; the connections it accepts are too.
    ::WSAEventSelect(m_listener, m_listenerEvent, FD_ACCEPT);
    m_loop.watch(m_listenerEvent, [this] { listenerEvents(); });
    return {};
}

void ShareTransportWinsock::closeListener()
{
    if (m_listenerEvent != WSA_INVALID_EVENT) {
        m_loop.unwatch(m_listenerEvent);
        ::WSACloseEvent(m_listenerEvent);
        m_listenerEvent = WSA_INVALID_EVENT;
    }
    if (m_listener != INVALID_SOCKET)
        ::closesocket(m_listener);
    m_listener = INVALID_SOCKET;
}

std::uint16_t ShareTransportWinsock::localPort() const
{
    sockaddr_storage own{};
    int length = sizeof own;
    if (m_listener == INVALID_SOCKET || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&own), &length) != 0)
        return 0;
    return addressPort(reinterpret_cast<const sockaddr *>(&own));
}

void ShareTransportWinsock::listenerEvents()
{
    WSANETWORKEVENTS events{};
    ::WSAEnumNetworkEvents(m_listener, m_listenerEvent, &events);
    if (m_readiness.listenerReadable)
        m_readiness.listenerReadable();
}

std::optional<int> ShareTransportWinsock::accept()
{
    if (m_listener == INVALID_SOCKET)
        return std::nullopt;
    Connection c;
    c.socket = ::accept(m_listener, nullptr, nullptr);
    if (c.socket == INVALID_SOCKET)
        return std::nullopt;
    // An accepted socket takes the listener's event; it gets one of its own.
    c.event = ::WSACreateEvent();
    ::WSAEventSelect(c.socket, c.event, kClientEvents);
    // A receiver sends a burst of sentences at once: each goes out as it comes, not held back
    // until the client acknowledges the one before.
    const BOOL noDelay = TRUE;
    ::setsockopt(c.socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&noDelay), sizeof noDelay);
    const int id = m_nextId++;
    m_connections.emplace(id, c);
    m_loop.watch(c.event, [this, id] { clientEvents(id); });
    return id;
}

ShareTransportWinsock::Connection *ShareTransportWinsock::find(int client)
{
    const auto it = m_connections.find(client);
    return it == m_connections.end() ? nullptr : &it->second;
}

void ShareTransportWinsock::clientEvents(int client)
{
    Connection *c = find(client);
    if (!c)
        return;
    WSANETWORKEVENTS events{};
    if (::WSAEnumNetworkEvents(c->socket, c->event, &events) != 0)
        events.lNetworkEvents = FD_CLOSE; // a socket that cannot say is read until it fails
    if (events.lNetworkEvents & FD_CLOSE)
        c->closed = true;
    const bool writable = (events.lNetworkEvents & FD_WRITE) && c->writable;
    if ((events.lNetworkEvents & (FD_READ | FD_CLOSE)) || c->closed) {
        if (m_readiness.clientReadable)
            m_readiness.clientReadable(client);
        c = find(client);
        // FD_CLOSE comes once: what the client sent before it is read at the next turns, until
        // the read finds the end, with the other handles served in between.
        if (c && c->closed)
            ::WSASetEvent(c->event);
    }
    if (c && writable && m_readiness.clientWritable)
        m_readiness.clientWritable(client);
}

std::optional<std::size_t> ShareTransportWinsock::send(int client, std::string_view bytes)
{
    const Connection *c = find(client);
    if (!c)
        return std::nullopt;
    // Until all is taken or the socket would block: only a send that would block brings the
    // FD_WRITE that says there is room again.
    std::size_t taken = 0;
    while (taken < bytes.size()) {
        const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size() - taken, INT_MAX));
        const int n = ::send(c->socket, bytes.data() + taken, chunk, 0);
        if (n == SOCKET_ERROR) {
            if (::WSAGetLastError() == WSAEWOULDBLOCK)
                break;
            return std::nullopt;
        }
        taken += static_cast<std::size_t>(n);
    }
    return taken;
}

std::optional<std::size_t> ShareTransportWinsock::drain(int client, std::size_t limit)
{
    const Connection *c = find(client);
    if (!c)
        return std::nullopt;
    char buffer[4096];
    const int wanted = static_cast<int>(std::min(limit, sizeof buffer));
    const int n = ::recv(c->socket, buffer, wanted, 0);
    if (n > 0)
        return static_cast<std::size_t>(n);
    if (n == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK && !c->closed)
        return 0;
    return std::nullopt; // the end, a reset, or the end already reported with nothing left
}

void ShareTransportWinsock::close(int client)
{
    const auto it = m_connections.find(client);
    if (it == m_connections.end())
        return;
    m_loop.unwatch(it->second.event);
    ::WSACloseEvent(it->second.event);
    ::closesocket(it->second.socket);
    m_connections.erase(it);
}

void ShareTransportWinsock::watchWritable(int client, bool watch)
{
    if (Connection *c = find(client))
        c->writable = watch;
}

} // namespace tolvanic::win32
