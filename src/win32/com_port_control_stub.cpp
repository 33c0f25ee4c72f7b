// Stand-in until the COM port's own implementation is merged: a port that is never there.
#include "core/errors.h"
#include "win32/com_port_control.h"

namespace tolvanic::win32 {

// Empty, since the constructor leaves m_state null.
struct ComPort::State {};
ComPort::ComPort() : m_state(nullptr) {}
ComPort::~ComPort() = default;

void ComPortControl::setComNumber(int n) { m_comNumber = n; }
int ComPortControl::comNumber() const { return m_comNumber; }
void ComPortControl::setBaud(std::int32_t baud) { m_baud = baud; }
std::int32_t ComPortControl::baud() const { return m_baud; }
// Closing is accepted silently and opening throws, so the false that isOpen() reports holds after
// either call.
void ComPortControl::setOpen(bool open)
{
    if (open)
        throw SerialError("not yet");
}
bool ComPortControl::isOpen() const { return false; }
void ComPortControl::setMonitoring(bool on) { m_monitoring = on; }
bool ComPortControl::monitoring() const { return m_monitoring; }
// Number 12 gives \\.\COM12. Win32 needs this device form for COM10 and above, and it works for
// the lower numbers too.
std::string ComPortControl::deviceFile() const { return "\\\\.\\COM" + std::to_string(m_comNumber); }
void *ComPortControl::readEvent() const { return nullptr; }
void ComPortControl::service() {}

} // namespace tolvanic::win32
