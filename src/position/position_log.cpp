#include "position/position_log.h"

#include "core/errors.h"
#include "core/gps_state.h"
#include "core/numbers.h"
#include "core/output_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvanic {

namespace {

bool isMissing(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// A name beside the log that no other process picks: this one's id and a count.
FileDescriptor createTemporaryBeside(const std::string &path, std::string &tempPath)
{
    static std::atomic<unsigned> counter = 0;
    const std::size_t slash = path.rfind('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path.substr(0, nameAt) + "." + path.substr(nameAt) + "." + std::to_string(::getpid()) + "." +
                   std::to_string(counter++);
        FileDescriptor fd(::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (fd.isOpen() || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return FileDescriptor();
}

bool lacksHardLinks(int err) { return err == EPERM || err == EOPNOTSUPP || err == ENOSYS; }

// Gives the complete file `from` the name `to` unless `to` exists. Returns 0, EEXIST, or the
// errno of the failure; the name `from` is gone either way.
int placeWithoutReplacing(const std::string &from, const std::string &to)
{
    int err = ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    if (lacksHardLinks(err)) { // FAT, for one
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        err = errno;
    }
    ::unlink(from.c_str());
    return err;
}

} // namespace

PositionLogFile::PositionLogFile(std::string directory)
{
    m_path = pathInFolder(std::move(directory), kPositionLogName);
}

void PositionLogFile::appendLine(std::string_view line)
{
    m_buffer.assign(line).append("\r\n");
    if (isMissing(m_path) && createWithHeader())
        return;
    FileDescriptor fd = openOutputFile(m_path, OutputOpening::AppendToExisting, kPositionLogName);
    // Never leave half a line behind: the next attempt writes it whole.
    if (const int err = appendWhole(fd.get(), m_buffer))
        throw FileError::fromErrno(err, kPositionLogName);
    if (const int err = fd.close())
        throw FileError::fromErrno(err, kPositionLogName);
}

// The new log gets its name only once the header and the first line are in it, so a second
// program that logs at the same moment appends below the header, never above it.
bool PositionLogFile::createWithHeader()
{
    std::string tempPath;
    FileDescriptor fd = createTemporaryBeside(m_path, tempPath);
    if (!fd.isOpen())
        throw FileError::fromErrno(errno, kPositionLogName);
    std::string content;
    content.reserve(kPositionLogHeader.size() + 2 + m_buffer.size());
    content.append(kPositionLogHeader).append("\r\n").append(m_buffer);
    int err = writeAll(fd.get(), content);
    if (err == 0)
        err = fd.close();
    if (err == 0)
        err = placeWithoutReplacing(tempPath, m_path);
    else
        ::unlink(tempPath.c_str());
    if (err == EEXIST)
        return false; // another program made it first: append to theirs
    if (lacksHardLinks(err) || err == EINVAL)
        return createInPlaceWithHeader(content);
    if (err != 0)
        throw FileError::fromErrno(err, kPositionLogName);
    return true;
}

// Where a file cannot be given a second name the header goes in straight after the exclusive
// create; two programs starting the log at the same moment may then interleave.
bool PositionLogFile::createInPlaceWithHeader(std::string_view content)
{
    FileDescriptor fd(::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd.isOpen()) {
        if (errno == EEXIST)
            return false;
        throw FileError::fromErrno(errno, kPositionLogName);
    }
    int err = writeAll(fd.get(), content);
    if (err == 0)
        err = fd.close();
    if (err != 0) {
        ::unlink(m_path.c_str());
        throw FileError::fromErrno(err, kPositionLogName);
    }
    return true;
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
    if (s.LastGrid == newGrid)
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
