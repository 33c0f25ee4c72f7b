#pragma once
// The console front end's live receiver: the same serial component and line assembly as the
// window, driven by an event loop until SIGINT or SIGTERM.
#include "core/burst_timing.h"
#include "serial/com_port_map.h"
#include "serial/gpsd_endpoint.h"
#include "serial/line_assembly.h"
#include "serial/port_names.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace tolvanic {

struct LivePortOptions {
    QString port; // "COM<n>" (any case) or a device path
    std::int32_t baud = 9600;
    // gpsd in place of the port: its relayed NMEA goes the same way as the port's bytes.
    std::optional<GpsdEndpoint> gpsd;
    // Where gpsd is asked whether it holds a port that will not open; unset: TOLVANIC_GPSD or
    // localhost:2947.
    std::optional<GpsdEndpoint> gpsdToAsk;
    // Runs after each run of received bytes has gone into the line assembly.
    std::function<void()> afterBytes;
    // Runs once a second while the port is read.
    std::function<void()> everySecond;
    // Given, every read's stamp goes to it, for the clock check.
    BurstTiming *burst = nullptr;
    // Runs after each opening: at the start, and when the device is back after a loss.
    std::function<void()> opened;
};

// Reads the port into `lines` (appendBytes per read, then afterLine after each line with the
// exception that escaped it, or null) until SIGINT or SIGTERM, which end it with
// status 0 between two lines. A device that vanishes is reported once on stderr and reopened
// once a second until it is back. Returns 1, with the reason on stderr, when the baud rate is
// not one of BaudTable's or the port cannot be opened at the start. gpsd that does not answer,
// at the start or later, is reported once and asked again every second. Needs a
// QCoreApplication.
int runLivePort(const LivePortOptions &options, const ComPortMap &map, LineAssembly &lines,
                const std::function<void(std::exception_ptr)> &afterLine);

// One line per present port: "COM<n>", a blank, its device path, and a blank and its stable name
// in `byIdFolder` when it has one. Returns 0.
int listPorts(const ComPortMap &map, std::FILE *out, const std::string &byIdFolder = kByIdFolder);

} // namespace tolvanic
