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

void LineAssembly::appendRun(std::string_view run, bool lineFeedFollows)
{
    // A line feed right after the run starts the count anew, so a run that ends before the
    // count is judged needs no counting.
    if (!m_crOnly && (!lineFeedFollows || m_bytesSinceLineFeed + run.size() >= kCrOnlyAfterBytes))
        watchRun(run);
    // As if byte by byte: the buffer empties each time it reaches kMaxLineBytes.
    const std::size_t size = m_lineBuffer.size();
    const std::size_t toFull = size < kMaxLineBytes ? kMaxLineBytes - size : 1;
    if (run.size() < toFull) {
        m_lineBuffer.append(run);
        return;
    }
    const std::size_t keep = (run.size() - toFull) % kMaxLineBytes;
    m_lineBuffer.assign(run.substr(run.size() - keep));
}

void LineAssembly::lineFeedSeen()
{
    if (m_crOnly)
        return;
    m_bytesSinceLineFeed = 0;
    m_carriageReturnsSinceLineFeed = 0;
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

std::size_t LineAssembly::appendBytes(std::string_view bytes, const LineDelivery &delivery)
{
    std::size_t lines = 0;
    while (!bytes.empty()) {
        // The one search for line ends on a byte's way from the source to a sentence.
        const auto *lf = static_cast<const char *>(std::memchr(bytes.data(), '\n', bytes.size()));
        const std::size_t run = lf ? static_cast<std::size_t>(lf - bytes.data()) : bytes.size();
        appendRun(bytes.substr(0, run), lf != nullptr);
        if (lf) {
            lineFeedSeen();
            m_lineBuffer.push_back('\n');
        }
        const std::size_t taken = lf ? run + 1 : run;
        if (delivery.afterRun)
            delivery.afterRun(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (!lf || (delivery.goOn && !delivery.goOn()))
            break;
        ++lines;
        if (!delivery.afterLine) {
            lineEnded();
        } else {
            std::exception_ptr error;
            try {
                lineEnded();
            } catch (...) {
                error = std::current_exception();
            }
            delivery.afterLine(error);
        }
        if (delivery.goOn && !delivery.goOn())
            break;
    }
    return lines;
}

void LineAssembly::lineEnded()
{
    struct EmptyBufferOnExit {
        std::string &buffer;
        ~EmptyBufferOnExit() { buffer.clear(); }
    } emptyOnExit{m_lineBuffer};

    m_dataSeen = true;
    // The line becomes the sentence where it lies, trimmed in place: the buffers change places
    // instead of the bytes being copied, and the old sentence's buffer is emptied on exit.
    const std::string_view trimmed = trimControl(m_lineBuffer);
    const auto leading = static_cast<std::size_t>(trimmed.data() - m_lineBuffer.data());
    m_lineBuffer.resize(leading + trimmed.size());
    m_lineBuffer.erase(0, leading);
    m_currentSentence.swap(m_lineBuffer);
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

} // namespace tolvanic
