#pragma once
// JS8Call over its TCP API, the socket over Qt Network. What it sends, when, and what its state
// says, is Js8callExchange's (js8call_exchange.h holds the exchange and its state texts).
#include "station/js8call_exchange.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

namespace tolvanic {

// The request for `grid` (js8call_api.h).
QByteArray js8callSetGrid(const QString &grid, qint64 id);

class Js8callLink : public QObject {
    Q_OBJECT
public:
    // The exchange's times (js8call_exchange.h says why).
    static constexpr int kAnswerMs = Js8callExchange::kAnswerMs;
    static constexpr int kRetryMs = Js8callExchange::kRetryMs;
    static constexpr int kSettleMs = Js8callExchange::kSettleMs;
    static constexpr int kCloseMs = Js8callExchange::kCloseMs;

    explicit Js8callLink(QObject *parent = nullptr);
    ~Js8callLink() override;

    // Where JS8Call is. A grid already known goes out now.
    void start(const QString &host, quint16 port);

    // A grid that differs from the one confirmed goes out at once, unless an exchange is under
    // way (then right after it, if that one is confirmed) or a retry is due (then with it).
    // Empty: nothing.
    void setGrid(const QString &grid);

    QString stateText() const { return m_state; }

    // For the tests: how many connections it has opened, and a shorter wait between retries.
    int attempts() const { return m_exchange.attempts(); }
    void setRetryInterval(int ms) { m_exchange.setRetryInterval(ms); }

signals:
    void stateChanged(const QString &text);

private:
    void connected();
    void readLines();
    void lost();
    void tick();
    // Carries out the exchange's steps, then sets the timer for its next one and shows its state.
    void carryOut(const Js8callSteps &steps);

    Js8callExchange m_exchange;
    QTcpSocket m_socket;
    QTimer m_timer;
    QString m_host;
    quint16 m_port = 0;
    QString m_state;
};

} // namespace tolvanic
