#include "app/qt_reactor.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

namespace tolvanic {

namespace {

// Shared, so that a handler that unwatches or cancels itself keeps running to its end.
using Handler = std::shared_ptr<std::function<void()>>;

} // namespace

void QtReactor::Later::operator()(QObject *object) const
{
    if (auto *notifier = qobject_cast<QSocketNotifier *>(object))
        notifier->setEnabled(false);
    else if (auto *timer = qobject_cast<QTimer *>(object))
        timer->stop();
    object->disconnect();
    object->deleteLater();
}

QtReactor::QtReactor(QObject *parent) : QObject(parent) {}

QtReactor::~QtReactor() = default;

link::Timers::Id QtReactor::start(int ms, bool repeating, std::function<void()> run)
{
    const Id id = m_nextTimer++;
    std::unique_ptr<QTimer, Later> timer(new QTimer);
    timer->setSingleShot(!repeating);
    timer->setInterval(std::max(ms, repeating ? 1 : 0));
    const Handler handler = std::make_shared<std::function<void()>>(std::move(run));
    connect(timer.get(), &QTimer::timeout, this, [this, id, repeating, handler] {
        if (!repeating)
            m_timers.erase(id);
        (*handler)();
    });
    timer->start();
    m_timers.emplace(id, std::move(timer));
    return id;
}

link::Timers::Id QtReactor::every(int intervalMs, std::function<void()> tick)
{
    return start(intervalMs, true, std::move(tick));
}

link::Timers::Id QtReactor::after(int delayMs, std::function<void()> once)
{
    return start(delayMs, false, std::move(once));
}

void QtReactor::cancel(Id id)
{
    m_timers.erase(id);
}

link::posix::Reactor::WatchId QtReactor::watch(int fd, Direction direction, std::function<void()> ready)
{
    const WatchId id = m_nextWatch++;
    std::unique_ptr<QSocketNotifier, Later> notifier(
        new QSocketNotifier(fd, direction == Direction::Read ? QSocketNotifier::Read : QSocketNotifier::Write));
    const Handler handler = std::make_shared<std::function<void()>>(std::move(ready));
    connect(notifier.get(), &QSocketNotifier::activated, this, [handler] { (*handler)(); });
    m_watches.emplace(id, std::move(notifier));
    return id;
}

void QtReactor::unwatch(WatchId id)
{
    m_watches.erase(id);
}

void QtReactor::post(std::function<void()> work)
{
    // Queued to this object's thread, the window's, from whichever thread posts.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

} // namespace tolvanic
