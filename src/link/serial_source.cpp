#include "link/serial_source.h"

#include "core/clock.h"

#include <utility>

namespace tolvanic::link {

SerialSource::SerialSource(std::unique_ptr<SerialHandle> handle, Timers &timers) : m_handle(std::move(handle)), m_timers(timers) {}

SerialSource::~SerialSource()
{
    m_timers.cancel(m_later);
    m_handle->close();
}

void SerialSource::setDevice(const std::string &path, int comNumber)
{
    m_path = path;
    m_comNumber = comNumber;
}

void SerialSource::setSpeed(std::int32_t baud)
{
    m_baud = baud;
    if (m_handle->isOpen())
        m_handle->setSpeed(baud);
}

void SerialSource::open()
{
    SerialOpening opening;
    opening.path = m_path;
    opening.comNumber = m_comNumber;
    opening.baud = m_baud;
    opening.explainRefusal = m_explainRefusals;
    opening.gpsdToAsk = m_gpsdToAsk;
    m_handle->open(opening);
    m_openPath = m_path;
    m_firstReadOfOpening = true;
    ++m_generation;
    m_handle->onReadable([this] { onReadable(); });
    if (m_events.ready)
        m_events.ready();
}

void SerialSource::close()
{
    m_handle->close();
    ++m_generation;
}

void SerialSource::serveLater()
{
    if (m_later)
        return;
    m_later = m_timers.after(0, [this] {
        m_later = 0;
        if (m_handle->isOpen())
            onReadable();
    });
}

void SerialSource::onReadable()
{
    // A handler that runs a nested loop must not see a second delivery inside the first: the
    // outer one's next turn takes what came meanwhile.
    if (m_delivering) {
        serveLater();
        return;
    }
    const std::uint64_t generation = m_generation;
    {
        // Reset also when a handler throws, or the port would never deliver again.
        struct DeliveryScope {
            bool &delivering;
            ~DeliveryScope() { delivering = false; }
        } scope{m_delivering = true};
        std::string bytes;
        const PortRead read{monotonicMilliseconds(), m_baud, m_firstReadOfOpening};
        switch (m_handle->read(bytes)) {
        case SerialHandle::Read::Nothing:
            return;
        case SerialHandle::Read::Lost: {
            // The handle is closed already: a dead device must not keep waking us up.
            ++m_generation;
            const std::string message = m_handle->lossMessage();
            if (m_events.lost)
                m_events.lost(message);
            return;
        }
        case SerialHandle::Read::Bytes:
            break;
        }
        m_firstReadOfOpening = false;
        if (m_events.bytes)
            m_events.bytes(read, bytes);
    }
    // Reopened from inside a handler with bytes already waiting: their readiness was taken by
    // the read of the opening before.
    if (m_generation != generation && bytesWaiting())
        serveLater();
}

} // namespace tolvanic::link
