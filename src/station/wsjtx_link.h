#pragma once
// WSJT-X (and programs that speak its UDP protocol) over UDP: listens where WSJT-X sends its
// messages, answers each instance that speaks with the grid as a Location message, and reads
// its Status to see whether the grid was taken. The socket over Qt Network; what it answers,
// when, and what its state says, is WsjtxInstances's.
#include "station/wsjtx_instances.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUdpSocket>

#include <cstdint>
#include <string>
#include <vector>

namespace tolvanic {

class WsjtxLink : public QObject {
    Q_OBJECT
public:
    // The instance table's limits (wsjtx_instances.h says why).
    static constexpr int kSilenceMs = WsjtxInstances::kSilenceMs;
    static constexpr std::size_t kMaxInstances = WsjtxInstances::kMaxInstances;
    static constexpr int kAnswerIntervalMs = WsjtxInstances::kAnswerIntervalMs;
    static constexpr int kMaxAnswersPerInterval = WsjtxInstances::kMaxAnswersPerInterval;

    explicit WsjtxLink(QObject *parent = nullptr);

    // Binds to `address`:`port`. A multicast group (224.0.0.0/4, ff00::/8) is bound itself, so
    // that only what is sent to the group is heard, and joined, with the port shared so that
    // other listeners keep working. False, with the reason in the state text, when that fails.
    bool listen(const QHostAddress &address, quint16 port);

    // kAnswerIntervalMs unless changed; for tests, which cannot wait for it.
    void setAnswerInterval(int ms) { m_instances.setAnswerInterval(ms); }

    // The grid to give every instance; sent at once to those already heard when it changes.
    // Empty: nothing is sent.
    void setGrid(const QString &grid);

    // "WSJT-X: waiting", "WSJT-X: JO22og ✓" ...
    QString stateText() const { return m_state; }
    int instanceCount() const { return static_cast<int>(m_instances.count()); }
    quint16 localPort() const { return m_socket.localPort(); }

signals:
    void stateChanged(const QString &text);

private:
    void readDatagrams();
    void send(const std::vector<WsjtxDatagram> &datagrams);
    void forgetSilent();
    void updateState();
    bool joinGroup(const QHostAddress &group);

    QUdpSocket m_socket;
    QTimer m_silenceCheck;
    WsjtxInstances m_instances;
    QHostAddress m_group; // in multicast mode: what is sent elsewhere is not heard
    QString m_state;
};

} // namespace tolvanic
