#pragma once
// JS8Call over its TCP API through Winsock: a non-blocking socket whose event the event loop
// watches, one connection per exchange. What it sends, when, and what its state says, is
// Js8callExchange's (js8call_exchange.h), as with the Linux build's socket.
#include "station/js8call_exchange.h"
#include "link/win32/event_loop.h"
#include "link/win32/winsock.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tolvanic::win32 {

class Js8callSocket {
public:
    // `stateChanged` runs with the new text whenever the state text changes.
    Js8callSocket(EventLoop &loop, std::function<void(const std::string &)> stateChanged);
    ~Js8callSocket();
    Js8callSocket(const Js8callSocket &) = delete;
    Js8callSocket &operator=(const Js8callSocket &) = delete;

    // Where JS8Call is. A grid already known goes out now.
    void start(const std::string &host, std::uint16_t port);
    // See Js8callExchange::setGrid.
    void setGrid(const std::string &grid);

    const std::string &stateText() const { return m_state; }
    int attempts() const { return m_exchange.attempts(); }
    void setRetryInterval(int ms) { m_exchange.setRetryInterval(ms); }

private:
    // Resolves the host and starts connecting to its first address.
    void connect();
    // To the next address the host resolved to; false when none is left.
    bool connectNext();
    void handleEvents();
    // Everything the connection holds now.
    std::string readAvailable();
    void drop();
    void carryOut(const Js8callSteps &steps);

    EventLoop &m_loop;
    std::function<void(const std::string &)> m_stateChanged;
    Js8callExchange m_exchange;
    std::string m_host;
    std::uint16_t m_port = 0;
    addrinfo *m_addresses = nullptr;
    addrinfo *m_next = nullptr; // the address to try when the current one fails
    SOCKET m_socket = INVALID_SOCKET;
    WSAEVENT m_event = WSA_INVALID_EVENT;
    int m_timer = 0;
    std::string m_state;
};

} // namespace tolvanic::win32
