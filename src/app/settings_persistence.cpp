/*
 * Moves the window's settings between plain structs and the settings store, one key at a time.
 * Loading starts from the defaults in StoredSettings and replaces those the store can supply;
 * saving writes the values back under the same keys. The log-start switch is the exception:
 * SaveSettings leaves it out, and CheckBox3Click writes it. Locators are cut to the same length on
 * loading, saving and resetting.
 */
#include "app/settings_persistence.h"

namespace tolvanic {

namespace {
// A shorter or empty grid comes back whole, as substr from position 0 does not throw.
std::string firstEight(const std::string &grid) { return grid.substr(0, kLoggedGridLength); }

} // namespace

StoredSettings LoadSettings(SettingsStore &s, const std::function<void(const SettingsError &)> &unreadable)
{
    // Reads one value; a value that cannot be read is reported and keeps the default.
    const auto load = [&](auto &value, auto read) {
        try {
            // The current value is handed in as the default, so a missing key gives it back. When
            // read throws, the assignment does not happen and the value stays as it was.
            value = read(value);
        } catch (const SettingsError &e) {
            unreadable(e);
        }
    };
    const auto integer = [&](const QString &name, int &value) {
        load(value, [&](int d) { return s.readInteger(name, d); });
    };
    const auto boolean = [&](const QString &name, bool &value) {
        load(value, [&](bool d) { return s.readBool(name, d); });
    };
    const auto text = [&](const QString &name, QString &value) {
        load(value, [&](const QString &d) { return s.readString(name, d); });
    };
    StoredSettings v;
    integer(QStringLiteral("TolvanicLeft"), v.left);
    integer(QStringLiteral("TolvanicTop"), v.top);
    integer(QStringLiteral("TolvanicWidth"), v.width);
    text(QStringLiteral("TolvanicPortNo"), v.portText);
    boolean(QStringLiteral("TolvanicShowData"), v.showData);
    integer(QStringLiteral("TolvanicPort"), v.storedPort);
    text(QStringLiteral("TolvanicBaud"), v.baudText);
    QString grid;
    text(QStringLiteral("TolvanicGrid"), grid);
    // Latin-1 has one byte per character, so the cut counts characters and cannot split one.
    v.lastGrid = firstEight(grid.toLatin1().toStdString());
    boolean(QStringLiteral("TolvanicSavePosn"), v.savePosn);
    boolean(QStringLiteral("TolvanicLogStart"), v.logStart);
    boolean(QStringLiteral("TolvanicAnyGnss"), v.anyGnss);
    return v;
}

// Each write is synced on its own, so when one throws, the values before it are already on disk
// and those after it keep their old contents.
void SaveSettings(SettingsStore &s, const SavedWindowState &w)
{
    s.writeInteger(QStringLiteral("TolvanicLeft"), w.left);
    s.writeInteger(QStringLiteral("TolvanicTop"), w.top);
    s.writeInteger(QStringLiteral("TolvanicWidth"), w.width);
    s.writeString(QStringLiteral("TolvanicPortNo"), w.portText);
    s.writeInteger(QStringLiteral("TolvanicPort"), w.comNumber);
    s.writeBool(QStringLiteral("TolvanicShowData"), w.showData);
    s.writeString(QStringLiteral("TolvanicBaud"), w.baudText);
    s.writeBool(QStringLiteral("TolvanicSavePosn"), w.savePosn);
    s.writeString(QStringLiteral("TolvanicGrid"), QString::fromLatin1(firstEight(w.lastGrid)));
    s.writeBool(QStringLiteral("TolvanicAnyGnss"), w.anyGnss);
}

void CheckBox3Click(bool ticked, SettingsStore &settings)
{
    if (ticked)
        settings.writeBool(QStringLiteral("TolvanicLogStart"), true);
}

void StoredGridSetting::writeGrid(const std::string &grid)
{
    m_settings.writeString(QStringLiteral("TolvanicGrid"), QString::fromLatin1(firstEight(grid)));
}

} // namespace tolvanic
