/*
 * Runs one grid update at a time as a state machine that goes from Idle to Asking, mostly through
 * Closing, and back to Idle. Events and ticks go in with the current time, and the steps for the
 * socket come out. attempt() opens an exchange, readLines() and handleLine() look for its answer,
 * finish() records the outcome and closed() sets the timer of what comes next. Nothing runs by
 * itself: the owner must carry out the steps in order and call tick() when dueMs() says.
 */
#include "station/js8call_exchange.h"

#include "station/js8call_api.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace tolvanic {

namespace {

const std::string kNotReachable = "JS8Call: not reachable";

std::int64_t systemEpochMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool due(const std::optional<std::int64_t> &at, std::int64_t nowMs) { return at && *at <= nowMs; }

} // namespace

Js8callExchange::Js8callExchange(std::function<std::int64_t()> epochMs)
    : m_epochMs(epochMs ? std::move(epochMs) : systemEpochMs)
{
}

Js8callSteps Js8callExchange::start(std::int64_t nowMs)
{
    Js8callSteps steps;
    m_started = true;
    attempt(nowMs, steps);
    return steps;
}

Js8callSteps Js8callExchange::setGrid(const std::string &grid, std::int64_t nowMs)
{
    Js8callSteps steps;
    if (grid.empty() || grid == m_grid)
        return steps;
    // Stored before the checks, so that a pending retry or the end of an exchange finds the newest
    // grid; before start(), attempt() declines and the grid waits here.
    m_grid = grid;
    if (m_phase != Phase::Idle || m_retryAt || m_grid == m_confirmed)
        return steps;
    attempt(nowMs, steps);
    return steps;
}

void Js8callExchange::attempt(std::int64_t nowMs, Js8callSteps &steps)
{
    if (m_grid.empty() || !m_started || m_phase != Phase::Idle)
        return;
    m_retryAt.reset();
    m_nextAt.reset();
    m_phase = Phase::Asking;
    // A copy, since setGrid() may replace m_grid before the answer comes, which must be compared
    // with what was sent.
    m_sent = m_grid;
    // Never the same twice, so that a late answer to an earlier request cannot pass for this
    // one's.
    m_id = std::max(m_id + 1, m_epochMs());
    m_partial.clear();
    m_discarding = false;
    ++m_attempts;
    // One deadline covers connecting, the settling wait and the answer together.
    m_deadlineAt = nowMs + kAnswerMs;
    steps.push_back({Js8callStep::Kind::Connect, {}});
}

Js8callSteps Js8callExchange::connected(std::int64_t nowMs)
{
    m_connected = true;
    // The request itself is given out by tick() once the wait is over.
    if (m_phase == Phase::Asking)
        m_settleAt = nowMs + kSettleMs;
    return {};
}

Js8callSteps Js8callExchange::received(std::string_view bytes, std::int64_t nowMs)
{
    Js8callSteps steps;
    readLines(bytes, nowMs, steps);
    return steps;
}

void Js8callExchange::readLines(std::string_view bytes, std::int64_t nowMs, Js8callSteps &steps)
{
    const char *begin = bytes.data();
    const char *const end = begin + bytes.size();
    // The phase is tested for each line because handleLine() may end the exchange; bytes after
    // that are dropped.
    while (m_phase == Phase::Asking && begin < end) {
        const auto *lineFeed = static_cast<const char *>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
        const auto length = static_cast<std::size_t>((lineFeed ? lineFeed : end) - begin);
        // With 4000 bytes held, 200 more make 4200, over 4096: the line is dropped up to its line
        // feed, and reading resumes with the next one.
        if (!m_discarding && m_partial.size() + length > kMaxLineLength) {
            m_partial.clear();
            m_discarding = true;
        }
        if (!m_discarding)
            m_partial.append(begin, length);
        if (!lineFeed)
            break;
        if (m_discarding)
            m_discarding = false;
        else
            handleLine(std::exchange(m_partial, std::string()), nowMs, steps);
        begin = lineFeed + 1;
    }
}

