#pragma once
// Which values survive a restart, their defaults, and the order in which they are loaded at
// activation and saved on close.
#include "config/settings_store.h"
#include "position/position_log.h"

#include <functional>

#include <string>

namespace tolvanic {

// What closing the window writes, in the order written.
struct SavedWindowState {
    int left = 0;
    int top = 0;
    int width = 0;
    std::string portText; // TolvanicPortNo: what the port box shows
    int comNumber = 0;  // TolvanicPort: the port the port link has set
    bool showData = false;
    std::string baudText;
    bool savePosn = false;
    std::string lastGrid;
    bool anyGnss = false;
};

// What loading gives, with each value's default.
struct StoredSettings {
    int left = 150;
    int top = 150;
    int width = 500;
    std::string portText; // TolvanicPortNo
    bool showData = false;
    int storedPort = 0; // TolvanicPort
    std::string baudText = "4800";
    std::string lastGrid; // at most eight characters
    bool savePosn = false;
    bool logStart = false;
    bool anyGnss = false;
};

// Each value loads on its own: one that cannot be read (SettingsError) goes to `unreadable` and
// keeps its default, and the values after it still load, so that closing saves them back
// unchanged.
StoredSettings LoadSettings(SettingsStore &settings, const std::function<void(const SettingsError &)> &unreadable);
// Stops at the first refused write (SettingsError).
void SaveSettings(SettingsStore &settings, const SavedWindowState &state);

// Ticking the start-up capture is remembered; unticking is not.
void rememberCaptureTicked(bool ticked, SettingsStore &settings);

// The ".." button's way of forgetting the last logged locator in the stored settings.
class StoredGridSetting final : public GridSetting {
public:
    explicit StoredGridSetting(SettingsStore &settings) : m_settings(settings) {}
    void writeGrid(const std::string &grid) override;

private:
    SettingsStore &m_settings;
};

} // namespace tolvanic
