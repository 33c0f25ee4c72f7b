/*
 * Loads and saves the station programs' configuration in the settings store. Loading starts from
 * the defaults of StationConfig and reads each key on its own, so one bad value does not stop the
 * others. Values are checked before they are taken over, since the file may have been edited by
 * hand.
 */
#include "app/station_settings.h"

#include "app/address_text.h"

namespace tolvanic {

namespace {

// Our own section is edited by hand as often as it is written by the dialog, so "true" and
// "false" mean what they say; a word that is neither is reported rather than read as off.
bool readSwitch(SettingsStore &s, const QString &name, bool defaultValue)
{
    // The default goes in as text, so a missing key takes the same path as a stored one.
    const QString stored = s.readString(name, defaultValue ? QStringLiteral("1") : QStringLiteral("0")).trimmed();
    if (stored.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (stored.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
        return false;
    const QByteArray latin = stored.toLatin1();
    // Integers other than 0 mean on, so "2" is on and "0" is off; "yes" or an empty value reaches
    // the throw below.
    if (const std::optional<int> n = parseStoredInteger(std::string_view(latin.constData(), static_cast<std::size_t>(latin.size()))))
        return *n != 0;
    throw SettingsError("Invalid data type for '" + name.toStdString() + "'");
}

} // namespace

StationConfig LoadStationSettings(SettingsStore &s, const std::function<void(const SettingsError &)> &unreadable)
{
    StationConfig c;
    const auto guarded = [&](const auto &read) {
        try {
            // A throw leaves read before it assigns, so the field keeps its default.
            read();
        } catch (const SettingsError &e) {
            unreadable(e);
        }
    };
    const auto address = [&](const QString &name, HostPort &value) {
        guarded([&] {
            const QByteArray stored = s.readString(name, addressText(value)).toUtf8();
            // Text that does not parse leaves the address at its default without a report;
            // unreadable hears only of a SettingsError.
            if (auto parsed = parseHostPort(std::string_view(stored.constData(), static_cast<std::size_t>(stored.size())),
                                            value.port))
                value = *parsed;
        });
    };
    guarded([&] { c.wsjtx = readSwitch(s, QStringLiteral("WsjtxEnabled"), c.wsjtx); });
    address(QStringLiteral("WsjtxAddress"), c.wsjtxAddress);
    guarded([&] {
        const int length = s.readInteger(QStringLiteral("WsjtxGridLength"), c.gridLength);
        // Only the two lengths the dialog offers are taken; a stored 5 leaves the default in
        // place.
        if (length == 4 || length == 6)
            c.gridLength = length;
    });
    guarded([&] { c.js8call = readSwitch(s, QStringLiteral("Js8callEnabled"), c.js8call); });
    address(QStringLiteral("Js8callAddress"), c.js8callAddress);
    return c;
}

// Switches are written as 1 or 0, so a hand-written "true" becomes "1" after a save. A refused
// write throws, and the keys after it are not written.
void SaveStationSettings(SettingsStore &s, const StationConfig &c)
{
    s.writeBool(QStringLiteral("WsjtxEnabled"), c.wsjtx);
    s.writeString(QStringLiteral("WsjtxAddress"), addressText(c.wsjtxAddress));
    s.writeInteger(QStringLiteral("WsjtxGridLength"), c.gridLength);
    s.writeBool(QStringLiteral("Js8callEnabled"), c.js8call);
    s.writeString(QStringLiteral("Js8callAddress"), addressText(c.js8callAddress));
}

} // namespace tolvanic
