#pragma once
// What follows the loss of the source, the same for the window and the console: the loss is
// reported once, the same source is tried again every second, and its return is reported once.
// Someone choosing a port meanwhile ends the retries.
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace tolvanic {

class SerialComponent;

class ReopenOnLoss : public QObject {
    Q_OBJECT
public:
    static constexpr int kRetryIntervalMs = 1000;

    // `reopen` opens the component again and installs what reception needs; it throws
    // SerialError while the source is still away.
    ReopenOnLoss(SerialComponent &port, std::function<void()> reopen, QObject *parent = nullptr);

    bool retrying() const { return m_timer.isActive(); }

signals:
    void lost(const QString &message);
    void back(const QString &source);

private:
    void onLost(const QString &message);
    void onReady();
    void retry();

    SerialComponent &m_port;
    std::function<void()> m_reopen;
    QTimer m_timer;
    bool m_away = false;            // lost and not back yet
    std::uint64_t m_ownRequests = 0; // the component's open requests after our last attempt
};

} // namespace tolvanic
