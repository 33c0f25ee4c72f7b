#pragma once
// Gathers, right after a refusal, what the refusal message needs: the system's errno for the
// device, the process that holds it, what gpsd has open, the device's group.
#include "serial/gpsd_endpoint.h"

#include <string>

namespace tolvanic {

// The message for a device that QSerialPort would not open. `comNumber` is 0 for a device named
// directly. `qtPermissionError`: Qt reported a PermissionError, which it also gives when another
// program holds the device's lock file. `qtMessage`: Qt's own words, for causes we cannot name.
// `gpsd`: where gpsd is asked whether it holds the device, when no holder can be seen.
std::string explainRefusal(int comNumber, const std::string &devicePath, bool qtPermissionError,
                           const std::string &qtMessage, const GpsdEndpoint &gpsd);

} // namespace tolvanic
