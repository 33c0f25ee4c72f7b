#include "serial/line_assembly.h"

#include "nmea/numbers.h"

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

void LineAssembly::watchLineEnds(char byte)
{
    if (byte == '\n') {
        m_bytesSinceLineFeed = 0;
        m_carriageReturnsSinceLineFeed = 0;
        return;
    }
    ++m_bytesSinceLineFeed;
    if (byte == '\r')
        ++m_carriageReturnsSinceLineFeed;
    if (m_bytesSinceLineFeed < kCrOnlyAfterBytes)
        return;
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
    for (char c : bytes)
        appendByte(c);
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
    for (char c : bytes) {
        assembly.appendByte(c);
        if (c != '\n')
            continue;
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
