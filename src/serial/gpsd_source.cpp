#include "serial/gpsd_source.h"

#include <utility>

namespace tolvanic {

GpsdSource::GpsdSource(QObject *parent) : QObject(parent)
{
    connect(&m_gpsd, &GpsdConnection::nmeaReceived, this, &GpsdSource::onLines);
    connect(&m_gpsd, &GpsdConnection::lost, this, &GpsdSource::onLost);
    connect(&m_gpsd, &GpsdConnection::connected, this, [this] {
        if (m_events.ready)
            m_events.ready();
    });
    connect(&m_gpsd, &GpsdConnection::noReceiver, this, [this](const QString &news) {
        if (m_events.notice)
            m_events.notice(news.toStdString());
    });
}

GpsdSource::~GpsdSource()
{
    m_gpsd.disconnect(this);
}

std::string GpsdSource::name() const
{
    return "gpsd at " + hostPortText(m_gpsd.isOpen() ? m_gpsd.endpoint() : m_endpoint);
}

void GpsdSource::open()
{
    m_gpsd.open(m_endpoint);
    ++m_generation;
}

void GpsdSource::close()
{
    m_gpsd.close();
    m_pending.clear();
    ++m_generation;
}

void GpsdSource::onLines(const QByteArray &lines)
{
    m_pending.append(lines);
    // As for a serial port: a nested event loop in a handler leaves the lines to the outer loop.
    if (m_delivering)
        return;
    const std::uint64_t generation = m_generation;
    // Reset also when a handler throws, or the source would never deliver again.
    struct DeliveryScope {
        bool &delivering;
        ~DeliveryScope() { delivering = false; }
    } scope{m_delivering = true};
    while (m_generation == generation && !m_pending.isEmpty()) {
        const QByteArray data = std::exchange(m_pending, {});
        if (m_events.bytes)
            m_events.bytes(std::nullopt, std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
    }
}

void GpsdSource::onLost(const QString &message)
{
    close();
    if (m_events.lost)
        m_events.lost(message.toStdString());
}

} // namespace tolvanic
