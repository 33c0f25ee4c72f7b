#pragma once
// A UDP socket, without blocking, served by the platform's loop: what WSJT-X and the programs
// that speak its protocol send us, and our answers.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolvanic::link {

// A numeric address ("127.0.0.1", "::1", "fe80::1%2" as the system writes it) and a port. An
// IPv4 sender heard on an IPv6 socket is given by its IPv4 address: one host, one text.
struct DatagramPeer {
    std::string address;
    std::uint16_t port = 0;
    bool operator==(const DatagramPeer &) const = default;
};

struct Datagram {
    std::string bytes;
    DatagramPeer from;
};

class DatagramSocket {
public:
    // A datagram longer than this is cut there (WSJT-X's messages are far shorter).
    static constexpr std::size_t kMaxDatagram = 64 * 1024;

    virtual ~DatagramSocket() = default;

    // Binds to the numeric `address` and `port` (0: the system picks). A multicast group
    // (224.0.0.0/4, ff00::/8) is listened to with the port shared, so that other listeners of
    // the group keep working, and joined on the default interface and on every interface that
    // carries multicast (the loopback one included); only what is sent to the group is heard.
    // Empty when it listens, else the system's reason ("Address already in use"); the socket is
    // closed then.
    virtual std::string bind(const std::string &address, std::uint16_t port) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual std::uint16_t localPort() const = 0;

    // Runs from the loop whenever datagrams wait, until close(); take them with receive().
    virtual void onReadable(std::function<void()> readable) = 0;
    // One waiting datagram, or nothing when none waits. Errors that a datagram socket reports
    // for an earlier send (an ICMP "port unreachable") are passed over.
    virtual std::optional<Datagram> receive() = 0;
    // Sends without blocking; a datagram that cannot go now is dropped, as UDP may.
    virtual void send(const DatagramPeer &to, std::string_view bytes) = 0;
};

} // namespace tolvanic::link
