#pragma once
// The links' platform on Windows: Winsock sockets (WSAEventSelect), COM ports read with
// overlapped ReadFile, and name lookups on a thread of their own, all served by the EventLoop.
#include "link/link_platform.h"
#include "link/win32/event_loop.h"

namespace tolvanic::link::win32 {

class Win32Links final : public LinkPlatform {
public:
    explicit Win32Links(tolvanic::win32::EventLoop &loop);

    Timers &timers() override { return m_timers; }
    std::unique_ptr<DatagramSocket> newDatagramSocket() override;
    std::unique_ptr<StreamSocket> newStreamSocket() override;
    std::unique_ptr<SerialHandle> newSerialHandle() override;
    std::unique_ptr<ShareTransport> newShareTransport(ShareEvents events) override;

private:
    class LoopTimers final : public Timers {
    public:
        explicit LoopTimers(tolvanic::win32::EventLoop &loop) : m_loop(loop) {}
        Id every(int intervalMs, std::function<void()> tick) override { return m_loop.every(intervalMs, std::move(tick)); }
        Id after(int delayMs, std::function<void()> once) override { return m_loop.after(delayMs, std::move(once)); }
        void cancel(Id id) override { m_loop.cancel(id); }

    private:
        tolvanic::win32::EventLoop &m_loop;
    };

    tolvanic::win32::EventLoop &m_loop;
    LoopTimers m_timers;
};

} // namespace tolvanic::link::win32
