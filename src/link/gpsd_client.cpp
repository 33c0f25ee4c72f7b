#include "link/gpsd_client.h"

#include "serial/gpsd_reply.h"

#include <cstring>
#include <utility>

namespace tolvanic::link {

GpsdClient::GpsdClient(std::unique_ptr<StreamSocket> socket, Timers &timers) : m_socket(std::move(socket)), m_timers(timers)
{
    m_socket->setEvents({[this] { onConnected(); }, [this] { onReadable(); }, [this] { flush(); },
                         [this](const std::string &reason) { onClosed(reason); }});
}

GpsdClient::~GpsdClient()
{
    m_socket->setEvents({});
    m_socket->close();
    stopSilence();
}

void GpsdClient::setSilenceLimits(int quietMs, int answerMs)
{
    m_quietLimitMs = quietMs;
    m_answerLimitMs = answerMs;
}

std::string GpsdClient::name() const
{
    return "gpsd at " + hostPortText(m_active ? m_openEndpoint : m_endpoint);
}

void GpsdClient::open()
{
    close();
    m_openEndpoint = m_endpoint;
    m_active = true;
    m_socket->connect(m_openEndpoint.host, m_openEndpoint.port);
}

void GpsdClient::close()
{
    m_socket->close();
    stopSilence();
    m_partial.clear();
    m_outbox.clear();
    m_pending.clear();
    m_discarding = false;
    m_wasConnected = false;
    m_active = false;
    m_heard = false;
    m_awaitingAnswer = false;
    m_awaitingDevices = false;
    m_saidNoReceiver = false;
    m_noReceiverNews = false;
    ++m_generation;
}

void GpsdClient::lose(const std::string &message)
{
    close();
    if (m_events.lost)
        m_events.lost(message);
}

void GpsdClient::startSilence(int ms)
{
    stopSilence();
    m_silence = m_timers.after(ms, [this] {
        m_silence = 0;
        onSilence();
    });
}

void GpsdClient::stopSilence()
{
    m_timers.cancel(std::exchange(m_silence, 0));
}

void GpsdClient::send(const char *request)
{
    m_outbox += request;
    flush();
}

void GpsdClient::flush()
{
    while (!m_outbox.empty()) {
        const std::optional<std::size_t> taken = m_socket->write(m_outbox);
        if (!taken)
            return; // failed: the socket says why, from the loop
        if (*taken == 0) {
            m_socket->watchWritable(true);
            return;
        }
        m_outbox.erase(0, *taken);
    }
    m_socket->watchWritable(false);
}

void GpsdClient::onConnected()
{
    m_wasConnected = true;
    send(kWatchRequest);
    // gpsd greets every client at once with its VERSION line.
    m_awaitingAnswer = true;
    startSilence(m_answerLimitMs);
}

void GpsdClient::onReadable()
{
    char buffer[16 * 1024];
    while (m_active) {
        const std::size_t n = m_socket->read(buffer, sizeof buffer);
        if (n == 0)
            return;
        const std::uint64_t generation = m_generation;
        m_awaitingAnswer = false;
        startSilence(m_quietLimitMs);
        if (!m_heard) {
            // gpsd has spoken on a new connection: a port that accepts but never speaks is no gpsd.
            m_heard = true;
            if (m_events.ready)
                m_events.ready();
            if (m_generation != generation || !m_active)
                return;
        }
        std::string out;
        take(buffer, buffer + n, out);
        if (!out.empty()) {
            // A receiver is heard: should it fall silent again, that is news again.
            m_saidNoReceiver = false;
            m_noReceiverNews = false;
            deliver(std::move(out));
            if (m_generation != generation || !m_active)
                return;
        }
        if (std::exchange(m_noReceiverNews, false) && m_events.notice)
            m_events.notice("gpsd at " + hostPortText(m_openEndpoint) + " has no receiver");
        if (m_generation != generation)
            return;
    }
}

// Whole lines into `out`, the start of the next one set aside.
void GpsdClient::take(const char *begin, const char *end, std::string &out)
{
    while (begin < end) {
        const auto *lineFeed = static_cast<const char *>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
        if (!lineFeed) {
            if (!m_discarding)
                m_partial.append(begin, end);
            if (m_partial.size() > kMaxLineLength) {
                m_partial.clear();
                m_discarding = true;
            }
            return;
        }
        if (m_discarding) {
            m_discarding = false;
        } else if (m_partial.empty()) {
            appendNmea(out, begin, lineFeed + 1);
        } else {
            m_partial.append(begin, lineFeed + 1);
            const std::string line = std::exchange(m_partial, {});
            appendNmea(out, line.data(), line.data() + line.size());
        }
        begin = lineFeed + 1;
    }
}

// gpsd's reports are JSON objects, one per line; everything else it relays came from the receiver.
void GpsdClient::appendNmea(std::string &out, const char *begin, const char *end)
{
    if (*begin == '{') {
        takeReport(begin, end);
        return;
    }
    out.append(begin, end);
}

// Only the answer to our own question counts: gpsd also lists its devices unasked when the watch
// starts, at a moment when a receiver it was told of may not be open yet.
void GpsdClient::takeReport(const char *begin, const char *end)
{
    if (!m_awaitingDevices)
        return;
    const std::optional<std::vector<std::string>> devices = gpsdDevicesReply(std::string_view(begin, static_cast<std::size_t>(end - begin)));
    if (!devices)
        return;
    m_awaitingDevices = false;
    if (devices->empty()) {
        m_noReceiverNews = !m_saidNoReceiver;
        m_saidNoReceiver = true;
    } else {
        m_saidNoReceiver = false;
    }
}

void GpsdClient::deliver(std::string lines)
{
    m_pending.append(lines);
    // A handler that runs a nested loop must not see a second delivery inside the first: the
    // outer delivery takes whatever came meanwhile.
    if (m_delivering)
        return;
    const std::uint64_t generation = m_generation;
    // Reset also when a handler throws, or the source would never deliver again.
    struct DeliveryScope {
        bool &delivering;
        ~DeliveryScope() { delivering = false; }
    } scope{m_delivering = true};
    while (m_generation == generation && !m_pending.empty()) {
        const std::string data = std::exchange(m_pending, {});
        if (m_events.bytes)
            m_events.bytes(std::nullopt, data);
    }
}

void GpsdClient::onSilence()
{
    if (!m_active)
        return;
    if (m_awaitingAnswer) {
        lose("gpsd at " + hostPortText(m_openEndpoint) + " does not answer");
        return;
    }
    send(kDevicesRequest);
    m_awaitingAnswer = true;
    m_awaitingDevices = true;
    startSilence(m_answerLimitMs);
}

void GpsdClient::onClosed(const std::string &reason)
{
    if (!m_active)
        return;
    const std::string where = hostPortText(m_openEndpoint);
    lose(m_wasConnected ? "Lost gpsd at " + where + ": " + reason : "gpsd at " + where + " does not answer: " + reason);
}

} // namespace tolvanic::link
