#include "serial/line_assembly.h"

#include "core/numbers.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace tolvanic {

LineAssembly::LineAssembly()
{
    m_lineBuffer.reserve(kMaxLineBytes + 1);
    m_currentSentence.reserve(kMaxLineBytes + 1);
}

void LineAssembly::appendByte(char byte)
{
    if (!m_crOnly)
        watchLineEnds(byte);
    m_lineBuffer.push_back(byte);
    if (byte != '\n' && m_lineBuffer.size() >= kMaxLineBytes)
        m_lineBuffer.clear();
}

void LineAssembly::appendRun(std::string_view run, bool lineFeedFollows)
{
    // A line feed right after the run starts the count anew, so a run that ends before the
    // count is judged needs no counting.
    if (!m_crOnly && (!lineFeedFollows || m_bytesSinceLineFeed + run.size() >= kCrOnlyAfterBytes))
        watchRun(run);
    // As byte by byte: the buffer empties each time it reaches kMaxLineBytes.
    const std::size_t size = m_lineBuffer.size();
    const std::size_t toFull = size < kMaxLineBytes ? kMaxLineBytes - size : 1;
    if (run.size() < toFull) {
        m_lineBuffer.append(run);
        return;
    }
    const std::size_t keep = (run.size() - toFull) % kMaxLineBytes;
    m_lineBuffer.assign(run.substr(run.size() - keep));
}

void LineAssembly::watchLineEnds(char byte)
{
    if (byte == '\n') {
        m_bytesSinceLineFeed = 0;
        m_carriageReturnsSinceLineFeed = 0;
        return;
    }
    watchRun(std::string_view(&byte, 1));
}

void LineAssembly::watchRun(std::string_view run)
{
    while (!run.empty() && !m_crOnly) {
        const std::size_t take = std::min(run.size(), kCrOnlyAfterBytes - m_bytesSinceLineFeed);
        m_carriageReturnsSinceLineFeed += static_cast<std::size_t>(std::count(run.begin(), run.begin() + take, '\r'));
        m_bytesSinceLineFeed += take;
        run.remove_prefix(take);
        if (m_bytesSinceLineFeed >= kCrOnlyAfterBytes)
            judgeLineEnds();
    }
}

void LineAssembly::judgeLineEnds()
{
    // Each 4 KiB without a line feed is judged on its own, so stray CRs cannot add up over
    // a long stretch of noise.
    const bool crOnly = m_carriageReturnsSinceLineFeed >= kCrOnlyMinCarriageReturns;
    m_bytesSinceLineFeed = 0;
    m_carriageReturnsSinceLineFeed = 0;
    if (!crOnly)
        return;
    m_crOnly = true;
    if (m_onCrOnly)
        m_onCrOnly();
}

void LineAssembly::appendBytes(std::string_view bytes)
{
    while (!bytes.empty()) {
        const auto *lf = static_cast<const char *>(std::memchr(bytes.data(), '\n', bytes.size()));
        const std::size_t run = lf ? static_cast<std::size_t>(lf - bytes.data()) : bytes.size();
        appendRun(bytes.substr(0, run), lf != nullptr);
        if (!lf)
            return;
        watchLineEnds('\n');
        m_lineBuffer.push_back('\n');
        bytes.remove_prefix(run + 1);
    }
}

void LineAssembly::lineEvent(std::uint16_t triggerHandle)
{
    struct EmptyBufferOnExit {
        std::string &buffer;
        ~EmptyBufferOnExit() { buffer.clear(); }
    } emptyOnExit{m_lineBuffer};

    if (triggerHandle != DataTriggerHandle)
        return;
    m_dataSeen = true;
    m_currentSentence.assign(trimControl(m_lineBuffer));
    if (m_onRaw)
        m_onRaw(m_currentSentence);
    if (m_onDecode)
        m_onDecode(m_currentSentence);
}

bool LineAssembly::activityTick()
{
    const bool seen = m_dataSeen;
    m_dataSeen = false;
    return seen;
}

std::size_t feedAsReceived(LineAssembly &assembly, std::string_view bytes,
                           const std::function<void(std::exception_ptr)> &afterLine)
{
    std::size_t lines = 0;
    while (!bytes.empty()) {
        const auto *lf = static_cast<const char *>(std::memchr(bytes.data(), '\n', bytes.size()));
        const std::size_t take = lf ? static_cast<std::size_t>(lf - bytes.data()) + 1 : bytes.size();
        assembly.appendBytes(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (!lf)
            break;
        ++lines;
        std::exception_ptr error;
        try {
            assembly.lineEvent(assembly.DataTriggerHandle);
        } catch (...) {
            error = std::current_exception();
        }
        if (afterLine)
            afterLine(error);
        else if (error)
            std::rethrow_exception(error);
    }
    return lines;
}

} // namespace tolvanic
