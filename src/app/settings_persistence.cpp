#include "app/settings_persistence.h"

namespace tolvanic {

namespace {
std::string firstEight(const std::string &grid) { return grid.substr(0, kLoggedGridLength); }

// Reads one value with `read`; a value that cannot be read is reported and gives the default.
template <class Value, class Read>
Value readOrDefault(SettingsTarget &t, const Value &defaultValue, Read &&read)
{
    try {
        return read(defaultValue);
    } catch (const SettingsError &e) {
        t.reportUnreadable(e);
        return defaultValue;
    }
}

} // namespace

void LoadSettings(SettingsStore &s, SettingsTarget &t)
{
    const auto integer = [&](const QString &name, int defaultValue) {
        return readOrDefault(t, defaultValue, [&](int d) { return s.readInteger(name, d); });
    };
    const auto boolean = [&](const QString &name, bool defaultValue) {
        return readOrDefault(t, defaultValue, [&](bool d) { return s.readBool(name, d); });
    };
    const auto text = [&](const QString &name, const QString &defaultValue) {
        return readOrDefault(t, defaultValue, [&](const QString &d) { return s.readString(name, d); });
    };
    t.moveLeft(integer(QStringLiteral("TolvanicLeft"), 150));
    t.moveTop(integer(QStringLiteral("TolvanicTop"), 150));
    t.setWindowWidth(integer(QStringLiteral("TolvanicWidth"), 500));
    t.setPortText(text(QStringLiteral("TolvanicPortNo"), QString()));
    t.setShowData(boolean(QStringLiteral("TolvanicShowData"), false));
    t.setStoredPort(integer(QStringLiteral("TolvanicPort"), 0));
    t.setBaudText(text(QStringLiteral("TolvanicBaud"), QStringLiteral("4800")));
    t.setLastGrid(firstEight(text(QStringLiteral("TolvanicGrid"), QString()).toLatin1().toStdString()));
    t.setSavePosn(boolean(QStringLiteral("TolvanicSavePosn"), false));
    t.setLogStart(boolean(QStringLiteral("TolvanicLogStart"), false));
    if (t.logStartTicked())
        t.deleteCaptureFile();
    t.setAnyGnss(boolean(QStringLiteral("TolvanicAnyGnss"), false));
    t.keepOnScreen();
    t.repaintWindow();
}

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
