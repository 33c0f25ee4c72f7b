/*
 * Drives one COM port for an owner's event loop and turns Win32 failures into worded messages.
 * Opening starts a read; when its event is signalled the owner calls service(), which collects the
 * result and passes it to the callbacks: stamp first, then bytes, or the loss alone. Refused
 * openings and baud changes throw SerialError instead. A generation counter ties each delivery to
 * the opening it came from.
 */
#include "win32/com_port_control.h"

#include "core/clock.h"
#include "core/errors.h"
#include "serial/com_port_map.h"
#include "serial/open_refusal.h"

#include <utility>

#include <windows.h>

namespace tolvanic::win32 {

namespace {

RefusalCause causeOf(unsigned long error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return RefusalCause::Busy; // a COM port opens unshared: another program has it
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_REMOVED:
        return RefusalCause::Missing;
    default:
        return RefusalCause::Other;
    }
}

} // namespace

std::string comPortRefusal(int comNumber, unsigned long error)
{
    RefusalFacts facts;
    facts.comNumber = comNumber;
    facts.devicePath = ComPortMap::defaultDevicePath(comNumber);
    facts.cause = causeOf(error);
    facts.otherReason = systemMessage(error);
    facts.systemComNumbers = true;
    return tolvanic::refusalMessage(facts);
}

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
    // Stored before the port is asked, so a closed port, which reports no error, gets this rate at
    // its next opening.
    m_baud = baud;
    if (const unsigned long error = m_port.setBaud(baud))
        throw SerialError("Cannot set " + deviceFile() + " to " + std::to_string(baud) + " baud: " + systemMessage(error));
}

std::int32_t ComPortControl::baud() const
{
    return m_baud;
}

void ComPortControl::setOpen(bool open)
{
    // Counted before the early return, so a request that changes nothing still shows as a choice
    // made.
    ++m_openRequests;
    if (open == isOpen())
        return;
    // Raised before the attempt, so a refused opening counts too.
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
        const unsigned long error = m_port.lastError();
        const std::string message = "Lost " + deviceFile() + ": " + (error ? systemMessage(error) : "the device hung up");
        if (onLost)
            onLost(message);
        return;
    }
    case ComPort::Read::Bytes:
        break;
    }
    // Closing and reopening inside onRead leaves isOpen() true but moves the generation on by two,
    // say from 4 to 6, so the old bytes are still dropped.
    const std::uint64_t generation = m_generation;
    // The exchange clears the flag, so one read per opening is marked as first.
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
