/*
 * Carries out over a TCP socket the steps that m_exchange decides on. Calls from outside, socket
 * events and the timer each feed the exchange, and carryOut() performs the steps it returns, sets
 * the timer for its next due time and reports a changed state text. A Connect step resolves the
 * host and tries its addresses in turn, the later ones from handleEvents() when an attempt fails.
 * Socket, event and address list belong together and are released by drop().
 */
#include "win32/js8call_socket.h"

#include <algorithm>

namespace tolvanic::win32 {

// m_state is set from m_exchange, which must therefore stay declared before it.
Js8callSocket::Js8callSocket(EventLoop &loop, std::function<void(const std::string &)> stateChanged)
    : m_loop(loop), m_stateChanged(std::move(stateChanged)), m_state(m_exchange.stateText())
{
    startWinsock();
}

Js8callSocket::~Js8callSocket()
{
    // The timer's callback holds this object's address, so it must not remain in the loop.
    if (m_timer)
        m_loop.cancel(m_timer);
    drop();
}

void Js8callSocket::start(const std::string &host, std::uint16_t port)
{
    // Stored first, because the steps may include Connect, and connect() reads both.
    m_host = host;
    m_port = port;
    carryOut(m_exchange.start(EventLoop::nowMs()));
}

void Js8callSocket::setGrid(const std::string &grid) { carryOut(m_exchange.setGrid(grid, EventLoop::nowMs())); }

void Js8callSocket::connect()
{
    drop();
    addrinfo hints{};
    // Asks for IPv6 and IPv4 addresses alike; connectNext() goes through them in the order given.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    const std::string service = std::to_string(m_port);
    if (::getaddrinfo(m_host.c_str(), service.c_str(), &hints, &m_addresses) != 0)
        m_addresses = nullptr;
    m_next = m_addresses;
    // Also the way out when the name did not resolve: the list is then null and connectNext()
    // returns false at once.
    if (!connectNext())
        carryOut(m_exchange.lost({}, EventLoop::nowMs()));
}

bool Js8callSocket::connectNext()
{
    while (m_next) {
        const addrinfo *address = m_next;
        // Moved on before the attempt, so that a failure now or a later FD_CONNECT error continues
        // with the following address.
        m_next = m_next->ai_next;
        if (m_event != WSA_INVALID_EVENT) {
            // Unwatched before it is closed, since the loop's wait fails on a closed handle.
            m_loop.unwatch(m_event);
            ::WSACloseEvent(m_event);
            m_event = WSA_INVALID_EVENT;
        }
        if (m_socket != INVALID_SOCKET)
            ::closesocket(m_socket);
        m_socket = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (m_socket == INVALID_SOCKET)
            continue;
        m_event = ::WSACreateEvent();
        // Non-blocking from here on: the connection's progress comes as the event.
        ::WSAEventSelect(m_socket, m_event, FD_CONNECT | FD_READ | FD_CLOSE);
        // A non-blocking connect normally fails with WSAEWOULDBLOCK, meaning it is under way; any
        // other error moves on to the next address.
        if (::connect(m_socket, address->ai_addr, static_cast<int>(address->ai_addrlen)) != 0 &&
            ::WSAGetLastError() != WSAEWOULDBLOCK)
            continue;
        m_loop.watch(m_event, [this] { handleEvents(); });
        return true;
    }
    return false;
}

void Js8callSocket::handleEvents()
{
    WSANETWORKEVENTS events{};
    // Fetches what happened and resets the event in one call; left set, it would wake the loop
    // again at once.
    if (::WSAEnumNetworkEvents(m_socket, m_event, &events) != 0)
        return;
    const std::int64_t now = EventLoop::nowMs();
    if (events.lNetworkEvents & FD_CONNECT) {
        if (events.iErrorCode[FD_CONNECT_BIT] != 0) {
            // "localhost" may name ::1 first while JS8Call listens on 127.0.0.1 alone.
            if (!connectNext())
                carryOut(m_exchange.lost({}, now));
            return;
        }
        carryOut(m_exchange.connected(now));
    }
    // The steps just carried out may have closed the connection.
    if (m_socket == INVALID_SOCKET)
        return;
    // Before FD_READ, as both can be set together: the last bytes then go into lost() with the end
    // of the connection and are not read twice.
    if (events.lNetworkEvents & FD_CLOSE) {
        const std::string remaining = readAvailable();
        carryOut(m_exchange.lost(remaining, now));
        return;
    }
    if (events.lNetworkEvents & FD_READ) {
        const std::string data = readAvailable();
        if (!data.empty())
            carryOut(m_exchange.received(data, now));
    }
}

std::string Js8callSocket::readAvailable()
{
    std::string data;
    char buffer[4096];
    // Ends when recv gives 0, the other side having closed, or an error, which includes nothing
    // more to read for now. The result may be empty.
    for (;;) {
        const int n = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

// May be called with nothing open, since each part is checked and reset. m_next points into the
// address list and is cleared with it.
void Js8callSocket::drop()
{
    if (m_event != WSA_INVALID_EVENT) {
        m_loop.unwatch(m_event);
        ::WSACloseEvent(m_event);
        m_event = WSA_INVALID_EVENT;
    }
    if (m_socket != INVALID_SOCKET)
        ::closesocket(m_socket);
    m_socket = INVALID_SOCKET;
    if (m_addresses)
        ::freeaddrinfo(m_addresses);
    m_addresses = nullptr;
    m_next = nullptr;
}

// Can be entered again from within its own loop, when connect() finds no address and reports
// lost(). The timer and state below are therefore taken from the exchange as it stands after the
// steps, not from the steps.
void Js8callSocket::carryOut(const Js8callSteps &steps)
{
    for (const Js8callStep &step : steps) {
        switch (step.kind) {
        case Js8callStep::Kind::Connect:
            connect();
            break;
        case Js8callStep::Kind::Send:
            if (m_socket != INVALID_SOCKET)
                ::send(m_socket, step.bytes.data(), static_cast<int>(step.bytes.size()), 0);
            break;
        // Ends the sending side alone, so replies can still arrive.
        case Js8callStep::Kind::HalfClose:
            if (m_socket != INVALID_SOCKET)
                ::shutdown(m_socket, SD_SEND);
            break;
        case Js8callStep::Kind::Close:
            drop();
            break;
        }
    }
    // One timer at most: the old one goes before the exchange's present due time is used.
    if (m_timer)
        m_loop.cancel(m_timer);
    m_timer = 0;
    if (const auto due = m_exchange.dueMs()) {
        // A time already past gives 0, the next turn of the loop. The upper bound of 86,400,000
        // ms, one day, keeps the value within an int.
        const auto delay = static_cast<int>(std::clamp<std::int64_t>(*due - EventLoop::nowMs(), 0, 24 * 3600 * 1000));
        m_timer = m_loop.after(delay, [this] {
            m_timer = 0;
            carryOut(m_exchange.tick(EventLoop::nowMs()));
        });
    }
    const std::string &state = m_exchange.stateText();
    if (state == m_state)
        return;
    // Stored before the callback, so that stateText() already gives the new text there and a
    // nested carryOut() does not report it again.
    m_state = state;
    if (m_stateChanged)
        m_stateChanged(m_state);
}

} // namespace tolvanic::win32
