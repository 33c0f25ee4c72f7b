/*
 * Loads and saves a StationConfig through a SettingsStore, value by value. Loading starts from the
 * defaults of a fresh StationConfig and replaces a field only once its stored text has been read
 * and accepted. The names and text forms used for loading and saving must stay matched, or a saved
 * value would not come back.
 */
#include "config/station_settings.h"

#include "core/numbers.h"

#include <string_view>

namespace tolvanic {

namespace {

// Ignores ASCII case in `text` only; `lowerWord` must already be in lower case.
bool sameWord(std::string_view text, std::string_view lowerWord)
{
    if (text.size() != lowerWord.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = (text[i] >= 'A' && text[i] <= 'Z') ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lowerWord[i])
            return false;
    }
    return true;
}

// Our own section is edited by hand as often as it is written by the dialog, so "true" and
// "false" mean what they say; a word that is neither is reported rather than read as off.
bool readSwitch(SettingsStore &s, const std::string &name, bool defaultValue)
{
    // The default travels as text through the same steps, so an absent value ends as "1" or "0" in
    // the integer test below. The string needs a name because `stored` is a view into it.
    const std::string text = s.readString(name, defaultValue ? "1" : "0");
    const std::string_view stored = trimControl(text);
    if (sameWord(stored, "true"))
        return true;
    if (sameWord(stored, "false"))
        return false;
    if (const std::optional<int> n = parseStoredInteger(stored))
        return *n != 0;
    // An empty text or a word such as "yes" ends here.
    throw SettingsError("Invalid data type for '" + name + "'");
}

} // namespace

StationConfig LoadStationSettings(SettingsStore &s, const std::function<void(const SettingsError &)> &unreadable)
{
    StationConfig c;
    // A throw inside `read` comes before the assignment, so the field is untouched and the next
    // value still gets its turn.
    const auto guarded = [&](const auto &read) {
        try {
            read();
        } catch (const SettingsError &e) {
            unreadable(e);
        }
    };
    // The default port comes from the value already in `value`, so a stored host without a port
    // changes the host alone.
    const auto address = [&](const std::string &name, HostPort &value) {
        guarded([&] {
            if (auto parsed = parseHostPort(s.readString(name, hostPortText(value)), value.port))
                value = *parsed;
        });
    };
    guarded([&] { c.wsjtx = readSwitch(s, "WsjtxEnabled", c.wsjtx); });
    address("WsjtxAddress", c.wsjtxAddress);
    guarded([&] {
        const int length = s.readInteger("WsjtxGridLength", c.gridLength);
        if (length == 4 || length == 6)
            c.gridLength = length;
    });
    guarded([&] { c.js8call = readSwitch(s, "Js8callEnabled", c.js8call); });
    address("Js8callAddress", c.js8callAddress);
    guarded([&] { c.share = readSwitch(s, "Share", c.share); });
    guarded([&] {
        // trimControl() returns a view into the temporary string from readString(), so the parsing
        // has to happen within this one expression.
        if (auto parsed = parseShareAddress(trimControl(s.readString("ShareAddress", shareAddressText(c.shareAddress)))))
            c.shareAddress = *parsed;
    });
    return c;
}

// Values written before a throw stay stored; nothing is rolled back.
void SaveStationSettings(SettingsStore &s, const StationConfig &c)
{
    s.writeBool("WsjtxEnabled", c.wsjtx);
    s.writeString("WsjtxAddress", hostPortText(c.wsjtxAddress));
    s.writeInteger("WsjtxGridLength", c.gridLength);
    s.writeBool("Js8callEnabled", c.js8call);
    s.writeString("Js8callAddress", hostPortText(c.js8callAddress));
    s.writeBool("Share", c.share);
    s.writeString("ShareAddress", shareAddressText(c.shareAddress));
}

} // namespace tolvanic
