#pragma once
// Which values survive a restart, their defaults, and the order in which they are loaded at
// activation and saved on close.
#include "app/settings_store.h"
#include "position/position_log.h"

#include <QString>

#include <string>

namespace tolvanic {

// What closing the window writes, in the order written.
struct SavedWindowState {
    int left = 0;
    int top = 0;
    int width = 0;
    QString portText;   // TolvanicPortNo: what the port box shows
    int comNumber = 0;  // TolvanicPort: the port the serial component has set
    bool showData = false;
    QString baudText;
    bool savePosn = false;
    std::string lastGrid;
    bool anyGnss = false;
};

// What loading acts on. Setting a box runs its handler only when its state changes; setting a
// list's text runs nothing.
class SettingsTarget {
public:
    virtual ~SettingsTarget() = default;
    virtual void moveLeft(int left) = 0;
    virtual void moveTop(int top) = 0;
    virtual void setWindowWidth(int width) = 0;
    virtual void setPortText(const QString &text) = 0;
    virtual void setShowData(bool ticked) = 0;
    virtual void setStoredPort(int comNumber) = 0;
    virtual void setBaudText(const QString &text) = 0;
    virtual void setLastGrid(const std::string &grid) = 0;
    virtual void setSavePosn(bool ticked) = 0;
    virtual void setLogStart(bool ticked) = 0;
    virtual bool logStartTicked() const = 0;
    virtual void setAnyGnss(bool ticked) = 0;
    virtual void deleteCaptureFile() = 0;
    // Moves a window that the stored position put off every screen onto the nearest one.
    virtual void keepOnScreen() = 0;
    virtual void repaintWindow() = 0;
    // A value that could not be read; it keeps its default.
    virtual void reportUnreadable(const SettingsError &error) = 0;
};

// Each value loads on its own: one that cannot be read (SettingsError) is reported and keeps its
// default, and the values after it still load, so that closing saves them back unchanged.
void LoadSettings(SettingsStore &settings, SettingsTarget &target);
// Stops at the first refused write (SettingsError).
void SaveSettings(SettingsStore &settings, const SavedWindowState &state);

// Ticking "GPS startup to file" is remembered; unticking is not.
void CheckBox3Click(bool ticked, SettingsStore &settings);

// The ".." button's way of forgetting the last logged locator in the stored settings.
class StoredGridSetting final : public GridSetting {
public:
    explicit StoredGridSetting(SettingsStore &settings) : m_settings(settings) {}
    void writeGrid(const std::string &grid) override;

private:
    SettingsStore &m_settings;
};

} // namespace tolvanic
