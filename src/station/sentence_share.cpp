/*
 * Relays each received line to the connected TCP clients through a transport, and parses the
 * address to listen on. A line goes to a client's socket straight away; what the socket does not
 * take waits in that client's queue, which later writable reports empty. The transport names
 * clients by number, while the private methods work on positions in the client table, and these
 * shift when a client is removed. Clients are accepted only after a successful start; stop, which
 * start and the destructor also run, closes everything.
 */
#include "station/sentence_share.h"

#include <algorithm>
#include <charconv>

namespace tolvanic {

namespace {

std::optional<std::uint16_t> portNumber(std::string_view text)
{
    unsigned value = 0;
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // from_chars takes no plus sign or space and stops at the first character that is no digit, so
    // "10110x" fails on the end pointer and "+80" on the error code. "70000" fits an unsigned and
    // is caught by the range.
    if (text.empty() || err != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// Four numbers of 0 to 255 in plain digits: what both platforms' sockets bind without a lookup.
bool isIpv4(std::string_view text)
{
    // Each pass takes the text up to the next dot and cuts it off; the fourth takes all that is
    // left. So "1.2.3.4.5" fails in the fourth pass, where parsing "4.5" stops at the dot.
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = part < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos)
            return false;
        const std::string_view number = text.substr(0, dot);
        unsigned value = 0;
        const auto [end, err] = std::from_chars(number.data(), number.data() + number.size(), value, 10);
        if (number.empty() || number.size() > 3 || err != std::errc() || end != number.data() + number.size() || value > 255)
            return false;
        text.remove_prefix(part < 3 ? dot + 1 : dot);
    }
    return text.empty();
}

std::string programs(std::size_t n)
{
    if (n == 0)
        return "no program";
    return std::to_string(n) + (n == 1 ? " program" : " programs");
}

} // namespace

std::optional<ShareAddress> parseShareAddress(std::string_view text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        const std::optional<std::uint16_t> port = portNumber(text);
        if (!port)
            return std::nullopt;
        return ShareAddress{"127.0.0.1", *port};
    }
    const std::string_view host = text.substr(0, colon);
    // The split is at the first colon, so a second one lands in the port text and is refused
    // there.
    const std::optional<std::uint16_t> port = portNumber(text.substr(colon + 1));
    if (!port || !(host == "localhost" || isIpv4(host)))
        return std::nullopt;
    return ShareAddress{std::string(host), *port};
}

std::string shareAddressText(const ShareAddress &address)
{
    return address.host + ":" + std::to_string(address.port);
}

SentenceShare::SentenceShare(ShareTransport &transport, std::function<void(const std::string &)> say, ShareLimits limits)
    : m_transport(transport), m_say(std::move(say)), m_limits(limits)
{
}

SentenceShare::~SentenceShare()
{
    stop();
}

bool SentenceShare::start(const ShareAddress &address)
{
    stop();
    m_address = address;
    // A failure leaves m_listening false, as stop() has just set it, and keeps the reason for
    // stateLine() until the next start or stop.
    const std::string failure = m_transport.listen(address);
    if (!failure.empty()) {
        m_startFailure = "cannot share the receiver on " + shareAddressText(address) + ": " + failure;
        m_say(m_startFailure);
        return false;
    }
    m_listening = true;
    m_say("sharing the receiver on " + shareAddressText(address));
    return true;
}

void SentenceShare::stop()
{
    m_startFailure.clear();
    // The table is emptied before any client is closed, so that a report the transport makes while
    // closing finds no client and changes nothing. The moved list also tells below whether the
    // count changed.
    const std::vector<Client> clients = std::move(m_clients);
    m_clients.clear();
    for (const Client &c : clients)
        m_transport.close(c.id);
    if (m_listening)
        m_transport.closeListener();
    m_listening = false;
    m_refusalSaid = false;
    if (!clients.empty())
        countChanged();
}

bool SentenceShare::listening() const
{
    return m_listening;
}

