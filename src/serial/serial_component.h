#pragma once
// Our serial component over QSerialPort: a COM number and speed, open/close, line-feed triggers,
// and the two notifications that feed the line assembly, all on the thread that owns it (the GUI
// thread). Every byte up to and including a line feed is delivered through triggerAvail before
// triggerData reports that line feed; every read is stamped (readStamped) before its bytes go out.
#include "core/burst_timing.h"
#include "serial/com_port_map.h"
#include "serial/gpsd_connection.h"
#include "serial/gpsd_endpoint.h"
#include "serial/line_assembly.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

namespace tolvanic {

class SerialComponent : public QObject {
    Q_OBJECT
public:
    // How long the receive light stays lit after a delivery with nothing more waiting: short,
    // yet long enough to be seen as a flash.
    static constexpr int kLightOffDelayMs = 55;

    explicit SerialComponent(ComPortMap map, QObject *parent = nullptr);
    ~SerialComponent() override;

    void setComNumber(int n);   // takes effect at the next opening
    int comNumber() const { return m_comNumber; }
    void setBaud(std::int32_t baud); // at once on an open port; throws SerialError when refused
    std::int32_t baud() const { return m_baud; }
    // Serial ports open at once or throw SerialError. gpsd is connected to in the background:
    // the component counts as open from the start, and deviceReady or deviceLost follows.
    void setOpen(bool open);
    bool isOpen() const { return m_port.isOpen() || m_gpsd.isOpen(); }
    // Off, a refused opening says only that: a retry once a second asks whether the device is
    // back and must not scan /proc or wait for gpsd each time.
    void setExplainRefusals(bool on) { m_explainRefusals = on; }
    // Counts the calls of setOpen, so that a retry can tell that someone chose otherwise since.
    std::uint64_t openRequests() const { return m_openRequests; }
    // A trigger that fires at every received line feed; its handle is what triggerData reports.
    // Throws SerialError on a closed port. Closing removes every trigger.
    std::uint16_t addLineFeedTrigger();
    void removeTrigger(std::uint16_t handle); // acts only while open
    void setMonitoring(bool on); // the receive light

    // A device path that replaces the COM number's mapping at the next opening (the console's
    // --port /dev/ttyX); empty goes back to the map.
    void setDevicePath(const QString &path) { m_devicePath = path; }
    // The open device, or the one that the next opening uses.
    QString devicePath() const;

    // Where gpsd listens, and whether the next opening reads gpsd in place of the device.
    void setGpsdEndpoint(const GpsdEndpoint &endpoint) { m_gpsdEndpoint = endpoint; }
    const GpsdEndpoint &gpsdEndpoint() const { return m_gpsdEndpoint; }
    void useGpsd(bool on) { m_useGpsd = on; }
    // How long gpsd may be silent before it is asked, and how long it has to answer; tests
    // shorten them.
    void setGpsdSilenceLimits(int quietMs, int answerMs) { m_gpsd.setSilenceLimits(quietMs, answerMs); }
    bool usesGpsd() const { return m_useGpsd; }
    // The device path, or "gpsd at host:port", for messages.
    QString sourceName() const;

    bool monitoring() const { return m_monitoring; }
    bool receiveLightLit() const { return m_lit; }

    // The next received byte; only valid inside a triggerAvail handler, for `count` calls.
    char takeByte();

signals:
    // A read from the device, stamped with the monotonic clock, before its bytes are delivered.
    void readStamped(const tolvanic::PortRead &read);
    void triggerAvail(quint16 count);
    void triggerData(quint16 handle);
    // The open device failed (unplugged); the port is closed already. Emitted once per loss.
    void deviceLost(const QString &message);
    // The source delivers: a serial port has opened, or gpsd has answered.
    void deviceReady();
    // News of the source that is no loss, said once: gpsd answers but has no receiver.
    void deviceNotice(const QString &message);
    void receiveLight(bool lit);

private:
    struct DeliveryScope; // marks a delivery under way
    void onReadyRead();
    void onGpsdLines(const QByteArray &lines);
    void onGpsdLost(const QString &message);
    void onError(QSerialPort::SerialPortError error);
    void deliver(const QByteArray &data);
    bool deliverBytes(const char *begin, qsizetype count);
    void closePort();
    void setLit(bool lit);
    void onLightTimeout();

    ComPortMap m_map;
    QSerialPort m_port;
    GpsdConnection m_gpsd;
    GpsdEndpoint m_gpsdEndpoint;
    bool m_useGpsd = false;
    QByteArray m_gpsdPending; // lines that came while a delivery was under way
    QTimer m_lightTimer;
    QString m_devicePath;
    QString m_openPath; // the device of the current opening, for messages
    int m_comNumber = 0;
    std::int32_t m_baud = 9600;
    bool m_monitoring = false;
    bool m_lit = false;
    bool m_delivering = false;
    bool m_firstReadOfOpening = false;
    // Counts openings and closings: a handler that closes the port stops the delivery under way.
    std::uint64_t m_generation = 0;
    std::uint64_t m_openRequests = 0;
    bool m_explainRefusals = true;
    std::vector<std::uint16_t> m_triggers; // reported in the order they were added
    std::uint16_t m_lastHandle = 0;
    const char *m_takeFrom = nullptr;
    qsizetype m_takeLeft = 0;
};

// Feeds the line assembly from the component, as the window and the console both do: every byte
// of triggerAvail to appendByte, every triggerData to lineEvent, and, given a BurstTiming, every
// read's stamp to it. afterLine runs after each line
// event with the exception that escaped it, or null. Give afterLine whenever the handlers may
// throw: an exception must not cross the event loop. The connections end with the component.
void connectLineAssembly(SerialComponent &port, LineAssembly &lines,
                         std::function<void(std::exception_ptr)> afterLine = {}, BurstTiming *burst = nullptr);

} // namespace tolvanic
