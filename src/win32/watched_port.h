#pragma once
// The COM port as the window drives it: the port lists open and close it through PortControl;
// this keeps its read event watched by the loop while it is open, counts its openings (so that
// bytes of an earlier opening are told apart) and the requests to open or close it (so that a
// retry after a loss can tell that the user chose otherwise), and follows a lost device with the
// retries every front end has.
#include "serial/port_control.h"
#include "serial/reopen_on_loss.h"
#include "win32/com_port_control.h"
#include "win32/event_loop.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tolvanic::win32 {

class WatchedPort final : public PortControl {
public:
    WatchedPort(ComPortControl &port, EventLoop &loop);
    ~WatchedPort() override;

    // Each run of bytes: whether it is the first of this opening (it may begin inside a
    // burst), and whether it still belongs to the opening that read it.
    std::function<void(std::string_view bytes, bool firstOfOpening, std::function<bool()> stillCurrent)> onBytes;
    // The device went away: the half line must go.
    std::function<void()> onLost;
    // The loss, once, and the device back; what the retries open again.
    ReopenOnLoss &retries() { return m_retries; }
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
    std::uint64_t m_opening = 0;
    bool m_firstRead = false;
    std::uint64_t m_openRequests = 0;
    int m_retryTimer = 0;
    std::function<void()> m_reopen;
    ReopenOnLoss m_retries;
};

} // namespace tolvanic::win32
