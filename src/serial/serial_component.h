#pragma once
// Our serial component: a COM number and speed, or gpsd, open/close, and the received bytes that
// feed the line assembly, all on the thread that owns it (the GUI thread). It chooses the byte
// source of each opening (a serial port or gpsd) and speaks for it: every read is stamped
// (readStamped, device reads only) before its bytes go out (bytesReceived).
#include "core/burst_timing.h"
#include "serial/com_port_map.h"
#include "serial/device_identity.h"
#include "serial/gpsd_endpoint.h"
#include "serial/gpsd_source.h"
#include "serial/line_assembly.h"
#include "serial/port_control.h"
#include "serial/reopen_on_loss.h"
#include "serial/serial_port_source.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolvanic {

class SerialComponent : public QObject, public PortControl {
    Q_OBJECT
public:
    // How long the receive light stays lit after a delivery with nothing more waiting: short,
    // yet long enough to be seen as a flash.
    static constexpr int kLightOffDelayMs = 55;

    explicit SerialComponent(ComPortMap map, QObject *parent = nullptr);
    ~SerialComponent() override;

    void setComNumber(int n) override; // takes effect at the next opening
    int comNumber() const override { return m_comNumber; }
    void setBaud(std::int32_t baud) override; // at once on an open port; throws SerialError when refused
    std::int32_t baud() const override { return m_baud; }
    // Serial ports open at once or throw SerialError. gpsd is connected to in the background:
    // the component counts as open from the start, and deviceReady or deviceLost follows.
    void setOpen(bool open) override;
    bool isOpen() const override { return m_port.isOpen() || m_gpsd.isOpen(); }
    // Counts openings and closings: a handler that sees it change knows that the bytes under
    // way belong to an opening that is over.
    std::uint64_t generation() const { return m_generation; }
    // Off, a refused opening says only that: a retry once a second asks whether the device is
    // back and must not scan /proc or wait for gpsd each time.
    void setExplainRefusals(bool on) { m_explainRefusals = on; }
    // Counts the calls of setOpen, so that a retry can tell that someone chose otherwise since.
    std::uint64_t openRequests() const { return m_openRequests; }
    void setMonitoring(bool on) override; // the receive light

    // A device path that replaces the COM number's mapping at the next opening (the console's
    // --port /dev/ttyX); empty goes back to the map.
    void setDevicePath(const QString &path) { m_devicePath = path; }
    // The open device, or the one that the next opening uses.
    QString devicePath() const;
    std::string deviceFile() const override { return devicePath().toStdString(); }

    // Where gpsd listens, and whether the next opening reads gpsd in place of the device. A
    // device that will not open makes us ask the same gpsd whether it holds the device.
    void setGpsdEndpoint(const GpsdEndpoint &endpoint)
    {
        m_gpsd.setEndpoint(endpoint);
        m_port.setGpsdEndpoint(endpoint);
    }
    const GpsdEndpoint &gpsdEndpoint() const { return m_gpsd.endpoint(); }
    void useGpsd(bool on) override { m_useGpsd = on; }
    // How long gpsd may be silent before it is asked, and how long it has to answer; tests
    // shorten them.
    void setGpsdSilenceLimits(int quietMs, int answerMs) { m_gpsd.setSilenceLimits(quietMs, answerMs); }
    bool usesGpsd() const { return m_useGpsd; }
    // The device path, or "gpsd at host:port", for messages.
    QString sourceName() const;
    // The device at devicePath() now; nothing for gpsd, or when no device is there.
    std::optional<DeviceIdentity> deviceIdentity() const;

    bool monitoring() const { return m_monitoring; }
    bool receiveLightLit() const { return m_lit; }

signals:
    // A read from the device, stamped with the monotonic clock, before its bytes are delivered.
    void readStamped(const tolvanic::PortRead &read);
    // One read's bytes, valid during the call only (copy them to keep them).
    void bytesReceived(const QByteArray &bytes);
    // The open device failed (unplugged); the port is closed already. Emitted once per loss.
    void deviceLost(const QString &message);
    // The source delivers: a serial port has opened, or gpsd has answered.
    void deviceReady();
    // News of the source that is no loss, said once: gpsd answers but has no receiver.
    void deviceNotice(const QString &message);
    void receiveLight(bool lit);

private:
    void listenTo(ByteSource &source);
    void onBytes(const std::optional<PortRead> &stamp, std::string_view bytes);
    void onLost(const std::string &reason);
    void closePort();
    void setLit(bool lit);
    void onLightTimeout();

    ComPortMap m_map;
    SerialPortSource m_port;
    GpsdSource m_gpsd;
    bool m_useGpsd = false;
    QTimer m_lightTimer;
    QString m_devicePath;
    int m_comNumber = 0;
    std::int32_t m_baud = 9600;
    bool m_monitoring = false;
    bool m_lit = false;
    // Counts openings and closings: a handler that closes the port stops the delivery under way.
    std::uint64_t m_generation = 0;
    std::uint64_t m_openRequests = 0;
    bool m_explainRefusals = true;
};

// Feeds the line assembly from the component, as the window and the console both do: every read
// to appendBytes and, given a BurstTiming, every read's stamp to it. afterLine runs after each
// line with the exception that escaped it, or null; give it whenever the handlers may throw: an
// exception must not cross the event loop. afterRun runs after each run of bytes has gone in (see
// LineDelivery). A handler that closes or reopens the component drops the rest of the read. The
// connections end with the component.
void connectLineAssembly(SerialComponent &port, LineAssembly &lines,
                         std::function<void(std::exception_ptr)> afterLine = {}, BurstTiming *burst = nullptr,
                         std::function<void(std::string_view run)> afterRun = {});

// Retries the component after a loss as ReopenOnLoss says, told of the component's loss and
// return and ticked once a second from the first loss. `reopen` opens the component again and
// installs what reception needs. Set the returned object's onLost, onBack and onOtherDevice; it
// lives as long as the component. Make it before the first opening: that is the device it waits for.
ReopenOnLoss &retryAfterLoss(SerialComponent &port, std::function<void()> reopen);

} // namespace tolvanic
