#pragma once
// The port as every front end drives it: a COM number or a device path and a speed, or gpsd;
// open and closed through PortControl. It chooses the source of each opening (the platform's
// serial handle, or gpsd), counts the openings so that a handler can tell whether the bytes
// under way are still of this one, keeps the receive light, retries the source after a loss
// once a second (ReopenOnLoss) and reports the loss, the return, another device at the port and
// gpsd's news. Each read goes straight to the sink; no view stands in between.
#include "link/gpsd_client.h"
#include "link/link_platform.h"
#include "link/port_sink.h"
#include "link/serial_source.h"
#include "serial/com_port_map.h"
#include "serial/device_identity.h"
#include "serial/gpsd_endpoint.h"
#include "serial/port_control.h"
#include "serial/reopen_on_loss.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tolvanic::link {

class PortLink final : public PortControl {
public:
    // How long the receive light stays lit after a delivery with nothing more waiting: short,
    // yet long enough to be seen as a flash.
    static constexpr int kLightOffDelayMs = 55;

    // What follows a loss, and the light. Each may be left unset.
    struct Reports {
        // The open source failed; it is closed already. The half line it left must go.
        std::function<void()> sourceLost;
        // The loss, once, in words for the user.
        std::function<void(const std::string &message)> lossReported;
        // The lost source is open again: its name.
        std::function<void(const std::string &source)> sourceBack;
        // Another device stands at the lost one's port (its name), or none any more (empty).
        std::function<void(const std::string &device)> otherDevice;
        // News of the source that is no loss, said once: gpsd answers but has no receiver.
        std::function<void(const std::string &message)> notice;
        std::function<void(bool lit)> receiveLight;
    };

    PortLink(LinkPlatform &platform, ComPortMap map);
    ~PortLink() override;
    PortLink(const PortLink &) = delete;
    PortLink &operator=(const PortLink &) = delete;

    // Where each read goes; none: reads are dropped. The window model is made after its port,
    // so it is given here.
    void setSink(PortSink *sink) { m_sink = sink; }
    void setReports(Reports reports) { m_reports = std::move(reports); }
    // What a retry opens again; unset: setOpen(true). The window's port lists reopen through
    // themselves, so that what they show follows.
    void setReopen(std::function<void()> reopen) { m_reopen = std::move(reopen); }

    // PortControl
    void setComNumber(int n) override { m_comNumber = n; }
    int comNumber() const override { return m_comNumber; }
    void setBaud(std::int32_t baud) override;
    std::int32_t baud() const override { return m_baud; }
    // Serial ports open at once or throw SerialError. gpsd is connected to in the background:
    // the link counts as open from the start, and the source's return or loss follows.
    void setOpen(bool open) override;
    bool isOpen() const override { return m_serial.isOpen() || m_gpsd.isOpen(); }
    void useGpsd(bool on) override { m_useGpsd = on; }
    void setMonitoring(bool on) override;
    std::string deviceFile() const override { return devicePath(); }

    // A device path that replaces the COM number's mapping at the next opening (the console's
    // --port /dev/ttyX); empty goes back to the map.
    void setDevicePath(std::string path) { m_devicePath = std::move(path); }
    // The open device, or the one that the next opening uses.
    std::string devicePath() const;
    // Where gpsd listens, for the next opening through gpsd and for asking whether it holds a
    // device that will not open.
    void setGpsdEndpoint(const GpsdEndpoint &endpoint);
    const GpsdEndpoint &gpsdEndpoint() const { return m_gpsd.endpoint(); }
    // How long gpsd may be silent before it is asked, and how long it has to answer; tests
    // shorten them.
    void setGpsdSilenceLimits(int quietMs, int answerMs) { m_gpsd.setSilenceLimits(quietMs, answerMs); }
    bool usesGpsd() const { return m_useGpsd; }
    // The device path, or "gpsd at host:port", for messages.
    std::string sourceName() const;
    // The device at devicePath() now; nothing for gpsd, or when no device is there.
    std::optional<DeviceIdentity> deviceIdentity() const;

    bool monitoring() const { return m_monitoring; }
    bool receiveLightLit() const { return m_lit; }
    // After a loss, until the source is back or someone chooses.
    bool retrying() const { return m_retry.retrying(); }

private:
    void listenTo(ByteSource &source);
    void onBytes(const std::optional<PortRead> &stamp, std::string_view bytes);
    void onLost(const std::string &message);
    void onReady();
    void closeSource();
    void setLit(bool lit);
    void onLightTimeout();
    // Off kLightOffDelayMs from now, unless bytes wait then.
    void startLightTimer();
    bool gpsdChosen() const;
    void followRetries();

    Timers &m_timers;
    ComPortMap m_map;
    PortSink *m_sink = nullptr;
    SerialSource m_serial;
    GpsdClient m_gpsd;
    Reports m_reports;
    std::function<void()> m_reopen;
    ReopenOnLoss m_retry;
    Timers::Id m_retryTimer = 0;
    Timers::Id m_lightTimer = 0;
    std::string m_devicePath;
    int m_comNumber = 0;
    std::int32_t m_baud = 9600;
    bool m_useGpsd = false;
    bool m_monitoring = false;
    bool m_lit = false;
    bool m_explainRefusals = true;
    std::uint64_t m_openRequests = 0;
    // Counts openings and closings, and outlives the link: a handler that closes the port, or
    // ends the link, stops the delivery under way.
    std::shared_ptr<std::uint64_t> m_generation = std::make_shared<std::uint64_t>(0);
};

} // namespace tolvanic::link
