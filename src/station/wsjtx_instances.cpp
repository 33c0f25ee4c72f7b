#include "station/wsjtx_instances.h"

#include <algorithm>
#include <utility>

namespace tolvanic {

namespace {

// Heartbeat, Status, Decode, Clear, QSO Logged, Close, WSPR Decode, Logged ADIF.
bool isInstanceMessage(std::uint32_t type)
{
    return type <= 3 || type == 5 || type == 6 || type == 10 || type == 12;
}

bool equalIgnoringAsciiCase(const std::string &a, const std::string &b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

// QElapsedTimer's hasExpired: strictly more than `ms` has passed.
bool expired(std::int64_t since, std::int64_t nowMs, std::int64_t ms) { return nowMs - since > ms; }

} // namespace

WsjtxInstances::Instance *WsjtxInstances::instanceFor(const WsjtxMessage &m, const WsjtxEndpoint &from, bool &isNew)
{
    // One program may run several instances ("WSJT-X - rig2"), each with its own socket.
    const auto found = std::find_if(m_instances.begin(), m_instances.end(),
                                    [&](const Instance &i) { return i.id == m.id && i.from == from; });
    isNew = found == m_instances.end();
    if (!isNew)
        return &*found;
    Instance *slot = nullptr;
    if (m_instances.size() < kMaxInstances) {
        slot = &m_instances.emplace_back();
    } else {
        // An instance that sent a Status is a program at work; the others may be made up.
        auto oldest = m_instances.end();
        for (auto it = m_instances.begin(); it != m_instances.end(); ++it)
            if (!it->statusHeard && (oldest == m_instances.end() || it->lastHeard < oldest->lastHeard))
                oldest = it;
        if (oldest == m_instances.end())
            return nullptr;
        slot = &*oldest;
        *slot = Instance{};
    }
    slot->id = m.id;
    slot->from = from;
    return slot;
}

std::vector<WsjtxDatagram> WsjtxInstances::heard(const WsjtxMessage &m, const WsjtxEndpoint &from, std::int64_t nowMs)
{
    std::vector<WsjtxDatagram> out;
    // What servers send to instances (a Location like ours, a Reply, a Replay ...) is no instance
    // speaking: on a shared group other servers' traffic may pass by.
    if (!isInstanceMessage(m.type))
        return out;
    if (m.type == static_cast<std::uint32_t>(WsjtxType::Close)) {
        std::erase_if(m_instances, [&](const Instance &i) { return i.id == m.id && i.from == from; });
        return out;
    }
    bool isNew = false;
    Instance *const found = instanceFor(m, from, isNew);
    if (!found)
        return out;
    Instance &i = *found;
    i.lastHeard = nowMs;
    i.schema = std::max(i.schema, answerSchema(m));
    if (m.deGrid) {
        i.statusHeard = true;
        i.deGrid = *m.deGrid;
    }
    // Again at each heartbeat until a Status shows the grid: WSJT-X ignores a Location while
    // "Accept UDP requests" is off, and the user may tick it later.
    const bool heartbeat = m.type == static_cast<std::uint32_t>(WsjtxType::Heartbeat);
    if (isNew || (heartbeat && !confirmed(i)))
        answer(i, nowMs, out);
    return out;
}

std::vector<WsjtxDatagram> WsjtxInstances::setGrid(const std::string &grid, std::int64_t nowMs)
{
    std::vector<WsjtxDatagram> out;
    if (grid == m_grid)
        return out;
    m_grid = grid;
    // A change goes out at once: it comes from the receiver, not from the network.
    for (Instance &i : m_instances)
        sendLocation(i, nowMs, out);
    return out;
}

void WsjtxInstances::answer(Instance &i, std::int64_t nowMs, std::vector<WsjtxDatagram> &out)
{
    if (m_grid.empty() || (i.lastSent && !expired(*i.lastSent, nowMs, m_answerIntervalMs)))
        return;
    if (!m_answerWindow || expired(*m_answerWindow, nowMs, m_answerIntervalMs)) {
        m_answerWindow = nowMs;
        m_answersInWindow = 0;
    }
    if (m_answersInWindow >= kMaxAnswersPerInterval)
        return;
    ++m_answersInWindow;
    sendLocation(i, nowMs, out);
}

void WsjtxInstances::sendLocation(Instance &i, std::int64_t nowMs, std::vector<WsjtxDatagram> &out)
{
    if (m_grid.empty())
        return;
    out.push_back({i.from, encodeWsjtxLocation(i.id, m_grid, i.schema)});
    i.lastSent = nowMs;
}

bool WsjtxInstances::confirmed(const Instance &i) const
{
    return !m_grid.empty() && i.statusHeard && equalIgnoringAsciiCase(i.deGrid, m_grid);
}

void WsjtxInstances::forgetSilent(std::int64_t nowMs)
{
    std::erase_if(m_instances, [nowMs](const Instance &i) { return expired(i.lastHeard, nowMs, kSilenceMs); });
}

void WsjtxInstances::restart(std::string failure)
{
    m_instances.clear();
    m_failure = std::move(failure);
}

std::string WsjtxInstances::stateText() const
{
    if (!m_failure.empty())
        return "WSJT-X: " + m_failure;
    if (m_instances.empty())
        return "WSJT-X: waiting";
    if (m_grid.empty())
        return "WSJT-X: no grid yet";
    const auto total = m_instances.size();
    const auto done = static_cast<std::size_t>(
        std::count_if(m_instances.begin(), m_instances.end(), [this](const Instance &i) { return confirmed(i); }));
    if (done == total)
        return "WSJT-X: " + m_grid + " \u2713";
    if (done > 0)
        return "WSJT-X: " + m_grid + " \u2713 " + std::to_string(done) + " of " + std::to_string(total);
    return "WSJT-X: " + m_grid + " sent";
}

} // namespace tolvanic
