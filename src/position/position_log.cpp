#include "position/position_log.h"

#include "nmea/errors.h"
#include "nmea/gps_state.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvanic {

namespace {

constexpr std::size_t kGridLength = 8;

void appendTwo(std::string &out, int v)
{
    v = ((v % 100) + 100) % 100;
    out.push_back(static_cast<char>('0' + v / 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int openForAppend(const std::string &path, bool &created)
{
    created = true;
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    }
    return fd;
}

} // namespace

PositionLogFile::PositionLogFile(std::string directory)
{
    if (!directory.empty() && directory.back() != '/')
        directory.push_back('/');
    m_path = directory + std::string(kPositionLogName);
}

void PositionLogFile::appendLine(std::string_view line)
{
    bool created = false;
    const int fd = openForAppend(m_path, created);
    if (fd < 0)
        throw FileError::fromErrno(errno, kPositionLogName);

    m_buffer.clear();
    if (created)
        m_buffer.append(kPositionLogHeader).append("\r\n");
    m_buffer.append(line).append("\r\n");

    struct stat st {};
    const off_t before = ::fstat(fd, &st) == 0 ? st.st_size : -1;
    if (!writeAll(fd, m_buffer)) {
        const int err = errno;
        // Never leave half a line behind: the next attempt writes it whole.
        if (created)
            ::unlink(m_path.c_str());
        else if (before >= 0 && ::ftruncate(fd, before) != 0) {
            // Nothing more can be done; the error below is what the user needs to see.
        }
        ::close(fd);
        throw FileError::fromErrno(err, kPositionLogName);
    }
    if (::close(fd) != 0)
        throw FileError::fromErrno(errno, kPositionLogName);
}

void appendLogTimestamp(std::string &out, const LocalDateTime &t)
{
    appendTwo(out, t.year);
    appendTwo(out, t.month);
    appendTwo(out, t.day);
    out.push_back(' ');
    appendTwo(out, t.hour);
    appendTwo(out, t.minute);
}

void LogGridChange(GpsState &s, std::string_view locator, std::string_view decLatText,
                   std::string_view decLongText)
{
    if (s.LastGrid.size() > kGridLength)
        s.LastGrid.resize(kGridLength);
    const std::string_view newGrid = locator.substr(0, kGridLength);
    if (s.LastGrid == newGrid)
        return;
    if (newGrid.empty() || s.log == nullptr) {
        s.LastGrid.assign(newGrid);
        return;
    }

    std::string &line = s.logLine;
    line.clear();
    appendLogTimestamp(line, s.clock->localNow());
    line.append(": ").append(newGrid).append(",").append(decLatText).append(",").append(decLongText);
    line.append(",").append(s.display.get(Field::Label12));
    try {
        s.log->appendLine(line);
    } catch (const FileError &e) {
        s.logLineLost = true;
        // LastGrid keeps the old value, so the next update tries again; say so only once.
        if (s.lastLogError == e.what())
            return;
        s.lastLogError = e.what();
        throw;
    }
    s.lastLogError.clear();
    s.LastGrid.assign(newGrid);
}

void Button2Click(GpsState &s, GridSetting &setting)
{
    s.LastGrid.clear();
    setting.writeGrid(s.LastGrid);
}

} // namespace tolvanic
