/*
 * Moves the window's state between memory and named values of a SettingsStore. Loading starts from
 * the defaults in StoredSettings and replaces those it can read, while saving writes straight
 * through and lets a SettingsError leave to the caller. The two are not mirror images:
 * TolvanicLogStart is loaded here but written only by rememberCaptureTicked. The grid is cut to
 * kLoggedGridLength characters on loading and on both ways of writing it.
 */
#include "config/settings_persistence.h"

namespace tolvanic {

namespace {
std::string firstEight(const std::string &grid) { return grid.substr(0, kLoggedGridLength); }

} // namespace

StoredSettings LoadSettings(SettingsStore &s, const std::function<void(const SettingsError &)> &unreadable)
{
    // Reads one value; a value that cannot be read is reported and keeps the default.
    const auto load = [&](auto &value, auto read) {
        // The current value goes in as the default, and a throw skips the assignment, so the
        // default survives. A refused storage makes the store throw only once, so `unreadable`
        // hears of it at most once and not for each value.
        try {
            value = read(value);
        } catch (const SettingsError &e) {
            unreadable(e);
        }
    };
    const auto integer = [&](const std::string &name, int &value) {
        load(value, [&](int d) { return s.readInteger(name, d); });
    };
    const auto boolean = [&](const std::string &name, bool &value) {
        load(value, [&](bool d) { return s.readBool(name, d); });
    };
    const auto text = [&](const std::string &name, std::string &value) {
        load(value, [&](const std::string &d) { return s.readString(name, d); });
    };
    StoredSettings v;
    integer("TolvanicLeft", v.left);
    integer("TolvanicTop", v.top);
    integer("TolvanicWidth", v.width);
    text("TolvanicPortNo", v.portText);
    boolean("TolvanicShowData", v.showData);
    integer("TolvanicPort", v.storedPort);
    text("TolvanicBaud", v.baudText);
    text("TolvanicGrid", v.lastGrid);
    // A hand-edited file can hold a longer text than the program writes.
    v.lastGrid = firstEight(v.lastGrid);
    boolean("TolvanicSavePosn", v.savePosn);
    boolean("TolvanicLogStart", v.logStart);
    boolean("TolvanicAnyGnss", v.anyGnss);
    return v;
}

void SaveSettings(SettingsStore &s, const SavedWindowState &w)
{
    s.writeInteger("TolvanicLeft", w.left);
    s.writeInteger("TolvanicTop", w.top);
    s.writeInteger("TolvanicWidth", w.width);
    s.writeString("TolvanicPortNo", w.portText);
    s.writeInteger("TolvanicPort", w.comNumber);
    s.writeBool("TolvanicShowData", w.showData);
    s.writeString("TolvanicBaud", w.baudText);
    s.writeBool("TolvanicSavePosn", w.savePosn);
    s.writeString("TolvanicGrid", firstEight(w.lastGrid));
    s.writeBool("TolvanicAnyGnss", w.anyGnss);
}

void rememberCaptureTicked(bool ticked, SettingsStore &settings)
{
    if (ticked)
        settings.writeBool("TolvanicLogStart", true);
}

void StoredGridSetting::writeGrid(const std::string &grid)
{
    m_settings.writeString("TolvanicGrid", firstEight(grid));
}

} // namespace tolvanic
