#pragma once
// A connection to gpsd that asks it to relay the receiver's raw NMEA and hands on the NMEA lines
// only: gpsd's own JSON reports are not receiver data and never reach the line assembly.
// A gpsd that hangs, or a connection that its host's reboot left half open, says nothing at all:
// a silence is answered with a question, and a question left unanswered is a loss.
#include "serial/gpsd_endpoint.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <cstdint>

namespace tolvanic {

class GpsdConnection : public QObject {
    Q_OBJECT
public:
    // The request that turns on the relay of the receiver's sentences as they come.
    static constexpr const char *kWatchRequest = "?WATCH={\"enable\":true,\"nmea\":true}\n";
    // The question put to a silent gpsd; any gpsd answers it with its DEVICES list.
    static constexpr const char *kDevicesRequest = "?DEVICES;\n";
    // A line longer than this is no NMEA: it is dropped whole, and memory stays bounded.
    static constexpr qsizetype kMaxLineLength = 4096;
    // A receiver reports every second or so: a silence this long makes us ask gpsd.
    static constexpr int kQuietLimitMs = 10000;
    // How long gpsd has to answer the question, and a new connection to send gpsd's greeting.
    static constexpr int kAnswerLimitMs = 5000;

    explicit GpsdConnection(QObject *parent = nullptr);
    ~GpsdConnection() override;

    // Starts connecting; the outcome arrives as connected() or lost().
    void open(const GpsdEndpoint &endpoint);
    void close();
    // Connecting or connected.
    bool isOpen() const { return m_active; }
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    const GpsdEndpoint &endpoint() const { return m_endpoint; }
    // Tests shorten the two limits above; they apply from the next silence on.
    void setSilenceLimits(int quietMs, int answerMs);

signals:
    // gpsd has spoken on a new connection: a port that accepts but never speaks is no gpsd.
    void connected();
    // One or more whole NMEA lines, each with its line end.
    void nmeaReceived(const QByteArray &lines);
    // The connection failed, ended or went silent; it is closed already. Once per opening.
    void lost(const QString &message);
    // gpsd answers but lists no device: no loss, yet nothing will come. Once until a receiver
    // is heard again.
    void noReceiver(const QString &message);

private:
    void onConnected();
    void onReadyRead();
    void onFailure();
    void onSilence();
    void appendNmea(QByteArray &out, const char *begin, const char *end);
    void takeReport(const char *begin, const char *end);
    QString endpointText() const; // for messages

    QTcpSocket m_socket;
    QTimer m_silence; // the quiet limit, or the answer limit while an answer is awaited
    GpsdEndpoint m_endpoint;
    QByteArray m_partial;  // the start of a line whose end has not come yet
    bool m_discarding = false; // inside an over-long line, until its line feed
    bool m_wasConnected = false;
    bool m_active = false; // between open() and close() or the loss
    bool m_heard = false;  // gpsd has sent something on this connection
    bool m_awaitingAnswer = false;  // the greeting, or the answer to our question
    bool m_awaitingDevices = false; // our question's DEVICES list has not come yet
    bool m_saidNoReceiver = false;
    bool m_noReceiverNews = false; // found in the read under way, said at its end
    int m_quietLimitMs = kQuietLimitMs;
    int m_answerLimitMs = kAnswerLimitMs;
    std::uint64_t m_openings = 0; // a handler may close and open again in the middle of a read
};

} // namespace tolvanic
