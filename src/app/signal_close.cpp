/*
 * Turns a stop signal, seen as a readable pipe, into a single closeRequested on the Qt event loop.
 */
#include "app/signal_close.h"

namespace tolvanic {

SignalClose::SignalClose(QObject *parent)
    : QObject(parent), m_notifier(m_signals.readFd(), QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this, [this] {
        // The pipe is not drained here, so an enabled notifier would keep firing.
        m_notifier.setEnabled(false);
        emit closeRequested();
    });
}

} // namespace tolvanic
