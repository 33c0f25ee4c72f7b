#pragma once
// SIGTERM and SIGINT end the program the way the close button does, so the settings are saved
// and the capture file is closed. The handler only writes a byte; the GUI thread does the rest.
#include <QObject>

class QSocketNotifier;

namespace tolvanic {

class SignalClose : public QObject {
    Q_OBJECT
public:
    explicit SignalClose(QObject *parent = nullptr);
    ~SignalClose() override;

signals:
    void closeRequested();

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace tolvanic
