#pragma once
// A COM port as the links read it on Windows: a ComPort whose read event the EventLoop watches.
// One finished read is taken per turn of the loop (at most ComPort's buffer), so that a port
// that floods us leaves the loop's other sources and the window their turn.
#include "link/serial_handle.h"
#include "link/win32/com_port.h"
#include "link/win32/event_loop.h"

namespace tolvanic::link::win32 {

class ComSerialHandle final : public SerialHandle {
public:
    explicit ComSerialHandle(tolvanic::win32::EventLoop &loop) : m_loop(loop) {}
    ~ComSerialHandle() override;
    ComSerialHandle(const ComSerialHandle &) = delete;
    ComSerialHandle &operator=(const ComSerialHandle &) = delete;

    // `opening.comNumber`, or the number of a path "\\.\COM<n>".
    void open(const SerialOpening &opening) override;
    void close() override;
    bool isOpen() const override { return m_port.isOpen(); }
    void setSpeed(std::int32_t baud) override;

    void onReadable(std::function<void()> readable) override;
    Read read(std::string &bytes) override;
    bool bytesWaiting() const override { return m_port.bytesWaiting(); }
    std::string lossMessage() const override { return m_lossMessage; }

private:
    void watch();
    void unwatch();
    void ready();

    tolvanic::win32::EventLoop &m_loop;
    tolvanic::win32::ComPort m_port;
    std::string m_path;
    std::function<void()> m_readable;
    void *m_watched = nullptr;
    bool m_readThisTurn = false;
    std::string m_lossMessage;
};

} // namespace tolvanic::link::win32
