#pragma once
// A TCP connection out over Winsock, its WSAEventSelect event watched by the EventLoop. The host
// name is looked up on a thread of its own, whose answer the loop is handed; each address it
// gives is then tried in turn without blocking ("localhost" may name ::1 first while the peer
// listens on 127.0.0.1 alone). A connection that sends without end is read a bounded amount per
// turn of the loop.
#include "link/stream_socket.h"
#include "link/win32/event_loop.h"
#include "link/win32/winsock.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace tolvanic::link::win32 {

class WinsockStreamSocket final : public StreamSocket {
public:
    // Bytes read() gives per turn of the loop; what waits beyond them is read at the next turns.
    static constexpr std::size_t kBytesPerTurn = 64 * 1024;

    explicit WinsockStreamSocket(tolvanic::win32::EventLoop &loop);
    ~WinsockStreamSocket() override;
    WinsockStreamSocket(const WinsockStreamSocket &) = delete;
    WinsockStreamSocket &operator=(const WinsockStreamSocket &) = delete;

    void connect(const std::string &host, std::uint16_t port) override;
    void close() override;
    bool isOpen() const override { return m_stage != Stage::Closed; }
    bool isConnected() const override { return m_stage == Stage::Connected; }

    std::size_t read(char *buffer, std::size_t size) override;
    std::optional<std::size_t> write(std::string_view bytes) override;
    void watchWritable(bool watch) override;
    void shutdownWrite() override;

    // An address a name was looked up to, as getaddrinfo gives it.
    struct Address {
        int family = 0;
        tolvanic::win32::SocketAddress address;
    };

private:
    enum class Stage { Closed, LookingUp, Connecting, Connected };

    void lookedUp(const std::vector<Address> &addresses, int error);
    // Starts connecting to the next address; false when none is left.
    bool connectNext();
    void closeSocket();
    void ready();
    // Closes the connection and tells why; nothing of ours may run after it.
    void fail(const std::string &reason);
    // Runs an event's handler; false when the handler closed or replaced this connection.
    bool tell(const std::function<void()> &handler);

    tolvanic::win32::EventLoop &m_loop;
    Stage m_stage = Stage::Closed;
    std::uint64_t m_connection = 0; // counts connect() and close(): what a handler did to us
    std::shared_ptr<int> m_lookup;  // the lookup under way; its answer is dropped once this goes
    std::vector<Address> m_addresses;
    std::size_t m_next = 0;
    int m_lastError = 0;
    SOCKET m_socket = INVALID_SOCKET;
    WSAEVENT m_event = WSA_INVALID_EVENT;
    std::size_t m_budget = 0;  // bytes read() may still give in this turn
    bool m_moreToRead = false; // the turn's bytes were given and more may wait
    bool m_peerClosed = false; // FD_CLOSE came: read until the end, then report it
    bool m_ended = false;      // read() found the end, or a read or a write failed
    int m_endError = 0;
    bool m_blocked = false;    // the last write was refused for room: FD_WRITE follows
    bool m_watchWritable = false;
    bool m_writablePending = false; // writable is to be told at the next turn
};

} // namespace tolvanic::link::win32
