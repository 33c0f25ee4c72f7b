#include "link/gpsd_probe.h"

#include "serial/gpsd_reply.h"

#include <utility>

namespace tolvanic::link {

GpsdProbe::GpsdProbe(std::unique_ptr<StreamSocket> socket, Timers &timers, GpsdEndpoint endpoint, int timeoutMs)
    : m_socket(std::move(socket)), m_timers(timers), m_endpoint(std::move(endpoint)), m_timeoutMs(timeoutMs)
{
    // A refusal comes only once every address of the name has refused.
    m_socket->setEvents({[this] { onConnected(); }, [this] { onReadable(); }, {},
                         [this](const std::string &) { finish(false); }});
}

GpsdProbe::~GpsdProbe()
{
    m_socket->setEvents({});
    m_socket->close();
    m_timers.cancel(m_deadline);
}

std::optional<bool> GpsdProbe::answer()
{
    if (m_state == State::Idle && !m_announcing)
        ask();
    return m_answer;
}

void GpsdProbe::startDeadline(int ms)
{
    m_timers.cancel(m_deadline);
    m_deadline = m_timers.after(ms, [this] {
        m_deadline = 0;
        onDeadline();
    });
}

void GpsdProbe::ask()
{
    m_state = State::Asking;
    m_received.clear();
    startDeadline(m_timeoutMs);
    m_socket->connect(m_endpoint.host, m_endpoint.port);
}

void GpsdProbe::onConnected()
{
    // A late connection has its full time for the answer.
    if (m_state == State::Late) {
        m_state = State::Asking;
        startDeadline(m_timeoutMs);
    }
    const std::string_view question = kGpsdDevicesQuestion;
    // A fresh connection takes a few bytes at once; one that does not is given up at the deadline.
    m_socket->write(question);
}

void GpsdProbe::onReadable()
{
    char buffer[4096];
    for (std::size_t n; (n = m_socket->read(buffer, sizeof buffer)) > 0;) {
        m_received.append(buffer, n);
        std::size_t lineFeed;
        while ((lineFeed = m_received.find('\n')) != std::string::npos) {
            // The VERSION banner, or a report of a gpsd that another client set talking, may come first.
            const bool devices = lineFeed < kGpsdMaxReplyLine &&
                                 gpsdDevicesReply(std::string_view(m_received).substr(0, lineFeed + 1)).has_value();
            m_received.erase(0, lineFeed + 1);
            if (devices) {
                finish(true);
                return;
            }
        }
        if (m_received.size() >= kGpsdMaxReplyLine) {
            finish(false);
            return;
        }
    }
}

void GpsdProbe::onDeadline()
{
    if (m_state == State::Late) {
        drop();
        return;
    }
    if (!m_socket->isConnected() && m_socket->isOpen()) {
        // The name is still being looked up, or its addresses tried: no gpsd for now.
        m_state = State::Late;
        startDeadline(kLateLimitMs);
        settle(false);
        return;
    }
    finish(false);
}

void GpsdProbe::drop()
{
    m_state = State::Idle;
    m_timers.cancel(std::exchange(m_deadline, 0));
    m_socket->close();
    m_received.clear();
}

void GpsdProbe::finish(bool answered)
{
    if (m_state == State::Idle)
        return;
    drop();
    settle(answered);
}

void GpsdProbe::settle(bool answered)
{
    const std::optional<bool> before = std::exchange(m_answer, answered);
    if (before == m_answer || !onAnswerChanged)
        return;
    struct Announcing {
        bool &flag;
        ~Announcing() { flag = false; }
    } announcing{m_announcing = true};
    onAnswerChanged();
}

} // namespace tolvanic::link
