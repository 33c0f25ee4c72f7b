#pragma once
// "PosnLog.txt": one line per change of locator, appended, CR LF, the header only in a file
// that the log creates.
#include "core/clock.h"
#include "core/errors.h"
#include "core/log_sink.h"

#include <string>
#include <string_view>

namespace tolvanic {

inline constexpr std::string_view kPositionLogName = "PosnLog.txt";
inline constexpr std::string_view kPositionLogHeader = "Date   Time  : Grid,     Lat,            Long,    Sats";

class PositionLogFile final : public PositionLogSink {
public:
    // `directory` is the working directory at activation.
    explicit PositionLogFile(std::string directory);
    // Also throws FileError when the name is taken by a FIFO, a device or a socket.
    void appendLine(std::string_view line) override;
    const std::string &path() const { return m_path; }

private:
    // Returns false when the log already existed, so that the line is appended to it instead.
    bool createWithHeader();

    std::string m_path;
    std::string m_buffer;
};

struct GpsState;

// Logged locators are cut to this length: a change within the last pair is not a move.
inline constexpr std::size_t kLoggedGridLength = 8;

// Logs `locator` when its first eight characters differ from LastGrid. LastGrid takes the new
// value only once its line is on disk, so a failed write is tried again on the next update; the
// same failure twice in a row is reported once.
LineResult logGridChange(GpsState &state, std::string_view locator, std::string_view decLatText,
                         std::string_view decLongText);

// Forgets the last logged locator, here and in the stored settings, so that the current one is
// logged again (the ".." button).
void forgetLastGrid(GpsState &state, GridSetting &setting);

// "yymmdd hhnn"
void appendLogTimestamp(std::string &out, const LocalDateTime &t);

} // namespace tolvanic
