#pragma once
// The datagrams of the WSJT-X UDP protocol that the station link needs: Location out; the header
// of every message, Heartbeat, Status and Close in. A Qt QDataStream in big-endian order: magic,
// schema, type, the instance's Id, then the fields; a utf8 field is a 32-bit length and its bytes
// (0xffffffff: a null text). Datagrams come from anyone on the network, so reading checks every
// length against what is left and never throws.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvanic {

inline constexpr std::uint32_t kWsjtxMagic = 0xadbccbda;
// The schema this side writes at most; WSJT-X speaks 2 until a server answers with more.
inline constexpr std::uint32_t kWsjtxSchema = 3;

enum class WsjtxType : std::uint32_t {
    Heartbeat = 0,
    Status = 1,
    Close = 6,
    Location = 11,
};

struct WsjtxMessage {
    std::uint32_t schema = 0;
    std::uint32_t type = 0;
    std::string id;
    // Heartbeat: the highest schema the sender accepts (a heartbeat without it means 2).
    std::uint32_t maximumSchema = 2;
    // Status: the grid the instance now uses ("DE grid"); empty when it has none.
    std::optional<std::string> deGrid;
};

// Nullopt for anything but a message of the protocol: another magic, schema 0 or 1 (1 is
// broken), no Id, a text length beyond the datagram's end or over 4096 bytes in any field read,
// or a Status cut short before its DE grid.
// Other types are returned with their header only.
std::optional<WsjtxMessage> decodeWsjtxMessage(std::string_view datagram) noexcept;

// The Location message (type 11) for the instance `id`, written with `schema`.
std::string encodeWsjtxLocation(std::string_view id, std::string_view location, std::uint32_t schema);

// The schema to answer an instance with: the lower of ours and what it accepts.
std::uint32_t answerSchema(const WsjtxMessage &heard);

} // namespace tolvanic
