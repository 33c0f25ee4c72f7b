#include "app/settings_persistence.h"

namespace tolvanic {

namespace {
constexpr std::size_t kGridLength = 8;

std::string firstEight(const std::string &grid) { return grid.substr(0, kGridLength); }
} // namespace

void LoadSettings(SettingsStore &s, SettingsTarget &t)
{
    t.moveLeft(s.readInteger(QStringLiteral("TolvanicLeft"), 150));
    t.moveTop(s.readInteger(QStringLiteral("TolvanicTop"), 150));
    t.setWindowWidth(s.readInteger(QStringLiteral("TolvanicWidth"), 500));
    t.setPortText(s.readString(QStringLiteral("TolvanicPortNo"), QString()));
    t.setShowData(s.readBool(QStringLiteral("TolvanicShowData"), false));
    t.setStoredPort(s.readInteger(QStringLiteral("TolvanicPort"), 0));
    t.setBaudText(s.readString(QStringLiteral("TolvanicBaud"), QStringLiteral("4800")));
    t.setLastGrid(firstEight(s.readString(QStringLiteral("TolvanicGrid"), QString()).toLatin1().toStdString()));
    t.setSavePosn(s.readBool(QStringLiteral("TolvanicSavePosn"), false));
    t.setLogStart(s.readBool(QStringLiteral("TolvanicLogStart"), false));
    if (t.logStartTicked())
        t.deleteCaptureFile();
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
