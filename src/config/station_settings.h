#pragma once
// The station programs' part of the settings, section [Station]: written when the user confirms
// the "Station programs" dialog, read when the window starts.
#include "config/settings_store.h"
#include "station/station_config.h"

#include <functional>

namespace tolvanic {

inline constexpr const char *kStationSection = "Station";

// Each value on its own: one that cannot be read (SettingsError) goes to `unreadable` and keeps
// its default; an address that is no HOST[:PORT] (the share's: no [HOST:]PORT) or a grid length other than 4 or 6 keeps its
// default silently, as a damaged number does elsewhere in the file.
StationConfig LoadStationSettings(SettingsStore &settings, const std::function<void(const SettingsError &)> &unreadable);
// Stops at the first refused write (SettingsError).
void SaveStationSettings(SettingsStore &settings, const StationConfig &config);

} // namespace tolvanic
