#pragma once
// gpsd as a byte source: the receiver's NMEA that gpsd relays, without gpsd's own reports, on
// the thread that owns it. The connection is made in the background: the source counts as open
// from the start, and ready or lost follows.
#include "serial/byte_source.h"
#include "serial/gpsd_connection.h"
#include "serial/gpsd_endpoint.h"

#include <QByteArray>
#include <QObject>

#include <cstdint>

namespace tolvanic {

class GpsdSource : public QObject, public ByteSource {
    Q_OBJECT
public:
    explicit GpsdSource(QObject *parent = nullptr);
    ~GpsdSource() override;

    // Where the next opening connects.
    void setEndpoint(const GpsdEndpoint &endpoint) { m_endpoint = endpoint; }
    const GpsdEndpoint &endpoint() const { return m_endpoint; }
    // How long gpsd may be silent before it is asked, and how long it has to answer; tests
    // shorten them.
    void setSilenceLimits(int quietMs, int answerMs) { m_gpsd.setSilenceLimits(quietMs, answerMs); }

    void open() override;
    void close() override;
    bool isOpen() const override { return m_gpsd.isOpen(); }
    void setSpeed(std::int32_t) override {} // gpsd sets the receiver's speed itself
    std::string name() const override;
    bool bytesWaiting() const override { return !m_pending.isEmpty(); }

private:
    void onLines(const QByteArray &lines);
    void onLost(const QString &message);

    GpsdConnection m_gpsd;
    GpsdEndpoint m_endpoint{std::string(), kGpsdDefaultPort};
    QByteArray m_pending; // lines that came while a delivery was under way
    bool m_delivering = false;
    // Counts openings and closings: a handler that closes the source stops the delivery under way.
    std::uint64_t m_generation = 0;
};

} // namespace tolvanic
