#pragma once
// A serial port as a byte source, over QSerialPort, on the thread that owns it: every read is
// stamped with the monotonic clock and delivered whole.
#include "serial/byte_source.h"
#include "serial/gpsd_endpoint.h"

#include <QObject>
#include <QSerialPort>
#include <QString>

#include <cstdint>
#include <optional>

namespace tolvanic {

class SerialPortSource : public QObject, public ByteSource {
    Q_OBJECT
public:
    explicit SerialPortSource(QObject *parent = nullptr);
    ~SerialPortSource() override;

    // The device of the next opening, and the COM number it was mapped from (0: given as a path),
    // for the explanation of a refusal.
    void setDevice(const QString &path, int comNumber);
    // Off, a refused opening says only that: a retry once a second must not scan /proc or wait
    // for gpsd each time.
    void setExplainRefusals(bool on) { m_explainRefusals = on; }
    // Where gpsd is asked whether it holds a refused device; unset: TOLVANIC_GPSD or
    // localhost:2947.
    void setGpsdEndpoint(const GpsdEndpoint &endpoint) { m_gpsdEndpoint = endpoint; }
    // The device of the current opening.
    const QString &openPath() const { return m_openPath; }

    void open() override;
    void close() override;
    bool isOpen() const override { return m_port.isOpen(); }
    void setSpeed(std::int32_t baud) override;
    std::string name() const override;
    bool bytesWaiting() const override { return m_port.isOpen() && m_port.bytesAvailable() > 0; }

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);

    QSerialPort m_port;
    QString m_path;
    QString m_openPath;
    int m_comNumber = 0;
    std::int32_t m_baud = 9600;
    bool m_explainRefusals = true;
    std::optional<GpsdEndpoint> m_gpsdEndpoint;
    bool m_firstReadOfOpening = false;
    bool m_delivering = false;
    // Counts openings and closings: a handler that closes the port stops the delivery under way.
    std::uint64_t m_generation = 0;
};

} // namespace tolvanic
