#pragma once
// SIGTERM, SIGINT and SIGHUP (a closed terminal, a session's end) end the program the way the
// close button does, so the settings are saved and the capture file is closed. The signals
// only write to StopSignals' pipe; the GUI thread does the rest.
#include "platform/stop_signals.h"

#include <QObject>
#include <QSocketNotifier>

namespace tolvanic {

class SignalClose : public QObject {
    Q_OBJECT
public:
    // Throws std::system_error when the pipe cannot be made.
    explicit SignalClose(QObject *parent = nullptr);

signals:
    // Once: the pipe stays readable after the first signal, and the window is closing by then.
    void closeRequested();

private:
    StopSignals m_signals;
    QSocketNotifier m_notifier;
};

} // namespace tolvanic
