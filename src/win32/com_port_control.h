#pragma once
// The port as the window model and the console drive it: a ComPort behind PortControl, with
// the received bytes and the loss of the device as callbacks. Driven from its owner's loop:
// wait for readEvent() (MsgWaitForMultipleObjects in the window, WaitForMultipleObjects in the
// console) and call service() when it is signalled. Refusals and losses are worded as the Linux
// serial component words them, with Windows' reasons.
#include "core/burst_timing.h"
#include "serial/port_control.h"
#include "link/win32/com_port.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tolvanic::win32 {

class ComPortControl : public PortControl {
public:
    // Each read's stamp, before its bytes go to onBytes: the clock check measures from a burst's
    // first byte. A handler may close or reopen the port, which drops the read's bytes.
    std::function<void(const PortRead &read)> onRead;
    // Each run of received bytes, as read.
    std::function<void(std::string_view bytes)> onBytes;
    // Once per loss of an open device, with the message the Linux build gives in its place:
    // "Lost \\.\COM<n>: <the system's reason>". The port is closed already.
    std::function<void(const std::string &message)> onLost;
    // After each opening.
    std::function<void()> onReady;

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
    // Counts the calls of setOpen, so that a retry after a loss can tell that someone chose
    // otherwise since (ReopenOnLoss).
    std::uint64_t openRequests() const { return m_openRequests; }
    // Counts openings, closings and losses: a handler that sees it change knows that the bytes
    // under way belong to an opening that is over.
    std::uint64_t generation() const { return m_generation; }

    // A HANDLE while open, else null: watch it after each opening (onReady, or a setOpen that
    // returned) and no longer after a loss or a close.
    void *readEvent() const;
    // Takes the finished read, if any, to onRead and onBytes, or the loss to onLost, and starts
    // the next read. Never blocks.
    void service();

private:
    ComPort m_port;
    int m_comNumber = 0;
    std::int32_t m_baud = 9600;
    bool m_monitoring = false;
    bool m_firstReadOfOpening = false;
    std::uint64_t m_openRequests = 0;
    // Counts openings and closings: a handler that closes the port stops the delivery under way.
    std::uint64_t m_generation = 0;
};

} // namespace tolvanic::win32
