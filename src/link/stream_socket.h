#pragma once
// A TCP connection out, without blocking, served by the platform's loop: gpsd and JS8Call. The
// host name is looked up off the loop, so that a name server that never answers holds nothing up.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolvanic::link {

class StreamSocket {
public:
    struct Events {
        // The connection is made.
        std::function<void()> connected;
        // Bytes wait: read() them until it returns 0.
        std::function<void()> readable;
        // The socket takes bytes again, reported only while watchWritable(true).
        std::function<void()> writable;
        // The host is unknown, no address of it took the connection, the peer closed it or it
        // failed: the system's reason ("Connection refused", "The remote host closed the
        // connection"). The socket is closed already. Once per connect(); runs from the loop,
        // never from inside a call of ours.
        std::function<void(const std::string &reason)> closed;
    };

    virtual ~StreamSocket() = default;
    void setEvents(Events events) { m_events = std::move(events); }

    // Closes what was open and connects to `host` (a name or a numeric address) at `port`: the
    // name is looked up off the loop and its addresses tried in turn, each without blocking.
    virtual void connect(const std::string &host, std::uint16_t port) = 0;
    // No event comes for this connection afterwards, a lookup under way included.
    virtual void close() = 0;
    // Connecting or connected.
    virtual bool isOpen() const = 0;
    virtual bool isConnected() const = 0;

    // Up to `size` bytes of what has come; 0 when nothing waits (the end of the connection is
    // reported by `closed`, later, from the loop).
    virtual std::size_t read(char *buffer, std::size_t size) = 0;
    // What the socket takes now: the number of bytes (0: full; watch for writable), or nothing
    // when the connection failed (`closed` follows).
    virtual std::optional<std::size_t> write(std::string_view bytes) = 0;
    virtual void watchWritable(bool watch) = 0;
    // Ends this side of the connection once what write() took has gone out; reading goes on
    // until the peer closes its side (`closed` then). Nothing on a socket not connected.
    virtual void shutdownWrite() = 0;

protected:
    Events m_events;
};

} // namespace tolvanic::link
