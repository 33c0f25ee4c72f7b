#pragma once
// The POSIX links served by the window's own Qt event loop: descriptors through socket
// notifiers, timers through QTimer, posted work as queued calls. The links are the same code
// as under the console's poll loop; only this host differs.
#include "link/posix/reactor.h"

#include <QObject>

#include <map>

class QSocketNotifier;
class QTimer;

namespace tolvanic {

class QtReactor final : public QObject, public link::posix::Reactor {
public:
    explicit QtReactor(QObject *parent = nullptr);
    ~QtReactor() override;

    Id every(int intervalMs, std::function<void()> tick) override;
    Id after(int delayMs, std::function<void()> once) override;
    void cancel(Id id) override;
    WatchId watch(int fd, Direction direction, std::function<void()> ready) override;
    void unwatch(WatchId id) override;
    void post(std::function<void()> work) override;

private:
    Id start(int ms, bool repeating, std::function<void()> run);
    // Runs a handler of `source`, which may let `source` go meanwhile.
    void serve(QObject *source, const std::function<void()> &handler);
    // Stopped at once; deleted now, or once its own handler is over.
    void letGo(QObject *object);

    std::map<WatchId, QSocketNotifier *> m_watches;
    std::map<Id, QTimer *> m_timers;
    int m_nextWatch = 1;
    int m_nextTimer = 1;
    QObject *m_serving = nullptr;
};

} // namespace tolvanic
