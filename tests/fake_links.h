#pragma once
// A links' platform that records what it is asked and answers as a test tells it: timers run
// when the test says, datagram and stream sockets whose peer is the test, a share transport
// that listens or refuses. No socket of the system is opened.
#include "link/link_platform.h"
#include "station/monotonic_ms.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

namespace tolvanic::test {

class FakeTimers final : public link::Timers {
public:
    Id every(int intervalMs, std::function<void()> tick) override { return add(intervalMs, std::move(tick), true); }
    Id after(int delayMs, std::function<void()> once) override { return add(delayMs, std::move(once), false); }
    void cancel(Id id) override { m_timers.erase(id); }

    // Runs what is due by the monotonic clock, for up to `ms` of it, as a loop would.
    void runFor(int ms)
    {
        const std::int64_t end = monotonicMs() + ms;
        do {
            runDue();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (monotonicMs() < end);
        runDue();
    }
    void runDue()
    {
        for (auto it = m_timers.begin(); it != m_timers.end();) {
            if (it->second.dueAt > monotonicMs()) {
                ++it;
                continue;
            }
            const Id id = it->first;
            std::function<void()> run = it->second.run;
            if (it->second.repeat)
                it->second.dueAt += it->second.intervalMs;
            else
                m_timers.erase(it);
            run(); // may add and cancel timers
            it = m_timers.upper_bound(id);
        }
    }
    std::size_t pending() const { return m_timers.size(); }

private:
    struct Timer {
        std::int64_t dueAt;
        int intervalMs;
        bool repeat;
        std::function<void()> run;
    };
    Id add(int ms, std::function<void()> run, bool repeat)
    {
        m_timers[++m_lastId] = {monotonicMs() + ms, ms, repeat, std::move(run)};
        return m_lastId;
    }
    std::map<Id, Timer> m_timers;
    Id m_lastId = 0;
};

class FakeDatagramSocket final : public link::DatagramSocket {
public:
    std::string bindFailure; // what bind() answers
    std::string boundTo;
    std::deque<link::Datagram> waiting;
    std::vector<std::pair<link::DatagramPeer, std::string>> sent;
    std::function<void()> readable;

    std::string bind(const std::string &address, std::uint16_t port) override
    {
        boundTo = address + " " + std::to_string(port);
        m_open = bindFailure.empty();
        return bindFailure;
    }
    void close() override
    {
        m_open = false;
        readable = {};
    }
    bool isOpen() const override { return m_open; }
    std::uint16_t localPort() const override { return m_open ? 40000 : 0; }
    void onReadable(std::function<void()> ready) override { readable = std::move(ready); }
    std::optional<link::Datagram> receive() override
    {
        if (waiting.empty())
            return std::nullopt;
        link::Datagram d = std::move(waiting.front());
        waiting.pop_front();
        return d;
    }
    void send(const link::DatagramPeer &to, std::string_view bytes) override { sent.emplace_back(to, std::string(bytes)); }

private:
    bool m_open = false;
};

class FakeStreamSocket final : public link::StreamSocket {
public:
    int connects = 0;
    bool connecting = false;
    bool connected = false;
    std::string incoming;         // what the peer has sent and the link not read
    std::size_t room = SIZE_MAX;  // bytes each write() takes
    std::string written;          // what the link wrote, in order
    std::optional<std::size_t> shutAt; // how much was written when this side's end went
    bool watchingWritable = false;
    std::size_t largestReadTurn = 0; // the most read at one readiness
    std::size_t readThisTurn = 0;

    // The peer's side of it, as the loop would report it.
    void acceptConnection()
    {
        connecting = false;
        connected = true;
        m_events.connected();
    }
    void becomeReadable()
    {
        readThisTurn = 0;
        m_events.readable();
        largestReadTurn = std::max(largestReadTurn, readThisTurn);
    }
    void becomeWritable() { m_events.writable(); }
    void peerCloses()
    {
        connecting = connected = false;
        m_events.closed("the peer closed the connection");
    }

    void connect(const std::string &, std::uint16_t) override
    {
        ++connects;
        connecting = true;
        connected = false;
        shutAt.reset();
    }
    void close() override { connecting = connected = false; }
    bool isOpen() const override { return connecting || connected; }
    bool isConnected() const override { return connected; }
    std::size_t read(char *buffer, std::size_t size) override
    {
        const std::size_t n = std::min(size, incoming.size());
        std::copy_n(incoming.data(), n, buffer);
        incoming.erase(0, n);
        readThisTurn += n;
        return n;
    }
    std::optional<std::size_t> write(std::string_view bytes) override
    {
        if (!connected)
            return std::nullopt;
        if (shutAt)
            throw std::logic_error("written after this side's end");
        const std::size_t n = std::min(room, bytes.size());
        written.append(bytes.substr(0, n));
        return n;
    }
    void watchWritable(bool watch) override { watchingWritable = watch; }
    void shutdownWrite() override
    {
        if (connected)
            shutAt = written.size();
    }
};

class FakeShareTransport final : public ShareTransport {
public:
    std::string listenFailure;
    std::string listen(const ShareAddress &) override { return listenFailure; }
    void closeListener() override {}
    std::optional<int> accept() override { return std::nullopt; }
    std::optional<std::size_t> send(int, std::string_view bytes) override { return bytes.size(); }
    std::optional<std::size_t> drain(int, std::size_t) override { return 0; }
    void close(int) override {}
    void watchWritable(int, bool) override {}
};

class FakeLinks final : public link::LinkPlatform {
public:
    FakeTimers timers_;
    std::string bindFailure;  // for every datagram socket made from now on
    std::string shareFailure; // for every share transport made from now on
    FakeDatagramSocket *datagram = nullptr; // the last ones made
    FakeStreamSocket *stream = nullptr;

    link::Timers &timers() override { return timers_; }
    std::unique_ptr<link::DatagramSocket> newDatagramSocket() override
    {
        auto socket = std::make_unique<FakeDatagramSocket>();
        socket->bindFailure = bindFailure;
        datagram = socket.get();
        return socket;
    }
    std::unique_ptr<link::StreamSocket> newStreamSocket() override
    {
        auto socket = std::make_unique<FakeStreamSocket>();
        stream = socket.get();
        return socket;
    }
    std::unique_ptr<link::SerialHandle> newSerialHandle() override { return nullptr; }
    std::unique_ptr<ShareTransport> newShareTransport(link::ShareEvents) override
    {
        auto transport = std::make_unique<FakeShareTransport>();
        transport->listenFailure = shareFailure;
        return transport;
    }
};

} // namespace tolvanic::test
