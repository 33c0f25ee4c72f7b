#pragma once
// The COM port as the window drives it: the port lists open and close it through PortControl;
// this keeps its read event watched by the loop while it is open, and follows a lost device
// with the retries every front end has (reported once, tried again every second).
#include "serial/port_control.h"
#include "serial/reopen_on_loss.h"
#include "win32/com_port_control.h"
#include "link/win32/event_loop.h"

#include <functional>
#include <string>
#include <string_view>

namespace tolvanic::win32 {

class WatchedPort final : public PortControl {
public:
    WatchedPort(ComPortControl &port, EventLoop &loop);
    ~WatchedPort() override;

    // Each read's stamp, then its bytes with whether they still belong to the opening that read them.
    std::function<void(const PortRead &read)> onRead;
    std::function<void(std::string_view bytes, std::function<bool()> stillCurrent)> onBytes;
    // The device went away: the half line must go.
    std::function<void()> onLost;
    // The loss, once, and the device back.
    ReopenOnLoss &retries() { return m_retries; }
    // What the retries open again.
    void setReopen(std::function<void()> reopen) { m_reopen = std::move(reopen); }

    void setComNumber(int n) override { m_port.setComNumber(n); }
    int comNumber() const override { return m_port.comNumber(); }
    void setBaud(std::int32_t baud) override { m_port.setBaud(baud); }
    std::int32_t baud() const override { return m_port.baud(); }
    void setOpen(bool open) override;
    bool isOpen() const override { return m_port.isOpen(); }
    void useGpsd(bool on) override { m_port.useGpsd(on); }
    void setMonitoring(bool on) override { m_port.setMonitoring(on); }
    bool monitoring() const { return m_port.monitoring(); }
    std::string deviceFile() const override { return m_port.deviceFile(); }

private:
    // The loop watches the read event of the port as it is now.
    void followReadEvent();
    void startRetrying();

    ComPortControl &m_port;
    EventLoop &m_loop;
    void *m_watched = nullptr;
    int m_retryTimer = 0;
    std::function<void()> m_reopen;
    ReopenOnLoss m_retries;
};

} // namespace tolvanic::win32