// JS8Call also reports events of its own (RIG.FREQ ...) on the connection; only the answer to
// this exchange's request, or the refusal of the connection, ends it.
void Js8callExchange::handleLine(std::string_view text, std::int64_t nowMs, Js8callSteps &steps)
{
    const std::optional<Js8callLine> line = readJs8callLine(text);
    if (!line)
        return;
    // Taken without an id, since it can come before the request was sent.
    if (line->type == "API.ERROR" && line->value == "Connections Full") {
        finish("JS8Call: connections full: JS8Call allows no more API connections (its TCP server settings)", false,
               nowMs, steps);
        return;
    }
    if (line->type != "STATION.GRID" || !line->hasId(m_id))
        return;
    // JS8Call keeps the case it is given, and answers with its own grid when it does not take one.
    if (equalIgnoringAsciiCase(line->value, m_sent))
        finish("JS8Call: " + m_sent + " \u2713", true, nowMs, steps);
    else
        finish("JS8Call: " + m_sent +
                   " not accepted: in JS8Call tick \"Allow setting station information (Grid, Info, Status, etc) "
                   "from the APIs\" (File, Settings, Reporting)",
               false, nowMs, steps);
}

Js8callSteps Js8callExchange::lost(std::string_view remaining, std::int64_t nowMs)
{
    Js8callSteps steps;
    m_connected = false;
    if (m_phase == Phase::Idle)
        return steps; // after the exchange
    if (m_phase == Phase::Asking) {
        // An answer may arrive together with the end of the connection, so the last bytes are read
        // before the exchange counts as failed. m_connected is already false, so finish() goes
        // straight to closed().
        readLines(remaining, nowMs, steps);
        if (m_phase == Phase::Asking)
            finish(kNotReachable, false, nowMs, steps);
        return steps;
    }
    closed(nowMs, steps);
    return steps;
}

void Js8callExchange::finish(const std::string &state, bool confirmed, std::int64_t nowMs, Js8callSteps &steps)
{
    // An outcome within the settling wait must also cancel the request still to be sent.
    m_settleAt.reset();
    m_state = state;
    m_wasConfirmed = confirmed;
    if (confirmed)
        m_confirmed = m_sent;
    if (!m_connected) {
        closed(nowMs, steps);
        return;
    }
    // Only this side's half: JS8Call closes the other once it has seen the end, which is when
    // its connection is free again.
    m_phase = Phase::Closing;
    m_deadlineAt = nowMs + kCloseMs;
    steps.push_back({Js8callStep::Kind::HalfClose, {}});
}

void Js8callExchange::closed(std::int64_t nowMs, Js8callSteps &steps)
{
    m_phase = Phase::Idle;
    m_connected = false;
    m_deadlineAt.reset();
    steps.push_back({Js8callStep::Kind::Close, {}});
    // A failure at 5000 is retried at 35000 with the default interval. After a confirmed grid with
    // no newer one, no timer is set, and the next exchange waits for setGrid().
    if (!m_wasConfirmed)
        m_retryAt = nowMs + m_retryMs;
    else if (m_grid != m_confirmed)
        m_nextAt = nowMs; // a grid that came during the exchange, at the next turn
}

std::optional<std::int64_t> Js8callExchange::dueMs() const
{
    std::optional<std::int64_t> first;
    for (const auto &at : {m_settleAt, m_deadlineAt, m_retryAt, m_nextAt})
        if (at && (!first || *at < *first))
            first = at;
    return first;
}

Js8callSteps Js8callExchange::tick(std::int64_t nowMs)
{
    Js8callSteps steps;
    if (due(m_settleAt, nowMs)) {
        m_settleAt.reset();
        if (m_phase == Phase::Asking && m_connected)
            steps.push_back({Js8callStep::Kind::Send, js8callSetGridRequest(m_sent, m_id)});
    }
    if (due(m_deadlineAt, nowMs)) {
        // Cleared before finish(), which may set a new deadline for the closing; clearing it
        // afterwards would wipe that one out.
        m_deadlineAt.reset();
        if (m_phase == Phase::Asking)
            finish(kNotReachable, false, nowMs, steps);
        else if (m_phase == Phase::Closing)
            closed(nowMs, steps);
    }
    // Comes last, so that a close forced above can be followed at once: with a newer grid waiting,
    // one tick gives Close and then Connect.
    if (due(m_retryAt, nowMs) || due(m_nextAt, nowMs)) {
        m_retryAt.reset();
        m_nextAt.reset();
        attempt(nowMs, steps);
    }
    return steps;
}

} // namespace tolvanic
