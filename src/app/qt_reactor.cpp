/*
 * Runs timers, descriptor watches and posted work on the Qt event loop. Each timer or watch is a
 * parentless Qt object kept in a map under its id, and its signal reaches the handler through
 * serve(), which notes the object being served. cancel(), unwatch() and the destructor release
 * through letGo(), which reads that note to pick how to delete.
 */
#include "app/qt_reactor.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace tolvanic {

namespace {

// Shared, so that a handler that unwatches or cancels itself keeps running to its end.
using Handler = std::shared_ptr<std::function<void()>>;

} // namespace

QtReactor::QtReactor(QObject *parent) : QObject(parent) {}

QtReactor::~QtReactor()
{
    for (const auto &[id, notifier] : m_watches)
        letGo(notifier);
    for (const auto &[id, timer] : m_timers)
        letGo(timer);
}

void QtReactor::serve(QObject *source, const std::function<void()> &handler)
{
    // Put back afterwards rather than cleared, as a handler may run a nested event loop that
    // serves another source.
    QObject *const outer = std::exchange(m_serving, source);
    handler();
    m_serving = outer;
}

void QtReactor::letGo(QObject *object)
{
    if (auto *notifier = qobject_cast<QSocketNotifier *>(object))
        notifier->setEnabled(false);
    else if (auto *timer = qobject_cast<QTimer *>(object))
        timer->stop();
    object->disconnect(this);
    // An object whose signal is still being delivered must outlive that delivery, so its deletion
    // waits for the event loop.
    if (object == m_serving)
        object->deleteLater();
    else
        delete object;
}

link::Timers::Id QtReactor::start(int ms, bool repeating, std::function<void()> run)
{
    const Id id = m_nextTimer++;
    auto *timer = new QTimer;
    timer->setSingleShot(!repeating);
    // every(0) becomes 1 ms, so it can't fire on each pass of the loop; after(-5) becomes 0.
    timer->setInterval(std::max(ms, repeating ? 1 : 0));
    const Handler handler = std::make_shared<std::function<void()>>(std::move(run));
    connect(timer, &QTimer::timeout, this, [this, timer, id, repeating, handler] {
        // letGo() disconnects, which can destroy this lambda's captures; the local copy keeps the
        // function alive.
        const Handler run = handler;
        serve(timer, [&] {
            if (!repeating)
                cancel(id);
            (*run)();
        });
    });
    timer->start();
    m_timers.emplace(id, timer);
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
    const auto it = m_timers.find(id);
    // A one-shot leaves the map before its handler runs, so cancelling its id then does nothing.
    if (it == m_timers.end())
        return;
    QTimer *const timer = it->second;
    m_timers.erase(it);
    letGo(timer);
}

link::posix::Reactor::WatchId QtReactor::watch(int fd, Direction direction, std::function<void()> ready)
{
    const WatchId id = m_nextWatch++;
    auto *notifier = new QSocketNotifier(fd, direction == Direction::Read ? QSocketNotifier::Read : QSocketNotifier::Write);
    const Handler handler = std::make_shared<std::function<void()>>(std::move(ready));
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier, handler] {
        const Handler ready = handler;
        serve(notifier, *ready);
    });
    m_watches.emplace(id, notifier);
    return id;
}

void QtReactor::unwatch(WatchId id)
{
    const auto it = m_watches.find(id);
    if (it == m_watches.end())
        return;
    QSocketNotifier *const notifier = it->second;
    m_watches.erase(it);
    letGo(notifier);
}

// Even on that thread the work runs after post() returns; whatever is still queued when the
// reactor is destroyed is dropped.
void QtReactor::post(std::function<void()> work)
{
    // Queued to this object's thread, the window's, from whichever thread posts.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

} // namespace tolvanic
