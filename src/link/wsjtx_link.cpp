/*
 * Moves datagrams between a UDP socket and m_instances, which decides what is answered. When the
 * socket is readable, readDatagrams() decodes what came, hands it to m_instances and sends
 * whatever that returns; setGrid() and a repeating timer reach the same table. These paths all end
 * in updateState(), the one place that calls the state handler.
 */
#include "link/wsjtx_link.h"

#include "core/host_port.h"
#include "platform/network_address.h"
#include "station/monotonic_ms.h"
#include "station/wsjtx_message.h"

namespace tolvanic::link {

WsjtxLink::WsjtxLink(LinkPlatform &platform, std::function<void(const std::string &)> stateChanged)
    : m_platform(platform), m_stateChanged(std::move(stateChanged))
{
}

WsjtxLink::~WsjtxLink() { close(); }

void WsjtxLink::close()
{
    // The timer's callback holds `this`, so it must not outlive the link.
    m_platform.timers().cancel(m_silenceTimer);
    m_silenceTimer = 0;
    m_socket.reset();
}

bool WsjtxLink::listen(const std::string &address, std::uint16_t port)
{
    close();
    m_instances.restart();
    m_socket = m_platform.newDatagramSocket();
    const std::string failure = m_socket->bind(address, port);
    if (failure.empty()) {
        m_socket->onReadable([this] { readDatagrams(); });
        // Four checks per kSilenceMs: a silence is noticed at most about a quarter of it late.
        m_silenceTimer = m_platform.timers().every(kSilenceMs / 4, [this] { forgetSilent(); });
    } else {
        m_instances.restart("cannot listen on " + hostPortText({numericAddressText(address), port}) + ": " + failure);
        close();
    }
    // Told last, so that a handler asking localPort() finds the socket bound or already gone.
    updateState();
    return failure.empty();
}

std::uint16_t WsjtxLink::localPort() const { return m_socket && m_socket->isOpen() ? m_socket->localPort() : 0; }

void WsjtxLink::setGrid(const std::string &grid)
{
    send(m_instances.setGrid(grid, monotonicMs()));
    updateState();
}

void WsjtxLink::readDatagrams()
{
    for (int n = 0; n < kDatagramsPerTurn && m_socket; ++n) {
        const std::optional<Datagram> datagram = m_socket->receive();
        if (!datagram)
            break;
        const auto message = decodeWsjtxMessage(datagram->bytes);
        // Port 0 leaves nowhere to send an answer.
        if (message && datagram->from.port > 0)
            send(m_instances.heard(*message, {datagram->from.address, datagram->from.port}, monotonicMs()));
    }
    updateState();
}

void WsjtxLink::send(const std::vector<WsjtxDatagram> &datagrams)
{
    if (!m_socket)
        return;
    for (const WsjtxDatagram &d : datagrams)
        m_socket->send({d.to.address, d.to.port}, d.bytes);
}

void WsjtxLink::forgetSilent()
{
    m_instances.forgetSilent(monotonicMs());
    updateState();
}

void WsjtxLink::updateState()
{
    std::string text = m_instances.stateText();
    if (text == m_state)
        return;
    // Stored before the handler runs, so stateText() already gives it the new text.
    m_state = std::move(text);
    if (m_stateChanged)
        m_stateChanged(m_state);
}

} // namespace tolvanic::link
