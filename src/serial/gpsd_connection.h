#pragma once
// A connection to gpsd that asks it to relay the receiver's raw NMEA and hands on the NMEA lines
// only: gpsd's own JSON reports are not receiver data and never reach the line assembly.
#include "serial/gpsd_endpoint.h"

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>

namespace tolvanic {

class GpsdConnection : public QObject {
    Q_OBJECT
public:
    // The request that turns on the relay of the receiver's sentences as they come.
    static constexpr const char *kWatchRequest = "?WATCH={\"enable\":true,\"nmea\":true}\n";
    // A line longer than this is no NMEA: it is dropped whole, and memory stays bounded.
    static constexpr qsizetype kMaxLineLength = 4096;

    explicit GpsdConnection(QObject *parent = nullptr);
    ~GpsdConnection() override;

    // Starts connecting; the outcome arrives as connected() or lost().
    void open(const GpsdEndpoint &endpoint);
    void close();
    // Connecting or connected.
    bool isOpen() const { return m_active; }
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    const GpsdEndpoint &endpoint() const { return m_endpoint; }

signals:
    void connected();
    // One or more whole NMEA lines, each with its line end.
    void nmeaReceived(const QByteArray &lines);
    // The connection failed or ended; it is closed already. Once per opening.
    void lost(const QString &message);

private:
    void onConnected();
    void onReadyRead();
    void onFailure();
    void appendNmea(QByteArray &out, const char *begin, const char *end);

    QTcpSocket m_socket;
    GpsdEndpoint m_endpoint;
    QByteArray m_partial;  // the start of a line whose end has not come yet
    bool m_discarding = false; // inside an over-long line, until its line feed
    bool m_wasConnected = false;
    bool m_active = false; // between open() and close() or the loss
};

} // namespace tolvanic
