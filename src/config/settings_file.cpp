#include "config/settings_file.h"

#include "config/ini_storage.h"
#include "config/settings_limits.h"
#include "core/numbers.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace tolvanic {


QString settingsFilePath()
{
    const QString fromEnv = qEnvironmentVariable("TOLVANIC_SETTINGS");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Belwyn.ini");
}

std::optional<std::string> settingsFileRefusal(const QString &iniPath)
{
    // QFileInfo follows symbolic links and only asks stat(), which never blocks.
    const QFileInfo info(iniPath);
    if (!info.exists())
        return std::nullopt;
    const std::string shown = iniPath.toLocal8Bit().toStdString();
    if (info.isFile())
        return oversizedSettingsFile(shown, static_cast<std::uintmax_t>(info.size()));
    return "Settings not used: \"" + shown + "\" is not a regular file";
}

ComPortMap portMapFromSettings(const QString &iniPath)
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

GpsdEndpoint gpsdEndpointFromSettings(const QString &iniPath)
{
    if (const std::optional<GpsdEndpoint> e = gpsdEndpointFromEnvironment())
        return *e;
    GpsdEndpoint e{"localhost", kGpsdDefaultPort};
    IniStorage storage(iniPath);
    if (storage.refusal())
        return e;
    const auto text = [&](const char *name) {
        const StoredValue v = storage.read("gpsd", name);
        return v.kind == StoredValue::Kind::Text ? QString::fromStdString(v.text) : QString();
    };
    // The same reading as TOLVANIC_GPSD and --gpsd, so that "[::1]" is the IPv6 loopback and not
    // a host name with brackets in it.
    if (const std::optional<GpsdEndpoint> host = parseGpsdEndpoint(text("Host").toStdString()))
        e.host = host->host;
    bool ok = false;
    const uint port = text("Port").trimmed().toUInt(&ok);
    if (ok && port > 0 && port <= 65535)
        e.port = static_cast<std::uint16_t>(port);
    return e;
}

} // namespace tolvanic
