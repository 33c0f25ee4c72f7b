#include "position/position_log.h"

#include "core/errors.h"
#include "core/gps_state.h"
#include "core/numbers.h"
#include "core/output_file.h"
#include "core/same_bytes.h"
#include "platform/new_file.h"

#include <algorithm>

namespace tolvanic {

PositionLogFile::PositionLogFile(std::string directory)
{
    m_path = pathInFolder(std::move(directory), kPositionLogName);
}

void PositionLogFile::appendLine(std::string_view line)
{
    m_buffer.assign(line).append("\r\n");
    if (nameIsFree(m_path) && createWithHeader())
        return;
    FileDescriptor fd = openOutputFile(m_path, OutputOpening::AppendToExisting, kPositionLogName);
    // Never leave half a line behind: the next attempt writes it whole.
    if (const int err = appendWhole(fd.get(), m_buffer))
        throw FileError::fromErrno(err, kPositionLogName);
    if (const int err = fd.close())
        throw FileError::fromErrno(err, kPositionLogName);
}

// The header and the first line go in together, so a second program that logs at the same moment
// appends below the header, never above it.
bool PositionLogFile::createWithHeader()
{
    std::string content;
    content.reserve(kPositionLogHeader.size() + 2 + m_buffer.size());
    content.append(kPositionLogHeader).append("\r\n").append(m_buffer);
    int err = 0;
    switch (createWithoutReplacing(m_path, content, err)) {
    case NewFile::Created:
        return true;
    case NewFile::AlreadyThere:
        return false; // another program made it first: append to theirs
    case NewFile::Failed:
        break;
    }
    throw FileError::fromErrno(err, kPositionLogName);
}

void appendLogTimestamp(std::string &out, const LocalDateTime &t)
{
    appendTwoDigits(out, t.year);
    appendTwoDigits(out, t.month);
    appendTwoDigits(out, t.day);
    out.push_back(' ');
    appendTwoDigits(out, t.hour);
    appendTwoDigits(out, t.minute);
}

namespace {

// The log is comma-separated: its numbers take a point whatever the locale's separator.
void appendWithPoint(std::string &out, std::string_view number, char decimalSeparator)
{
    const std::size_t at = out.size();
    out.append(number);
    if (decimalSeparator != '.')
        std::replace(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), decimalSeparator, '.');
}

} // namespace

LineResult logGridChange(GpsState &s, std::string_view locator, std::string_view decLatText,
                         std::string_view decLongText)
{
    if (s.LastGrid.size() > kLoggedGridLength)
        s.LastGrid.resize(kLoggedGridLength);
    const std::string_view newGrid = locator.substr(0, kLoggedGridLength);
    if (sameBytes(s.LastGrid, newGrid))
        return {};
    if (newGrid.empty() || s.log == nullptr) {
        s.LastGrid.assign(newGrid);
        return {};
    }

    const char sep = s.options.decimalSeparator;
    std::string &line = s.logLine;
    line.clear();
    appendLogTimestamp(line, s.clock->localNow());
    line.append(": ").append(newGrid).append(",");
    appendWithPoint(line, decLatText, sep);
    line.append(",");
    appendWithPoint(line, decLongText, sep);
    line.append(",").append(s.display.get(Field::Satellites));
    try {
        s.log->appendLine(line);
    } catch (const FileError &e) {
        s.logLineLost = true;
        // LastGrid keeps the old value, so the next update tries again; say so only once.
        if (s.lastLogError == e.what())
            return {};
        s.lastLogError = e.what();
        return LineFailure{e.what()};
    }
    s.lastLogError.clear();
    s.LastGrid.assign(newGrid);
    return {};
}

void forgetLastGrid(GpsState &s, GridSetting &setting)
{
    s.LastGrid.clear();
    setting.writeGrid(s.LastGrid);
}

} // namespace tolvanic
