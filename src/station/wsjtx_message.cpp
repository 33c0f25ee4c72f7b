#include "station/wsjtx_message.h"

#include <algorithm>

namespace tolvanic {

namespace {

constexpr std::uint32_t kNullText = 0xffffffff;
// Ids and grids are short; a longer text is not what this side is looking for.
constexpr std::uint32_t kMaxTextBytes = 4096;

// Reads big-endian fields from the front of a datagram; once a read falls short, every read
// after it fails too.
class Reader {
public:
    explicit Reader(std::string_view bytes) : m_rest(bytes) {}

    bool ok() const { return m_ok; }

    std::uint32_t u32()
    {
        if (!take(4))
            return 0;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | static_cast<unsigned char>(m_taken[static_cast<std::size_t>(i)]);
        return v;
    }

    void skip(std::size_t n) { take(n); }

    // A null text reads as empty. A length past the limit fails the read like one past the end:
    // skipping such a text would leave every later field read from the wrong place.
    std::string text()
    {
        const std::uint32_t n = u32();
        if (!m_ok || n == kNullText)
            return {};
        if (n > kMaxTextBytes) {
            fail();
            return {};
        }
        if (!take(n))
            return {};
        return std::string(m_taken);
    }

private:
    void fail()
    {
        m_ok = false;
        m_taken = {};
    }

    bool take(std::size_t n)
    {
        if (!m_ok || m_rest.size() < n) {
            fail();
            return false;
        }
        m_taken = m_rest.substr(0, n);
        m_rest.remove_prefix(n);
        return true;
    }

    std::string_view m_rest;
    std::string_view m_taken;
    bool m_ok = true;
};

void putU32(std::string &out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xff));
}

void putText(std::string &out, std::string_view text)
{
    putU32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

// Status: dial frequency, mode, DX call, report, Tx mode, three flags, Rx DF, Tx DF, DE call,
// then the DE grid.
std::optional<std::string> readDeGrid(Reader &r)
{
    r.skip(8);
    for (int i = 0; i < 4; ++i)
        r.text();
    r.skip(3);
    r.skip(8);
    r.text();
    std::string grid = r.text();
    if (!r.ok())
        return std::nullopt;
    return grid;
}

} // namespace

std::optional<WsjtxMessage> decodeWsjtxMessage(std::string_view datagram) noexcept
{
    try {
        Reader r(datagram);
        if (r.u32() != kWsjtxMagic)
            return std::nullopt;
        WsjtxMessage m;
        m.schema = r.u32();
        m.type = r.u32();
        m.id = r.text();
        if (!r.ok() || m.schema < 2 || m.id.empty())
            return std::nullopt;
        if (m.type == static_cast<std::uint32_t>(WsjtxType::Heartbeat)) {
            const std::uint32_t maximum = r.u32();
            if (r.ok())
                m.maximumSchema = maximum;
        } else if (m.type == static_cast<std::uint32_t>(WsjtxType::Status)) {
            m.deGrid = readDeGrid(r);
            if (!m.deGrid)
                return std::nullopt;
        }
        return m;
    } catch (...) {
        // Only an allocation can throw here; a datagram that cannot be read is simply dropped.
        return std::nullopt;
    }
}

std::string encodeWsjtxLocation(std::string_view id, std::string_view location, std::uint32_t schema)
{
    std::string out;
    out.reserve(20 + id.size() + location.size());
    putU32(out, kWsjtxMagic);
    putU32(out, schema);
    putU32(out, static_cast<std::uint32_t>(WsjtxType::Location));
    putText(out, id);
    putText(out, location);
    return out;
}

std::uint32_t answerSchema(const WsjtxMessage &heard)
{
    return std::clamp(std::max(heard.schema, heard.maximumSchema), std::uint32_t{2}, kWsjtxSchema);
}

} // namespace tolvanic
