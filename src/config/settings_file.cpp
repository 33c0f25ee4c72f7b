#include "config/settings_file.h"

#include "config/ini_storage.h"
#include "config/settings_limits.h"
#include "core/numbers.h"

#include <cstdlib>
#include <sys/stat.h>

namespace tolvanic {

namespace {

// The folder the desktops keep a user's settings in, as the Qt-built versions found it: an
// XDG_CONFIG_HOME that is set is taken as it stands, else HOME (or "/") with "/.config".
std::string configFolder()
{
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return xdg;
    std::string home;
    if (const char *h = std::getenv("HOME"); h && *h)
        home = h;
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    if (home.empty())
        home = "/";
    return home + "/.config";
}

// The blanks that may stand around a number typed by hand, in UTF-8: ASCII's, and the
// no-break and typographic spaces a copied text brings along.
std::size_t blankLengthAt(std::string_view text, std::size_t i)
{
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        return 1;
    for (const std::string_view blank : {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9",
                                         "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"}) {
        if (text.substr(i, blank.size()) == blank)
            return blank.size();
    }
    // U+2000 to U+200A
    if (text.substr(i, 2) == "\xE2\x80" && i + 2 < text.size() && static_cast<unsigned char>(text[i + 2]) <= 0x8A)
        return 3;
    return 0;
}

std::string_view trimmedBlanks(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t n = blankLengthAt(text, 0);
        if (n == 0)
            break;
        text.remove_prefix(n);
    }
    for (;;) {
        std::size_t found = 0;
        for (std::size_t n = 1; n <= 3 && n <= text.size() && found == 0; ++n) {
            if (blankLengthAt(text, text.size() - n) == n)
                found = n;
        }
        if (found == 0)
            return text;
        text.remove_suffix(found);
    }
}

// A port number as the settings file has always held it: decimal, a '+' allowed, blanks around.
std::optional<std::uint16_t> storedPort(std::string_view text)
{
    text = trimmedBlanks(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    unsigned long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > 65535)
            return std::nullopt;
    }
    if (value == 0)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

} // namespace

std::string settingsFilePath()
{
    if (const char *fromEnv = std::getenv("TOLVANIC_SETTINGS"); fromEnv && *fromEnv)
        return fromEnv;
    return configFolder() + "/Belwyn.ini";
}

std::optional<std::string> settingsFileRefusal(const std::string &iniPath)
{
    // stat() follows symbolic links and never blocks.
    struct stat st{};
    if (::stat(iniPath.c_str(), &st) != 0)
        return std::nullopt;
    if (S_ISREG(st.st_mode))
        return oversizedSettingsFile(iniPath, static_cast<std::uintmax_t>(st.st_size));
    return "Settings not used: \"" + iniPath + "\" is not a regular file";
}

ComPortMap portMapFromSettings(const std::string &iniPath)
{
    return ComPortMap([iniPath](int comNumber) -> std::optional<std::string> {
        IniStorage storage(iniPath);
        if (storage.refusal())
            return std::nullopt;
        // A hand-edited list or a typed value is no device path: fall back to the default.
        const StoredValue value = storage.read("PortMap", "COM" + std::to_string(comNumber));
        if (value.kind != StoredValue::Kind::Text)
            return std::nullopt;
        const std::string_view path = trimControl(value.text);
        if (path.empty())
            return std::nullopt;
        return std::string(path);
    });
}

GpsdEndpoint gpsdEndpointFromSettings(const std::string &iniPath)
{
    if (const std::optional<GpsdEndpoint> e = gpsdEndpointFromEnvironment())
        return *e;
    GpsdEndpoint e{"localhost", kGpsdDefaultPort};
    IniStorage storage(iniPath);
    if (storage.refusal())
        return e;
    const auto text = [&](const char *name) {
        StoredValue v = storage.read("gpsd", name);
        return v.kind == StoredValue::Kind::Text ? std::move(v.text) : std::string();
    };
    // The same reading as TOLVANIC_GPSD and --gpsd, so that "[::1]" is the IPv6 loopback and not
    // a host name with brackets in it.
    if (const std::optional<GpsdEndpoint> host = parseGpsdEndpoint(text("Host")))
        e.host = host->host;
    if (const std::optional<std::uint16_t> port = storedPort(text("Port")))
        e.port = *port;
    return e;
}

} // namespace tolvanic
