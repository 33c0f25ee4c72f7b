#pragma once
// The sentence share's sockets on Windows: a non-blocking listening socket bound to the address
// given and nothing else, and the connections it accepts, each with a WSAEventSelect event that
// the thread's EventLoop watches. What is sent, to whom and when a client goes is the share's
// (station/sentence_share.h); this only moves bytes and reports readiness.
#include "link/link_platform.h"
#include "link/win32/event_loop.h"
#include "link/win32/winsock.h"
#include "station/sentence_share.h"

#include <functional>
#include <map>

namespace tolvanic::win32 {

class ShareTransportWinsock final : public ShareTransport {
public:
    // `events`: what the loop found ready, for the share.
    ShareTransportWinsock(EventLoop &loop, link::ShareEvents events);
    ~ShareTransportWinsock() override;
    ShareTransportWinsock(const ShareTransportWinsock &) = delete;
    ShareTransportWinsock &operator=(const ShareTransportWinsock &) = delete;

    std::string listen(const ShareAddress &address) override;
    void closeListener() override;
    std::optional<int> accept() override;
    std::optional<std::size_t> send(int client, std::string_view bytes) override;
    std::optional<std::size_t> drain(int client, std::size_t limit) override;
    void close(int client) override;
    void watchWritable(int client, bool watch) override;

    // The port listened on (what the system chose for port 0), or 0.
    std::uint16_t localPort() const;

    // The words the share says after "cannot share the receiver on ADDRESS: ", the same as the
    // Linux build's for the errors both have.
    static std::string listenErrorText(int error);

private:
    struct Connection {
        SOCKET socket = INVALID_SOCKET;
        WSAEVENT event = WSA_INVALID_EVENT;
        bool closed = false;   // the peer's end came (FD_CLOSE): once drained, it is gone
        bool writable = false; // the share has bytes queued for it: FD_WRITE is passed on
    };
    void listenerEvents();
    void clientEvents(int client);
    Connection *find(int client);

    EventLoop &m_loop;
    link::ShareEvents m_readiness;
    SOCKET m_listener = INVALID_SOCKET;
    WSAEVENT m_listenerEvent = WSA_INVALID_EVENT;
    std::map<int, Connection> m_connections;
    int m_nextId = 1;
};

} // namespace tolvanic::win32
