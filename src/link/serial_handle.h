#pragma once
// A serial port as a receiver is read: opened unshared, 8N1, no flow control, DTR and RTS
// raised, at a speed; what has come is read without blocking when the loop says it waits. Each
// platform opens it its own way (termios with the port's lock file; CreateFile and overlapped
// reads) and words a refusal in its own terms.
#include "core/burst_timing.h"
#include "serial/gpsd_endpoint.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tolvanic::link {

struct SerialOpening {
    std::string path;   // the device ("/dev/ttyUSB0", "\\.\COM3")
    int comNumber = 0;  // the COM number it was mapped from; 0: named directly
    std::int32_t baud = 9600;
    // Off, a refusal says only "Cannot open <path>": a retry once a second asks whether the
    // device is back and must not scan /proc or ask gpsd each time.
    bool explainRefusal = true;
    // Where gpsd is asked whether it holds a refused device (Linux).
    GpsdEndpoint gpsdToAsk;
};

class SerialHandle {
public:
    enum class Read {
        Bytes,   // bytes were appended
        Nothing, // nothing waits now
        Lost     // the device went away; the handle is closed and lossReason() says why
    };

    virtual ~SerialHandle() = default;

    // Throws SerialError with the refusal in words a user can act on.
    virtual void open(const SerialOpening &opening) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // At once on an open port; throws SerialError when refused.
    virtual void setSpeed(std::int32_t baud) = 0;

    // Runs from the loop whenever bytes may wait on the open port, until close().
    virtual void onReadable(std::function<void()> readable) = 0;
    // Appends what has come to `bytes`; never blocks.
    virtual Read read(std::string &bytes) = 0;
    // Whether bytes wait that read() has not taken.
    virtual bool bytesWaiting() const = 0;
    // After Lost: "Lost /dev/ttyUSB0: the device hung up", "Lost \\.\COM3: <the system's words>".
    virtual std::string lossMessage() const = 0;
};

} // namespace tolvanic::link
