/*
 * Drives a COM port from its owner's loop and turns finished reads into callbacks. The number and
 * baud rate are stored first, and setOpen opens with them; the loop then waits on readEvent and
 * calls service, which delivers a stamp and then the bytes, or reports a loss. A generation
 * counter links the two: setOpen and a loss advance it, and service compares it to notice that a
 * callback ended the opening.
 */
#include "win32/com_port_control.h"

#include "core/clock.h"
#include "core/errors.h"
#include "link/win32/com_port_texts.h"
#include "serial/com_port_map.h"

#include <utility>

#include <windows.h>

namespace tolvanic::win32 {

void ComPortControl::setComNumber(int n)
{
    m_comNumber = n;
}

int ComPortControl::comNumber() const
{
    return m_comNumber;
}

void ComPortControl::setBaud(std::int32_t baud)
{
    // Stored before the port is asked, so a refused rate is still what baud() returns and the next
    // opening uses.
    m_baud = baud;
    if (const unsigned long error = m_port.setBaud(baud))
        throw SerialError(comPortSpeedRefusal(deviceFile(), baud, error));
}

std::int32_t ComPortControl::baud() const
{
    return m_baud;
}

void ComPortControl::setOpen(bool open)
{
    ++m_openRequests;
    if (open == isOpen())
        return;
    ++m_generation;
    if (!open) {
        m_port.close();
        return;
    }
    if (deviceFile().empty())
        throw SerialError("COM" + std::to_string(m_comNumber) + " names no device");
    if (const unsigned long error = m_port.open(m_comNumber, m_baud))
        throw SerialError(comPortRefusal(m_comNumber, error));
    m_firstReadOfOpening = true;
    if (onReady)
        onReady();
}

bool ComPortControl::isOpen() const
{
    return m_port.isOpen();
}

void ComPortControl::setMonitoring(bool on)
{
    m_monitoring = on;
}

bool ComPortControl::monitoring() const
{
    return m_monitoring;
}

std::string ComPortControl::deviceFile() const
{
    return ComPortMap::defaultDevicePath(m_comNumber);
}

void *ComPortControl::readEvent() const
{
    return m_port.readEvent();
}

void ComPortControl::service()
{
    std::string bytes;
    switch (m_port.collect(bytes)) {
    case ComPort::Read::Nothing:
        return;
    case ComPort::Read::Lost: {
        ++m_generation;
        const std::string message = comPortLoss(deviceFile(), m_port.lastError());
        if (onLost)
            onLost(message);
        return;
    }
    case ComPort::Read::Bytes:
        break;
    }
    // Comparing counts catches a reopening too, which isOpen() would miss: closing and reopening
    // in onRead moves 5 to 7, and the old bytes are dropped.
    const std::uint64_t generation = m_generation;
    const PortRead read{monotonicMilliseconds(), m_baud, std::exchange(m_firstReadOfOpening, false)};
    if (onRead) {
        onRead(read);
        if (m_generation != generation)
            return;
    }
    if (onBytes)
        onBytes(bytes);
}

} // namespace tolvanic::win32