void SentenceShare::sentence(std::string_view line)
{
    // A blank line is no sentence; a client would read it as a damaged one.
    if (m_clients.empty() || line.empty())
        return;
    std::string bytes;
    bytes.reserve(line.size() + 2);
    bytes.append(line);
    bytes.append("\r\n");
    // Backwards, so that a client dropped on the way leaves the ones still to be sent in place.
    for (std::size_t i = m_clients.size(); i-- > 0;)
        send(i, bytes);
}

void SentenceShare::send(std::size_t index, std::string_view bytes)
{
    Client &c = m_clients[index];
    // Written directly only when nothing waits, or the new sentence would overtake the bytes still
    // queued.
    if (c.queue.empty()) {
        const std::optional<std::size_t> taken = m_transport.send(c.id, bytes);
        if (!taken) {
            remove(index);
            return;
        }
        bytes.remove_prefix(std::min(*taken, bytes.size()));
        if (bytes.empty())
            return;
    }
    // A sentence that no longer fits costs the client its connection instead of being skipped, so
    // the stream of a connected program has no gaps. With the default 65536 bytes, 65500 waiting
    // and 40 more make 65540, and the client goes.
    if (c.queue.size() + bytes.size() > m_limits.queueBytes) {
        m_say("dropped a program that did not keep up with the sentences (" + std::to_string(m_limits.queueBytes / 1024) +
              " KiB waiting); it may connect again");
        remove(index);
        return;
    }
    const bool wasEmpty = c.queue.empty();
    c.queue.append(bytes);
    if (wasEmpty)
        m_transport.watchWritable(c.id, true);
}

void SentenceShare::remove(std::size_t index)
{
    // Out of the table before the transport hears of it, so that nothing it reports on the way
    // finds the client still there.
    const int id = m_clients[index].id;
    m_clients.erase(m_clients.begin() + static_cast<std::ptrdiff_t>(index));
    m_transport.close(id);
    // A place is free again, so the next refusal is news and is said.
    if (m_clients.size() < m_limits.maxClients)
        m_refusalSaid = false;
    countChanged();
}

void SentenceShare::countChanged() const
{
    if (m_countChanged)
        m_countChanged();
}

std::optional<std::size_t> SentenceShare::indexOf(int client) const
{
    for (std::size_t i = 0; i < m_clients.size(); ++i) {
        if (m_clients[i].id == client)
            return i;
    }
    return std::nullopt;
}

void SentenceShare::listenerReadable()
{
    if (!m_listening)
        return;
    // Takes all waiting connections, even when the share is full: those refused are accepted and
    // closed at once, so they do not stay pending.
    while (const std::optional<int> id = m_transport.accept()) {
        if (m_clients.size() >= m_limits.maxClients) {
            m_transport.close(*id);
            // Once while the share is full: a program that retries at once would fill the log.
            if (!m_refusalSaid)
                m_say("refused a program: " + programs(m_limits.maxClients) + " already share the receiver");
            m_refusalSaid = true;
            continue;
        }
        m_clients.push_back(Client{*id, {}});
        countChanged();
    }
}

void SentenceShare::clientReadable(int client)
{
    const std::optional<std::size_t> index = indexOf(client);
    if (!index)
        return;
    if (!m_transport.drain(client, m_limits.drainBytes))
        remove(*index);
}

void SentenceShare::clientWritable(int client)
{
    const std::optional<std::size_t> index = indexOf(client);
    if (!index)
        return;
    Client &c = m_clients[*index];
    // A report can come with nothing left to send; the watch is switched off so that it does not
    // repeat.
    if (c.queue.empty()) {
        m_transport.watchWritable(client, false);
        return;
    }
    const std::optional<std::size_t> taken = m_transport.send(client, c.queue);
    if (!taken) {
        remove(*index);
        return;
    }
    c.queue.erase(0, std::min(*taken, c.queue.size()));
    if (c.queue.empty())
        m_transport.watchWritable(client, false);
}

std::size_t SentenceShare::clientCount() const
{
    return m_clients.size();
}

std::string SentenceShare::stateText() const
{
    return programs(m_clients.size()) + " connected";
}

std::string SentenceShare::stateLine() const
{
    if (!m_listening)
        return m_startFailure;
    return "Shared on " + shareAddressText(m_address) + ": " + stateText();
}

} // namespace tolvanic
