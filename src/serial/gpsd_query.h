#pragma once
// A short question to gpsd, asked and answered on the spot.
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace tolvanic {

// The devices gpsd reads, from its DEVICES reply; nothing when no gpsd answers within timeoutMs.
std::optional<std::vector<std::string>> gpsdDevices(const QString &host, quint16 port, int timeoutMs);

} // namespace tolvanic
