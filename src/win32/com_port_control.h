#pragma once
// The port as the window model and the console drive it: a ComPort behind PortControl, with
// the received bytes and the loss of the device as callbacks. Driven from its owner's loop:
// wait for readEvent() (MsgWaitForMultipleObjects in the window, WaitForMultipleObjects in the
// console) and call service() when it is signalled.
#include "serial/port_control.h"
#include "win32/com_port.h"

#include <functional>
#include <string>
#include <string_view>

namespace tolvanic::win32 {

class ComPortControl : public PortControl {
public:
    // Each run of received bytes, as read.
    std::function<void(std::string_view bytes)> onBytes;
    // Once per loss of an open device, with the message the Linux build gives in its place.
    std::function<void(const std::string &message)> onLost;

    void setComNumber(int n) override;
    int comNumber() const override;
    void setBaud(std::int32_t baud) override; // throws SerialError when refused
    std::int32_t baud() const override;
    void setOpen(bool open) override;         // throws SerialError when the port refuses
    bool isOpen() const override;
    void useGpsd(bool) override {}            // gpsd is a Linux source
    void setMonitoring(bool on) override;
    bool monitoring() const;
    std::string deviceFile() const override;  // "\\.\COM<n>"

    // A HANDLE while open, else null.
    void *readEvent() const;
    void service();

private:
    ComPort m_port;
    int m_comNumber = 0;
    std::int32_t m_baud = 9600;
    bool m_monitoring = false;
};

} // namespace tolvanic::win32
