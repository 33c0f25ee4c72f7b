#pragma once
// Where received bytes come from: a serial port, or gpsd relaying a receiver. A source is opened,
// closed and told the speed; it names itself for messages; it delivers runs of bytes as they
// are read, says once when it is lost, and says when it delivers (opened, or answered). Std
// only: every front end and every platform drive a source the same way.
#include "core/burst_timing.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolvanic {

class ByteSource {
public:
    struct Events {
        // One read. The stamp is the monotonic time of a read from a device, for the clock
        // check; a source whose reads say nothing of the receiver's timing gives none. The
        // bytes are valid during the call only. A handler may close or reopen the source.
        std::function<void(const std::optional<PortRead> &stamp, std::string_view bytes)> bytes;
        // The open source failed (unplugged, gone silent); it is closed already. Once per loss.
        std::function<void(const std::string &reason)> lost;
        // The source delivers: a port has opened, or gpsd has answered.
        std::function<void()> ready;
        // News of the source that is no loss, said once.
        std::function<void(const std::string &news)> notice;
    };

    virtual ~ByteSource() = default;

    // Opens, or starts opening, at the speed last set; a refusal throws SerialError.
    virtual void open() = 0;
    virtual void close() = 0;
    // Open, or opening in the background.
    virtual bool isOpen() const = 0;
    // Takes effect at once on an open source; throws SerialError when refused.
    virtual void setSpeed(std::int32_t baud) = 0;
    // The device path, or "gpsd at host:port".
    virtual std::string name() const = 0;
    // Whether bytes have been read that no event has delivered yet.
    virtual bool bytesWaiting() const = 0;

    void setEvents(Events events) { m_events = std::move(events); }

protected:
    Events m_events;
};

} // namespace tolvanic
