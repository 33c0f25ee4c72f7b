#pragma once
// Where the per-user settings live and the [PortMap] section read from them. The window reads
// and writes the rest of the file; the port map only reads.
#include "serial/com_port_map.h"
#include "serial/gpsd_endpoint.h"

#include <optional>
#include <string>

namespace tolvanic {

// TOLVANIC_SETTINGS when set, else Belwyn.ini in the user's configuration folder
// ($XDG_CONFIG_HOME, by default ~/.config).
std::string settingsFilePath();

// Why the settings file at `iniPath` must be left alone, or nothing when it may be read and
// written: a path that exists and is not a regular file (a symbolic link to one is fine), or a
// file far past any real size (settings_limits.h), which would be read whole and rewritten at
// each write. A FIFO would block the first read for ever.
std::optional<std::string> settingsFileRefusal(const std::string &iniPath);

// The device paths of the values COM<n> in the section [PortMap] of the INI file `iniPath`.
// The file is read at each lookup, so an edit takes effect at the next rescan; a file that
// settingsFileRefusal refuses gives the defaults.
ComPortMap portMapFromSettings(const std::string &iniPath);

// Where gpsd listens: TOLVANIC_GPSD when it is set and valid, else Host and Port of the section
// [gpsd] of the INI file `iniPath`, each defaulting to localhost and 2947 when absent or invalid.
GpsdEndpoint gpsdEndpointFromSettings(const std::string &iniPath);

} // namespace tolvanic
