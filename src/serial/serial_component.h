#pragma once
// Our serial component over QSerialPort: a COM number and speed, open/close, data triggers, and
// the two notifications that feed the line assembly, all on the thread that owns it (the GUI
// thread). Every byte ahead of a trigger's match is delivered through triggerAvail before
// triggerData reports that match.
#include "serial/com_port_map.h"
#include "serial/line_assembly.h"
#include "serial/port_selection.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <exception>
#include <functional>
#include <string_view>
#include <vector>

namespace tolvanic {

class SerialComponent : public QObject, public SerialPortControl {
    Q_OBJECT
public:
    // How long the receive light stays lit after a delivery with nothing more waiting: short,
    // yet long enough to be seen as a flash.
    static constexpr int kLightOffDelayMs = 55;

    explicit SerialComponent(ComPortMap map, QObject *parent = nullptr);
    ~SerialComponent() override;

    void setComNumber(int n) override;
    int comNumber() const override { return m_comNumber; }
    void setBaud(std::int32_t baud) override;
    std::int32_t baud() const override { return m_baud; }
    void setOpen(bool open) override;
    bool isOpen() const override { return m_port.isOpen(); }
    std::uint16_t addDataTrigger(std::string_view text, bool ignoreCase) override;
    void removeTrigger(std::uint16_t handle) override;
    void setMonitoring(bool on) override;

    // A device path that replaces the COM number's mapping at the next opening (the console's
    // --port /dev/ttyX); empty goes back to the map.
    void setDevicePath(const QString &path) { m_devicePath = path; }
    // The open device, or the one that the next opening uses.
    QString devicePath() const;

    bool monitoring() const { return m_monitoring; }
    bool receiveLightLit() const { return m_lit; }

    // The next received byte; only valid inside a triggerAvail handler, for `count` calls.
    char takeByte();

signals:
    void triggerAvail(quint16 count);
    void triggerData(quint16 handle);
    // The open device failed (unplugged); the port is closed already. Emitted once per loss.
    void deviceLost(const QString &message);
    void receiveLight(bool lit);

private:
    struct Trigger {
        std::uint16_t handle;
        QByteArray text; // folded to lower case when ignoreCase
        bool ignoreCase;
    };

    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void deliver(const QByteArray &data);
    bool deliverBytes(const char *begin, qsizetype count);
    bool matchesAt(const Trigger &trigger) const;
    void closePort();
    void setLit(bool lit);
    void onLightTimeout();

    ComPortMap m_map;
    QSerialPort m_port;
    QTimer m_lightTimer;
    QString m_devicePath;
    QString m_openPath; // the device of the current opening, for messages
    int m_comNumber = 0;
    std::int32_t m_baud = 9600;
    bool m_monitoring = false;
    bool m_lit = false;
    bool m_delivering = false;
    // Counts openings and closings: a handler that closes the port stops the delivery under way.
    std::uint64_t m_generation = 0;
    std::vector<Trigger> m_triggers;
    std::uint16_t m_lastHandle = 0;
    QByteArray m_recent; // the last bytes received, as long as the longest trigger
    const char *m_takeFrom = nullptr;
    qsizetype m_takeLeft = 0;
};

// Feeds the line assembly from the component, as the window and the console both do: every byte
// of triggerAvail to appendByte, every triggerData to lineEvent. afterLine runs after each line
// event with the exception that escaped it, or null. Give afterLine whenever the handlers may
// throw: an exception must not cross the event loop. The connections end with the component.
void connectLineAssembly(SerialComponent &port, LineAssembly &lines,
                         std::function<void(std::exception_ptr)> afterLine = {});

} // namespace tolvanic
