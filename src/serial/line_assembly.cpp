#include "serial/line_assembly.h"

#include "core/numbers.h"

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
    m_lineBuffer.push_back(byte);
    if (byte != '\n' && m_lineBuffer.size() >= kMaxLineBytes)
        m_lineBuffer.clear();
}

void LineAssembly::appendRun(std::string_view run)
{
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

void LineAssembly::appendBytes(std::string_view bytes)
{
    while (!bytes.empty()) {
        const auto *lf = static_cast<const char *>(std::memchr(bytes.data(), '\n', bytes.size()));
        const std::size_t run = lf ? static_cast<std::size_t>(lf - bytes.data()) : bytes.size();
        appendRun(bytes.substr(0, run));
        if (!lf)
            return;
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
