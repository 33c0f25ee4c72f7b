#pragma once
// A UDP socket over Winsock, its WSAEventSelect event watched by the EventLoop. A multicast
// group is listened to as Windows allows: the socket is bound to every address at the port
// (Windows cannot bind to a group's address), the group is joined on every interface that
// carries multicast, and what reaches the port without being sent to the group is passed over.
#include "link/datagram_socket.h"
#include "link/win32/event_loop.h"
#include "link/win32/winsock.h"

#include <cstddef>

#include <mswsock.h>

namespace tolvanic::link::win32 {

class WinsockDatagramSocket final : public DatagramSocket {
public:
    // Datagrams taken per turn of the loop; what waits beyond them is taken at the next turns.
    static constexpr int kDatagramsPerTurn = 64;

    explicit WinsockDatagramSocket(tolvanic::win32::EventLoop &loop);
    ~WinsockDatagramSocket() override;
    WinsockDatagramSocket(const WinsockDatagramSocket &) = delete;
    WinsockDatagramSocket &operator=(const WinsockDatagramSocket &) = delete;

    std::string bind(const std::string &address, std::uint16_t port) override;
    void close() override;
    bool isOpen() const override { return m_socket != INVALID_SOCKET; }
    std::uint16_t localPort() const override;

    void onReadable(std::function<void()> readable) override { m_readable = std::move(readable); }
    std::optional<Datagram> receive() override;
    void send(const DatagramPeer &to, std::string_view bytes) override;

private:
    bool bindGroup(const tolvanic::win32::SocketAddress &group, std::uint16_t port);
    // Asks for each datagram's destination, so that only the group's are heard.
    void filterGroup(const tolvanic::win32::SocketAddress &group);
    // The next datagram's length (cut at the buffer), its sender, and whether it was sent to
    // the group; nothing when none waits.
    struct Received {
        std::size_t length = 0;
        sockaddr_storage from{};
        bool toGroup = true;
    };
    std::optional<Received> receiveOne();
    void ready();

    tolvanic::win32::EventLoop &m_loop;
    SOCKET m_socket = INVALID_SOCKET;
    WSAEVENT m_event = WSA_INVALID_EVENT;
    std::function<void()> m_readable;
    int m_budget = 0; // datagrams left for this turn
    // Set while a group is listened to and Windows tells each datagram's destination.
    LPFN_WSARECVMSG m_recvMsg = nullptr;
    tolvanic::win32::SocketAddress m_group;
    std::string m_buffer;
};

} // namespace tolvanic::link::win32
