#pragma once
// The receiver shared with the station's other programs: every sentence read from the port goes
// out, as received and ended with CR LF, to each program connected over TCP (NMEA 0183 over IP,
// port 10110 by default, this machine only unless an address is named). A serial port opens for
// one program at a time; this is how gpsd, a chart program or an APRS client read it beside us.
//
// Never in the reader's way: each client has a bounded queue and is dropped past it, the number
// of clients is bounded, what they send is read and thrown away a bounded amount at a time, and
// no call here ever blocks. Std only: each platform implements ShareTransport over its sockets
// and tells the share when its sockets are ready.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvanic {

// Where the share listens: "[HOST:]PORT", HOST an IPv4 address or "localhost".
struct ShareAddress {
    std::string host = "127.0.0.1";
    std::uint16_t port = 10110;
    bool operator==(const ShareAddress &) const = default;
};

// "PORT", "HOST:PORT"; nothing when the text is none of them (a port of 1 to 65535).
std::optional<ShareAddress> parseShareAddress(std::string_view text);
std::string shareAddressText(const ShareAddress &address); // "127.0.0.1:10110"

struct ShareLimits {
    std::size_t maxClients = 16;
    std::size_t queueBytes = 64 * 1024; // unsent bytes one client may have waiting
    std::size_t drainBytes = 4096;      // read from one client per readiness, and thrown away
};

// What a platform gives the share: one listening socket and the connections it accepts, all
// without blocking. Clients are named by a number the transport chooses.
class ShareTransport {
public:
    virtual ~ShareTransport() = default;
    // Listens; empty, or the system's reason ("Address already in use").
    virtual std::string listen(const ShareAddress &address) = 0;
    virtual void closeListener() = 0;
    // One waiting connection, or nothing when none waits.
    virtual std::optional<int> accept() = 0;
    // Writes what the socket takes now: the number of bytes taken (0: full), or nothing when the
    // client is gone.
    virtual std::optional<std::size_t> send(int client, std::string_view bytes) = 0;
    // Reads up to `limit` bytes and drops them: how many (0: none waiting), or nothing when the
    // client has closed or failed.
    virtual std::optional<std::size_t> drain(int client, std::size_t limit) = 0;
    virtual void close(int client) = 0;
    // Whether the platform is to report `client` writable (only while its queue holds bytes, so
    // that a connected, silent client costs nothing).
    virtual void watchWritable(int client, bool watch) = 0;
};

class SentenceShare {
public:
    // `say` takes the share's messages for the user (the console's stderr, the window's state).
    SentenceShare(ShareTransport &transport, std::function<void(const std::string &)> say, ShareLimits limits = {});
    ~SentenceShare();
    SentenceShare(const SentenceShare &) = delete;
    SentenceShare &operator=(const SentenceShare &) = delete;

    // Listens at `address`; false, with the reason said, when it cannot ("cannot share the
    // receiver on 127.0.0.1:10110: Address already in use"). The rest of the program goes on.
    bool start(const ShareAddress &address);
    void stop(); // closes every client and the listener
    bool listening() const;

    // A received line, trimmed as the decoder gets it: sent to every client with CR LF. Only
    // sentences of a serial source: the front end does not call this for gpsd's JSON. An empty
    // line goes nowhere.
    void sentence(std::string_view line);

    // Readiness, as the platform's loop reports it.
    void listenerReadable();         // accept what waits; past the limit, close at once
    void clientReadable(int client); // drain, bounded; a closed client goes
    void clientWritable(int client); // send what its queue holds

    std::size_t clientCount() const;
    // "2 programs connected", "1 program connected", "no program connected".
    std::string stateText() const;
    // The share's line among the station programs' states: "Shared on 127.0.0.1:10110: 1 program
    // connected" while it listens, why it cannot after a failed start, else empty.
    std::string stateLine() const;
    // Told whenever a program connects or goes, for a front end that shows the count.
    void onCountChanged(std::function<void()> changed) { m_countChanged = std::move(changed); }

private:
    void countChanged() const;
    struct Client {
        int id;
        std::string queue; // what the socket has not taken yet, in order
    };
    void send(std::size_t index, std::string_view bytes);
    void remove(std::size_t index); // closes it; indexes past it move down by one
    std::optional<std::size_t> indexOf(int client) const;

    ShareTransport &m_transport;
    std::function<void(const std::string &)> m_say;
    std::function<void()> m_countChanged;
    ShareLimits m_limits;
    bool m_listening = false;
    ShareAddress m_address;
    std::string m_startFailure;
    std::vector<Client> m_clients;
    bool m_refusalSaid = false;
};

} // namespace tolvanic
