#include "link/win32/winsock_stream_socket.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <system_error>
#include <thread>

namespace tolvanic::link::win32 {

using tolvanic::win32::socketErrorText;

namespace {

constexpr long kEvents = FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE;

// getaddrinfo, which may wait as long as the name server does: on a thread of its own.
std::vector<WinsockStreamSocket::Address> lookUp(const std::string &host, std::uint16_t port, int &error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    error = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    std::vector<WinsockStreamSocket::Address> addresses;
    if (error != 0)
        return addresses;
    for (const addrinfo *a = found; a; a = a->ai_next) {
        if (a->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        WinsockStreamSocket::Address address;
        address.family = a->ai_family;
        std::memcpy(&address.address.storage, a->ai_addr, a->ai_addrlen);
        address.address.length = static_cast<int>(a->ai_addrlen);
        addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    if (addresses.empty())
        error = WSAHOST_NOT_FOUND;
    return addresses;
}

} // namespace

WinsockStreamSocket::WinsockStreamSocket(tolvanic::win32::EventLoop &loop) : m_loop(loop)
{
    tolvanic::win32::startWinsock();
}

WinsockStreamSocket::~WinsockStreamSocket()
{
    close();
}

void WinsockStreamSocket::connect(const std::string &host, std::uint16_t port)
{
    close();
    ++m_connection;
    m_stage = Stage::LookingUp;
    m_lookup = std::make_shared<int>(0);
    const std::weak_ptr<int> wanted = m_lookup;
    try {
        std::thread([box = m_loop.postBox(), wanted, host, port, this] {
            int error = 0;
            std::vector<Address> addresses = lookUp(host, port, error);
            // `this` is touched only on the loop's thread, and only while the lookup is still
            // wanted: close() and the destructor, on that thread too, let go of it.
            box->post([wanted, addresses = std::move(addresses), error, this] {
                if (!wanted.expired())
                    lookedUp(addresses, error);
            });
        }).detach();
    } catch (const std::system_error &) {
        // No thread for the lookup: a failure like any other, told from the loop.
        m_loop.post([wanted, this] {
            if (!wanted.expired())
                lookedUp({}, WSAENOBUFS);
        });
    }
}

void WinsockStreamSocket::lookedUp(const std::vector<Address> &addresses, int error)
{
    m_lookup.reset();
    m_addresses = addresses;
    m_next = 0;
    m_lastError = error ? error : WSAHOST_NOT_FOUND;
    if (!connectNext())
        fail(socketErrorText(m_lastError));
}

bool WinsockStreamSocket::connectNext()
{
    while (m_next < m_addresses.size()) {
        const Address &a = m_addresses[m_next++];
        closeSocket();
        m_socket = ::socket(a.family, SOCK_STREAM, IPPROTO_TCP);
        if (m_socket == INVALID_SOCKET) {
            m_lastError = ::WSAGetLastError();
            continue;
        }
        m_event = ::WSACreateEvent();
        // Non-blocking from here on: the connection's progress comes as the event.
        ::WSAEventSelect(m_socket, m_event, kEvents);
        if (::connect(m_socket, a.address.get(), a.address.length) != 0 && ::WSAGetLastError() != WSAEWOULDBLOCK) {
            m_lastError = ::WSAGetLastError();
            continue;
        }
        m_stage = Stage::Connecting;
        m_loop.watch(m_event, [this] { ready(); });
        return true;
    }
    closeSocket();
    return false;
}

void WinsockStreamSocket::closeSocket()
{
    if (m_event != WSA_INVALID_EVENT) {
        m_loop.unwatch(m_event);
        ::WSACloseEvent(m_event);
        m_event = WSA_INVALID_EVENT;
    }
    if (m_socket != INVALID_SOCKET)
        ::closesocket(m_socket);
    m_socket = INVALID_SOCKET;
    m_budget = 0;
    m_moreToRead = false;
    m_peerClosed = false;
    m_ended = false;
    m_endError = 0;
    m_blocked = false;
    m_writablePending = false;
}

void WinsockStreamSocket::close()
{
    ++m_connection;
    m_lookup.reset();
    closeSocket();
    m_addresses.clear();
    m_stage = Stage::Closed;
    m_watchWritable = false;
}

void WinsockStreamSocket::fail(const std::string &reason)
{
    close();
    // A copy: the handler may destroy this socket.
    const std::function<void(const std::string &)> closed = m_events.closed;
    if (closed)
        closed(reason);
}

bool WinsockStreamSocket::tell(const std::function<void()> &handler)
{
    const std::uint64_t connection = m_connection;
    if (handler) {
        const std::function<void()> copy = handler; // the handler may replace the events
        copy();
    }
    return m_connection == connection;
}

void WinsockStreamSocket::ready()
{
    WSANETWORKEVENTS events{};
    if (::WSAEnumNetworkEvents(m_socket, m_event, &events) != 0)
        events.lNetworkEvents = 0;
    if (events.lNetworkEvents & FD_CONNECT) {
        if (events.iErrorCode[FD_CONNECT_BIT] != 0) {
            m_lastError = events.iErrorCode[FD_CONNECT_BIT];
            if (!connectNext())
                fail(socketErrorText(m_lastError));
            return;
        }
        m_stage = Stage::Connected;
        m_addresses.clear();
        if (!tell(m_events.connected))
            return;
    }
    if (m_stage != Stage::Connected)
        return;
    if (events.lNetworkEvents & FD_CLOSE) {
        m_peerClosed = true;
        m_endError = events.iErrorCode[FD_CLOSE_BIT];
    }
    if ((events.lNetworkEvents & FD_READ) || m_peerClosed || m_moreToRead) {
        m_budget = kBytesPerTurn;
        m_moreToRead = false;
        if (m_events.readable) {
            if (!tell(m_events.readable))
                return;
        } else {
            char dropped[4096];
            while (read(dropped, sizeof dropped) > 0) {
            }
        }
        // Bytes beyond what the handler read wait for the next turn. Windows would post FD_READ
        // again after a read that left some, but a handler that stopped short of the turn's
        // bytes is not left to that.
        if (m_budget < kBytesPerTurn)
            m_moreToRead = true;
    }
    if (m_ended) {
        fail(m_endError ? socketErrorText(m_endError) : "the peer closed the connection");
        return;
    }
    if (events.lNetworkEvents & FD_WRITE) {
        m_blocked = false;
        m_writablePending = m_watchWritable;
    }
    if (m_writablePending) {
        m_writablePending = false;
        if (!tell(m_events.writable))
            return;
    }
    // What waits beyond this turn's bytes, or the end not read yet: served at the next turn.
    if (m_moreToRead || m_peerClosed)
        ::WSASetEvent(m_event);
}

std::size_t WinsockStreamSocket::read(char *buffer, std::size_t size)
{
    if (m_stage != Stage::Connected || m_ended || size == 0)
        return 0;
    if (m_budget == 0) {
        m_moreToRead = true;
        return 0;
    }
    const int wanted = static_cast<int>(std::min({size, m_budget, static_cast<std::size_t>(INT_MAX)}));
    const int n = ::recv(m_socket, buffer, wanted, 0);
    if (n > 0) {
        m_budget -= static_cast<std::size_t>(n);
        return static_cast<std::size_t>(n);
    }
    if (n == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK)
        return 0;
    // The end, or a reset: told from the loop once the handler is done.
    m_ended = true;
    if (n == SOCKET_ERROR)
        m_endError = ::WSAGetLastError();
    if (m_event != WSA_INVALID_EVENT)
        ::WSASetEvent(m_event);
    return 0;
}

std::optional<std::size_t> WinsockStreamSocket::write(std::string_view bytes)
{
    if (m_stage == Stage::Closed || m_ended)
        return std::nullopt;
    if (m_stage != Stage::Connected)
        return 0;
    // Until all is taken or the socket would block: only a send that would block brings the
    // FD_WRITE that says there is room again.
    std::size_t taken = 0;
    while (taken < bytes.size()) {
        const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size() - taken, INT_MAX));
        const int n = ::send(m_socket, bytes.data() + taken, chunk, 0);
        if (n == SOCKET_ERROR) {
            const int error = ::WSAGetLastError();
            if (error == WSAEWOULDBLOCK) {
                m_blocked = true;
                break;
            }
            m_ended = true;
            m_endError = error;
            ::WSASetEvent(m_event);
            return std::nullopt;
        }
        taken += static_cast<std::size_t>(n);
    }
    return taken;
}

void WinsockStreamSocket::shutdownWrite()
{
    // Winsock sends what it holds before this side's end.
    if (m_stage == Stage::Connected && !m_ended)
        ::shutdown(m_socket, SD_SEND);
}

void WinsockStreamSocket::watchWritable(bool watch)
{
    m_watchWritable = watch;
    // FD_WRITE comes only after a write that was refused: a socket with room is told at the
    // next turn.
    if (watch && m_stage == Stage::Connected && !m_blocked) {
        m_writablePending = true;
        ::WSASetEvent(m_event);
    }
    if (!watch)
        m_writablePending = false;
}

} // namespace tolvanic::link::win32
