#pragma once
// The console's live receiver, the same on every platform: the port link read into the console
// session (a LiveReceiver), with what the console says of a refused start, a loss, the return, another device at
// the port and gpsd's news. Std only: each front end runs its own loop around it until a stop.
#include "link/link_platform.h"
#include "link/port_link.h"
#include "serial/com_port_map.h"
#include "serial/gpsd_endpoint.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tolvanic::cli {

class LiveReceiver;

struct LivePortOptions {
    std::string port; // "COM<n>" (any case) or, where paths are allowed, a device path
    std::int32_t baud = 9600;
    // Off, only "COM<n>" names a port (Windows, where the system numbers them).
    bool pathsAllowed = true;
    // gpsd in place of the port: its relayed NMEA goes the same way as the port's bytes.
    std::optional<GpsdEndpoint> gpsd;
    // Where gpsd is asked whether it holds a port that will not open; unset: TOLVANIC_GPSD or
    // localhost:2947.
    std::optional<GpsdEndpoint> gpsdToAsk;
};

class LivePort {
public:
    LivePort(link::LinkPlatform &platform, ComPortMap map, LiveReceiver &receiver, LivePortOptions options);
    ~LivePort();
    LivePort(const LivePort &) = delete;
    LivePort &operator=(const LivePort &) = delete;

    // Opens the port and starts the second's tick. 0; or 1, with the reason on stderr, when the
    // baud rate is not one of BaudTable's, the port names none of COM1 to COM15, or it cannot be
    // opened. A device that vanishes afterwards is said once and tried again every second until
    // it is back; gpsd that does not answer, at the start or later, likewise.
    int start();

private:
    link::LinkPlatform &m_platform;
    LiveReceiver &m_receiver;
    LivePortOptions m_options;
    std::string m_portName; // as the messages name it
    link::PortLink m_port;
    link::Timers::Id m_second = 0;
};

} // namespace tolvanic::cli
