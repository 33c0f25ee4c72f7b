/*
 * Each fake stands in for one link interface and pairs it with calls for the test. FakePlatform
 * hands these fakes to the link code, which registers its callbacks on them. The test then calls
 * advance, ready, accept, send or fail, and the callback runs inside that call, often calling back
 * into the same fake. State is therefore updated before a callback starts. Serial state lives in
 * the platform's one FakeDevice, so it outlasts the handles.
 */
#pragma once
// A platform for the links that the test drives by hand: timers on a clock of its own, a serial
// handle and stream sockets whose bytes, losses and connections the test gives. Nothing waits.
#include "core/errors.h"
#include "link/link_platform.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tolvanic::test {

class FakeTimers final : public link::Timers {
public:
    // The first tick comes one full interval from now. An interval of 0 would run just once, since
    // 0 marks a one-shot timer.
    Id every(int intervalMs, std::function<void()> tick) override { return add(intervalMs, intervalMs, std::move(tick)); }
    Id after(int delayMs, std::function<void()> once) override { return add(delayMs, 0, std::move(once)); }
    void cancel(Id id) override { m_timers.erase(id); }

    // Moves the clock on by `ms`, running what falls due in order.
    void advance(int ms)
    {
        // The end is fixed here, so timers that callbacks add also run if due by then. With
        // every(30), advance(100) ticks at 30, 60 and 90 and leaves the next at 120.
        const long long end = m_now + ms;
        for (;;) {
            auto next = m_timers.end();
            // The strict comparison lets the lowest id, the timer added first, win when two are
            // due together.
            for (auto t = m_timers.begin(); t != m_timers.end(); ++t)
                if (t->second.due <= end && (next == m_timers.end() || t->second.due < next->second.due))
                    next = t;
            if (next == m_timers.end())
                break;
            // A timer started by the callback counts from this due time, not from the end of the
            // advance.
            m_now = next->second.due;
            // A copy, because the callback may cancel its own timer and so destroy the stored
            // function while it runs.
            std::function<void()> run = next->second.run;
            // Rescheduled or erased before the call, since the callback may erase the entry and
            // leave the iterator dangling.
            if (next->second.interval > 0)
                next->second.due += next->second.interval;
            else
                m_timers.erase(next);
            run();
        }
        m_now = end;
    }
    std::size_t pending() const { return m_timers.size(); }

private:
    struct Timer {
        long long due;
        int interval;
        std::function<void()> run;
    };
    Id add(int delayMs, int intervalMs, std::function<void()> run)
    {
        // Ids start at 1, so 0 names no timer.
        m_timers.emplace(++m_last, Timer{m_now + delayMs, intervalMs, std::move(run)});
        return m_last;
    }
    std::map<Id, Timer> m_timers;
    Id m_last = 0;
    long long m_now = 0;
};

// The device behind a fake serial handle, as the test sees it.
struct FakeDevice {
    bool present = true;        // opens when asked
    std::string arriving;       // what one read takes
    std::string waiting;        // more, read by the next read
    std::vector<link::SerialOpening> openings;
    bool open = false;
    bool lost = false;          // the next read finds the device gone
    std::function<void()> readable;

    // The loop finds the port readable.
    void ready()
    {
        if (open && readable) {
            // A copy again: the handler may close the handle, which clears readable.
            std::function<void()> run = readable;
            run();
        }
    }
};

class FakeSerialHandle final : public link::SerialHandle {
public:
    explicit FakeSerialHandle(FakeDevice &device) : m_device(device) {}
    void open(const link::SerialOpening &opening) override
    {
        // Recorded before the check, so failed attempts count too.
        m_device.openings.push_back(opening);
        if (!m_device.present)
            throw SerialError("Cannot open " + opening.path);
        m_device.open = true;
        m_path = opening.path;
    }
    void close() override
    {
        m_device.open = false;
        m_device.readable = nullptr;
    }
    bool isOpen() const override { return m_device.open; }
    void setSpeed(std::int32_t) override {}
    void onReadable(std::function<void()> readable) override { m_device.readable = std::move(readable); }
    Read read(std::string &bytes) override
    {
        // A loss goes before unread bytes, which stay in the device for a later opening.
        if (m_device.lost) {
            m_device.lost = false;
            close();
            return Read::Lost;
        }
        if (m_device.arriving.empty())
            return Read::Nothing;
        // With "AB" arriving and "CD" waiting, this read appends "AB" and moves "CD" up, so
        // bytesWaiting stays true until the next read.
        bytes += std::exchange(m_device.arriving, std::exchange(m_device.waiting, {}));
        return Read::Bytes;
    }
    bool bytesWaiting() const override { return !m_device.arriving.empty(); }
    std::string lossMessage() const override { return "Lost " + m_path + ": the device hung up"; }

private:
    FakeDevice &m_device;
    std::string m_path;
};

// A connection's far end as the test plays it.
class FakeStreamSocket final : public link::StreamSocket {
public:
    void connect(const std::string &host, std::uint16_t port) override
    {
        // Drops unread bytes of the former connection, while written keeps growing across
        // connections. The socket is open but not connected until accept.
        close();
        m_host = host;
        m_port = port;
        m_open = true;
        ++connects;
    }
    void close() override
    {
        m_open = false;
        m_connected = false;
        m_incoming.clear();
    }
    bool isOpen() const override { return m_open; }
    bool isConnected() const override { return m_connected; }
    std::size_t read(char *buffer, std::size_t size) override
    {
        const std::size_t n = std::min(size, m_incoming.size());
        m_incoming.copy(buffer, n);
        m_incoming.erase(0, n);
        return n;
    }
    std::optional<std::size_t> write(std::string_view bytes) override
    {
        written.append(bytes);
        return bytes.size();
    }
    void watchWritable(bool) override {}
    void shutdownWrite() override {}

    // The far end's doings, as the loop would report them.
    void accept()
    {
        m_connected = true;
        if (m_events.connected)
            m_events.connected();
    }
    void send(std::string_view bytes)
    {
        m_incoming.append(bytes);
        // Reported once per send, so a handler that reads only part hears nothing more until the
        // next one.
        if (m_events.readable)
            m_events.readable();
    }
    void fail(const std::string &reason)
    {
        // Closed first, so that the handler can connect again at once without having that undone.
        close();
        if (m_events.closed)
            m_events.closed(reason);
    }
    const std::string &host() const { return m_host; }

    std::string written;
    int connects = 0;

private:
    std::string m_host;
    std::uint16_t m_port = 0;
    std::string m_incoming;
    bool m_open = false;
    bool m_connected = false;
};

class FakePlatform final : public link::LinkPlatform {
public:
    link::Timers &timers() override { return clock; }
    std::unique_ptr<link::DatagramSocket> newDatagramSocket() override { return nullptr; }
    std::unique_ptr<link::StreamSocket> newStreamSocket() override
    {
        auto socket = std::make_unique<FakeStreamSocket>();
        // Kept in order of creation and not removed when a socket is destroyed, so use an entry
        // only while its owner lives.
        sockets.push_back(socket.get());
        return socket;
    }
    std::unique_ptr<link::SerialHandle> newSerialHandle() override { return std::make_unique<FakeSerialHandle>(device); }
    std::unique_ptr<ShareTransport> newShareTransport(link::ShareEvents) override { return nullptr; }

    FakeTimers clock;
    FakeDevice device;
    std::vector<FakeStreamSocket *> sockets; // owned by what asked for them
};

} // namespace tolvanic::test
