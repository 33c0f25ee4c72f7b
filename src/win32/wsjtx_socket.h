#pragma once
// WSJT-X (and programs that speak its UDP protocol) over Winsock: a non-blocking UDP socket
// whose event the event loop watches. What it answers, when, and what its state says, is
// WsjtxInstances's, as with the Linux build's socket.
#include "station/wsjtx_instances.h"
#include "link/win32/event_loop.h"
#include "link/win32/winsock.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tolvanic::win32 {

class WsjtxSocket {
public:
    // `stateChanged` runs with the new text whenever the state text changes.
    WsjtxSocket(EventLoop &loop, std::function<void(const std::string &)> stateChanged);
    ~WsjtxSocket();
    WsjtxSocket(const WsjtxSocket &) = delete;
    WsjtxSocket &operator=(const WsjtxSocket &) = delete;

    // Binds to `address` (numeric) and `port`. A multicast group (224.0.0.0/4, ff00::/8) is
    // joined, with the port shared so that other listeners keep working. False, with the reason
    // in the state text, when that fails.
    bool listen(const std::string &address, std::uint16_t port);

    // The grid to give every instance; sent at once to those already heard when it changes.
    void setGrid(const std::string &grid);

    const std::string &stateText() const { return m_state; }
    std::uint16_t localPort() const;

private:
    void close();
    bool bindGroup(const SocketAddress &group, std::uint16_t port);
    void readDatagrams();
    void send(const std::vector<WsjtxDatagram> &datagrams);
    void updateState();

    EventLoop &m_loop;
    std::function<void(const std::string &)> m_stateChanged;
    SOCKET m_socket = INVALID_SOCKET;
    WSAEVENT m_event = WSA_INVALID_EVENT;
    int m_silenceTimer = 0;
    WsjtxInstances m_instances;
    std::string m_state = "WSJT-X: waiting";
};

} // namespace tolvanic::win32
