#pragma once
// One question to a running gpsd: which devices it has open. Blocking, within a deadline, on the
// calling thread: it runs only after a refusal, and must never hang the caller.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <string>
#include <vector>

namespace tolvanic {

inline constexpr int kGpsdQueryTimeoutMs = 500;
// The question, and the longest reply line taken: gpsd's replies are single lines of a few
// hundred bytes; anything much longer is not gpsd.
inline constexpr const char *kGpsdDevicesQuestion = "?DEVICES;\n";
inline constexpr qint64 kGpsdMaxReplyLine = 64 * 1024;

// The path of each device in gpsd's DEVICES reply to "?DEVICES;" (gpsd first sends its VERSION
// line). Nothing when no gpsd answers at host:port within timeoutMs in all, the lookup of a host
// name included, or the reply is not a DEVICES list.
std::optional<std::vector<std::string>> gpsdDevices(const QString &host, quint16 port,
                                                    int timeoutMs = kGpsdQueryTimeoutMs);

// The device paths of one line of gpsd's that is a DEVICES list; nothing for any other line.
std::optional<std::vector<std::string>> gpsdDevicesReply(const QByteArray &line);

} // namespace tolvanic
