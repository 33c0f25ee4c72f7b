#include "config/settings_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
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
    if (!info.exists() || info.isFile())
        return std::nullopt;
    return "Settings not used: \"" + iniPath.toLocal8Bit().toStdString() + "\" is not a regular file";
}

ComPortMap portMapFromSettings(const QString &iniPath)
{
    return ComPortMap([iniPath](int comNumber) -> std::optional<std::string> {
        if (settingsFileRefusal(iniPath))
            return std::nullopt;
        const QSettings settings(iniPath, QSettings::IniFormat);
        const QVariant value = settings.value(QStringLiteral("PortMap/COM%1").arg(comNumber));
        // A hand-edited list or a typed value is no device path: fall back to the default.
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        const QString path = value.toString().trimmed();
        if (path.isEmpty())
            return std::nullopt;
        return QFile::encodeName(path).toStdString();
    });
}

GpsdEndpoint gpsdEndpointFromSettings(const QString &iniPath)
{
    if (const std::optional<GpsdEndpoint> e = gpsdEndpointFromEnvironment())
        return *e;
    GpsdEndpoint e{"localhost", kGpsdDefaultPort};
    if (settingsFileRefusal(iniPath))
        return e;
    const QSettings settings(iniPath, QSettings::IniFormat);
    // The same reading as TOLVANIC_GPSD and --gpsd, so that "[::1]" is the IPv6 loopback and not
    // a host name with brackets in it.
    if (const std::optional<GpsdEndpoint> host = parseGpsdEndpoint(settings.value(QStringLiteral("gpsd/Host")).toString().toStdString()))
        e.host = host->host;
    bool ok = false;
    const uint port = settings.value(QStringLiteral("gpsd/Port")).toString().trimmed().toUInt(&ok);
    if (ok && port > 0 && port <= 65535)
        e.port = static_cast<std::uint16_t>(port);
    return e;
}

} // namespace tolvanic
