/*
 * Turns what the exchange decides into socket calls and one timer. Connection, received bytes,
 * loss, a new grid and the timer's end are each told to m_exchange with the current time. The
 * steps it returns go to carryOut, which performs them in order, sets the timer for the exchange's
 * next due time and reports a changed state text. Outgoing bytes wait in m_unsent until the socket
 * takes them.
 */
#include "link/js8call_link.h"

#include "station/monotonic_ms.h"

#include <algorithm>
#include <array>

namespace tolvanic::link {

Js8callLink::Js8callLink(LinkPlatform &platform, std::function<void(const std::string &)> stateChanged)
    : m_platform(platform), m_stateChanged(std::move(stateChanged)), m_socket(platform.newStreamSocket()),
      m_state(m_exchange.stateText())
{
    m_socket->setEvents({
        .connected = [this] { carryOut(m_exchange.connected(monotonicMs())); },
        .readable = [this] { readChunks(); },
        .writable = [this] { writePending(); },
        .closed =
            [this](const std::string &) {
                // What was left for the lost connection must be gone before the exchange's steps
                // run, as they may open a new one.
                m_unsent.clear();
                m_halfClosePending = false;
                carryOut(m_exchange.lost({}, monotonicMs()));
            },
    });
}

Js8callLink::~Js8callLink()
{
    m_platform.timers().cancel(m_timer);
    m_socket->close();
}

void Js8callLink::start(const std::string &host, std::uint16_t port)
{
    m_host = host;
    m_port = port;
    carryOut(m_exchange.start(monotonicMs()));
}

void Js8callLink::setGrid(const std::string &grid) { carryOut(m_exchange.setGrid(grid, monotonicMs())); }

void Js8callLink::readChunks()
{
    std::array<char, kReadChunk> chunk;
    // The connection is checked each round, since the steps from the last chunk may have closed
    // it.
    for (int n = 0; n < kChunksPerTurn && m_socket->isConnected(); ++n) {
        const std::size_t got = m_socket->read(chunk.data(), chunk.size());
        if (got == 0)
            break;
        carryOut(m_exchange.received(std::string_view(chunk.data(), got), monotonicMs()));
    }
}

void Js8callLink::writePending()
{
    while (!m_unsent.empty()) {
        const std::optional<std::size_t> taken = m_socket->write(m_unsent);
        if (!taken)
            return; // failed: `closed` follows
        if (*taken == 0)
            break;
        m_unsent.erase(0, *taken);
    }
    m_socket->watchWritable(!m_unsent.empty());
    // The end goes only after the last byte; with nothing unsent, a HalfClose step gets here at
    // once.
    if (m_unsent.empty() && m_halfClosePending) {
        m_halfClosePending = false;
        m_socket->shutdownWrite();
    }
}

void Js8callLink::carryOut(const Js8callStep &step)
{
    switch (step.kind) {
    case Js8callStep::Kind::Connect:
        m_unsent.clear();
        m_halfClosePending = false;
        m_socket->connect(m_host, m_port);
        break;
    case Js8callStep::Kind::Send:
        // Without a connection, or once the end is pending, the bytes are dropped, not queued.
        if (m_socket->isConnected() && !m_halfClosePending) {
            m_unsent += step.bytes;
            writePending();
        }
        break;
    case Js8callStep::Kind::HalfClose:
        if (m_socket->isConnected()) {
            m_halfClosePending = true;
            writePending();
        }
        break;
    case Js8callStep::Kind::Close:
        m_unsent.clear();
        m_halfClosePending = false;
        m_socket->close();
        break;
    }
}

void Js8callLink::carryOut(const Js8callSteps &steps)
{
    for (const Js8callStep &step : steps)
        carryOut(step);
    scheduleTick();
    updateState();
}

void Js8callLink::scheduleTick()
{
    m_platform.timers().cancel(m_timer);
    m_timer = 0;
    const std::optional<std::int64_t> due = m_exchange.dueMs();
    if (!due)
        return;
    // A due time already past gives 0: due 5000 at 5200 is -200. A wait beyond a day ends early,
    // and the tick then sets the timer again.
    const auto delay = static_cast<int>(std::clamp<std::int64_t>(*due - monotonicMs(), 0, 24 * 3600 * 1000));
    m_timer = m_platform.timers().after(delay, [this] {
        m_timer = 0;
        carryOut(m_exchange.tick(monotonicMs()));
    });
}

void Js8callLink::updateState()
{
    if (m_exchange.stateText() == m_state)
        return;
    // Stored before the call, so a handler that asks stateText() gets the new text.
    m_state = m_exchange.stateText();
    if (m_stateChanged)
        m_stateChanged(m_state);
}

} // namespace tolvanic::link
