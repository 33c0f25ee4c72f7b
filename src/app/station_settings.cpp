#include "app/station_settings.h"

namespace tolvanic {

namespace {

QString text(const HostPort &a)
{
    const std::string t = hostPortText(a);
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

} // namespace

StationConfig LoadStationSettings(SettingsStore &s, const std::function<void(const SettingsError &)> &unreadable)
{
    StationConfig c;
    const auto guarded = [&](const auto &read) {
        try {
            read();
        } catch (const SettingsError &e) {
            unreadable(e);
        }
    };
    const auto address = [&](const QString &name, HostPort &value) {
        guarded([&] {
            const QByteArray stored = s.readString(name, text(value)).toUtf8();
            if (auto parsed = parseHostPort(std::string_view(stored.constData(), static_cast<std::size_t>(stored.size())),
                                            value.port))
                value = *parsed;
        });
    };
    guarded([&] { c.wsjtx = s.readBool(QStringLiteral("WsjtxEnabled"), c.wsjtx); });
    address(QStringLiteral("WsjtxAddress"), c.wsjtxAddress);
    guarded([&] {
        const int length = s.readInteger(QStringLiteral("WsjtxGridLength"), c.gridLength);
        if (length == 4 || length == 6)
            c.gridLength = length;
    });
    guarded([&] { c.js8call = s.readBool(QStringLiteral("Js8callEnabled"), c.js8call); });
    address(QStringLiteral("Js8callAddress"), c.js8callAddress);
    return c;
}

void SaveStationSettings(SettingsStore &s, const StationConfig &c)
{
    s.writeBool(QStringLiteral("WsjtxEnabled"), c.wsjtx);
    s.writeString(QStringLiteral("WsjtxAddress"), text(c.wsjtxAddress));
    s.writeInteger(QStringLiteral("WsjtxGridLength"), c.gridLength);
    s.writeBool(QStringLiteral("Js8callEnabled"), c.js8call);
    s.writeString(QStringLiteral("Js8callAddress"), text(c.js8callAddress));
}

} // namespace tolvanic
