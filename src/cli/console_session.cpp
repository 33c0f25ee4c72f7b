/*
 * Feeds receiver bytes through line assembly into the core and turns each line event into buffered
 * output and messages. The decode handler runs the core on a sentence and leaves its time in
 * m_lineMs and its failure in m_failure; afterLine then reads both, so it has to come after the
 * handler for the same line. Printed lines gather in m_buffer, and each message is preceded by a
 * flush, which keeps the two streams in order where they share a terminal.
 */
#include "cli/console_session.h"

#include "cli/console_message.h"
#include "cli/json_line.h"
#include "core/errors.h"
#include "core/numbers.h"
#include "core/terminal_text.h"
#include "pipeline/handle_sentence.h"
#include "platform/output_stream.h"

#include <cerrno>
#include <chrono>
#include <filesystem>

namespace tolvanic::cli {

namespace {

// A replay's JSON is some 650 bytes a line, hundreds of megabytes in all: written out a quarter
// mebibyte at a time, it takes a quarter of the write calls that 64 KiB did.
constexpr std::size_t kFlushAt = 1 << 18;

std::unique_ptr<PositionLogFile> makeLog(const CliOptions &o)
{
    // The core's state is then built with a null log pointer.
    if (o.noLog)
        return nullptr;
    // With an error code the call reports a working directory it cannot read instead of throwing,
    // and "." stands in for it.
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    return std::make_unique<PositionLogFile>(ec ? std::string(".") : cwd.string());
}

std::string messageOf(std::exception_ptr error)
{
    // Rethrowing is how the exception behind the pointer is reached; the pointer must not be null,
    // which afterLine checks first.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace

// Members are initialised in the order the class declares them: m_clock and m_log have to stay
// above m_state, which is built from both.
ConsoleSession::ConsoleSession(const CliOptions &options, std::FILE *out, std::FILE *err)
    : m_options(options),
      m_log(makeLog(options)),
      m_state(CoreOptions::make(BuildCmdOptions(options.optionWords)), m_clock, m_log.get()),
      m_out(out),
      m_err(err)
{
    // Twice the flush size leaves room for the line that crosses the limit: at 262,143 bytes
    // nothing is written yet, and the next line still fits without a new allocation.
    m_buffer.reserve(2 * kFlushAt);
    m_lines.setDecodeHandler([this](const std::string &sentence) {
        // One reading of the clock for both: a replay hands over millions of lines a second.
        m_lineMs = monotonicMs();
        m_hint.lineArrived(sentence, m_state.options.anyGnss, m_lineMs);
        m_staleness.lineArrived(m_lineMs);
        m_failure = handleSentence(m_state, sentence);
    });
    m_lines.setCrOnlyHandler([this] {
        m_hint.crOnlyLineEnds();
        flush();
        printMessage(m_err, "Lines end in CR only: no line feed received");
    });
}

ConsoleSession::~ConsoleSession() { flush(); }

void ConsoleSession::afterLine(std::exception_ptr error)
{
    ++m_lineCount;
    // Taken out and cleared, so that an event without a decoded sentence cannot report the
    // previous line's failure again.
    LineResult failure = std::move(m_failure);
    m_failure.reset();
    // An error that escaped takes the place of a failure the core returned.
    if (error)
        failure = LineFailure{messageOf(error)};
    const std::string *err = failure ? &failure->message : nullptr;
    if (m_options.json)
        reportJson(err);
    else
        reportHuman(err);
    reportHint();
    reportStale(m_lineMs);
    if (m_buffer.size() >= kFlushAt)
        flush();
    if (m_observer)
        m_observer(m_state);
}

void ConsoleSession::portOpened()
{
    if (m_options.gpsd)
        return;
    m_hint.portOpened(monotonicMs());
    // Cleared so that this opening can be told of its own silence.
    m_silenceHinted = false;
}

void ConsoleSession::bytesArrived()
{
    m_hint.bytesArrived(monotonicMs());
    reportHint();
}

std::int64_t ConsoleSession::monotonicMs() const
{
    // The steady clock does not jump when the system time is set, so differences between two
    // readings hold.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ConsoleSession::reportHint()
{
    // Points at the flag of the hint now due; left null, there is nothing to print.
    bool *hinted = nullptr;
    switch (m_hint.kind()) {
    case HintKind::Silent: hinted = &m_silenceHinted; break;
    case HintKind::NoNmea: hinted = m_options.replay ? nullptr : &m_rateHinted; break;
    case HintKind::AnyGnssNeeded: hinted = &m_anyGnssHinted; break;
    case HintKind::None:
    case HintKind::CrOnly: break; // the CR-only notice has its own message
    }
    if (!hinted || *hinted)
        return;
    *hinted = true;
    flush();
    printMessage(m_err, hintText(m_hint, m_options.baud, portName(), HintWording::Console));
}

void ConsoleSession::secondTick()
{
    const std::int64_t nowMs = monotonicMs();
    m_hint.tick(nowMs);
    reportHint();
    reportStale(nowMs);
    flush();
}

void ConsoleSession::portBytes(const std::optional<PortRead> &stamp, std::string_view bytes,
                               const std::function<bool()> &stillCurrent)
{
    if (stamp)
        m_state.burst.bytesRead(*stamp);
    // afterLine by itself writes out only at kFlushAt; the extra flush shows a live line at once.
    const LineDelivery delivery{[this](std::exception_ptr e) {
                                    afterLine(e);
                                    flush();
                                },
                                [this](std::string_view) { bytesArrived(); }, stillCurrent};
    m_lines.appendBytes(bytes, delivery);
}

std::string ConsoleSession::portName() const
{
    return m_options.gpsd ? std::string("gpsd") : m_options.port.value_or(std::string());
}

void ConsoleSession::reportStale(std::int64_t nowMs)
{
    if (m_options.json)
        return; // each object carries its sentence as it comes: a reader sees a pause or a void fix
    // A void fix counts as stale only with the any-GNSS option on.
    const StaleKind now = m_staleness.kind(m_state.options.anyGnss && m_state.fixVoid, nowMs);
    if (now == m_staleSaid)
        return;
    const std::string name = portName();
    flush();
    // A change from one stale kind straight to another prints two messages, the end of the old and
    // the start of the new; to or from Fresh it prints one.
    if (m_staleSaid != StaleKind::Fresh)
        printMessage(m_err, staleOverText(m_staleSaid, name));
    if (now != StaleKind::Fresh)
        printMessage(m_err, staleText(now, name, m_staleness.quietSeconds(nowMs)));
    m_staleSaid = now;
}

void ConsoleSession::reportJson(const std::string *error)
{
    m_json.append(m_buffer, m_lineCount, m_lines.CurrentSentence(), m_state, error);
}

bool ConsoleSession::humanFieldsChanged() const
{
    const DisplayFields &d = m_state.display;
    // A receiver sends the position before the time of the same second; waiting for the new
    // time (or a new locator) keeps it to one line per second.
    return d.get(Field::Time) != m_shownTime || d.get(Field::Locator) != m_shownGrid;
}

void ConsoleSession::reportHuman(const std::string *error)
{
    if (error) {
        flush();
        std::string message = "line ";
        appendUnsigned(message, m_lineCount);
        message.append(": ").append(*error);
        printMessage(m_err, message);
    }
    // The position is not compared: if it alone changes, nothing is printed until the time or
    // locator does too.
    if (!humanFieldsChanged())
        return;
    const DisplayFields &d = m_state.display;
    m_shownTime = d.get(Field::Time);
    m_shownGrid = d.get(Field::Locator);
    m_shownPosition = d.get(Field::Decimal);
    appendShown(m_shownTime);
    m_buffer.append(" | ");
    appendShown(m_shownGrid);
    m_buffer.append(" | ");
    appendShown(m_shownPosition);
    m_buffer.push_back('\n');
}

void ConsoleSession::appendShown(std::string_view latin1)
{
    // m_utf8 is a scratch buffer kept between calls to reuse its memory; the text is converted
    // first, then escaped.
    m_utf8.clear();
    appendUtf8(m_utf8, latin1);
    appendTerminalSafe(m_buffer, m_utf8);
}

bool ConsoleSession::flush()
{
    // The buffer is emptied even when the write fails, so lost output is not tried again and
    // cannot pile up; errno is set last, for the caller.
    const int error = writeOutputStream(m_out, m_buffer);
    m_buffer.clear();
    if (error != 0)
        errno = error;
    return error == 0;
}

} // namespace tolvanic::cli
