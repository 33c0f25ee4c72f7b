#pragma once
// Why a receiver shows nothing, found from what it sends: nothing at all since the port opened
// (no power, no cable, the wrong port), lines that look like no NMEA (a wrong baud rate), lines
// that end in CR only, or position sentences that only Any GNSS can use. The front ends feed it
// every opening, every line, every run of bytes and a tick each second, with a monotonic time in
// milliseconds, and show its one line. Std only.
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvanic {

enum class HintKind { None, Silent, CrOnly, NoNmea, AnyGnssNeeded };

// The window asks the user to tick its box; the console names its option.
enum class HintWording { Window, Console };

class ReceiverHint {
public:
    // How long the evidence must last before the hint speaks.
    static constexpr std::int64_t kDefaultHoldMs = 5000;
    // A receiver sends every second: this long without a byte after the opening, seen on ticks a
    // second apart, is said within five seconds of it.
    static constexpr std::int64_t kSilentAfterOpenMs = 4000;

    explicit ReceiverHint(std::int64_t holdMs = kDefaultHoldMs) : m_holdMs(holdMs) {}

    // The port opened at nowMs (the first time, or again after a loss): its silence counts from
    // here, until the first byte.
    void portOpened(std::int64_t nowMs);
    // A closed port is not silent.
    void portClosed();
    // Once a second while the port is read.
    void tick(std::int64_t nowMs);
    // Bytes arrived at nowMs (before the lines they end, if any).
    void bytesArrived(std::int64_t nowMs);
    // A received line, trimmed as the decoder gets it, with the Any GNSS option it is decoded by.
    void lineArrived(std::string_view line, bool anyGnss, std::int64_t nowMs);
    // The line assembly found lines that end in CR only.
    void crOnlyLineEnds() { m_crOnly = true; }
    // Ticking Any GNSS answers the hint at once; unticking starts watching anew.
    void anyGnssChanged();
    // Another port (or baud rate) is another receiver: everything seen so far is forgotten.
    void portChanged();

    HintKind kind() const;
    // "$GNRMC": the last sentence that the default rules could not use.
    const std::string &sentenceName() const { return m_sentence; }

private:
    void watchPositionSentence(std::string_view line, bool anyGnss, std::int64_t nowMs);

    std::int64_t m_holdMs;
    // Silent: open since this time and not a byte yet.
    bool m_waitingForBytes = false;
    std::int64_t m_openedMs = 0;
    bool m_silent = false;
    // No NMEA: bytes since this time and no line that looked like NMEA.
    bool m_waitingForNmea = false;
    std::int64_t m_noNmeaSinceMs = 0;
    bool m_noNmea = false;
    bool m_crOnly = false;
    // Any GNSS needed: unusable position sentences since this time.
    bool m_unusableSeen = false;
    std::int64_t m_unusableSinceMs = 0;
    bool m_anyGnssNeeded = false;
    bool m_gpGllSeen = false;
    std::string m_sentence;
};

// $ and two capital letters: what an NMEA sentence starts with.
bool looksLikeNmea(std::string_view line);

// Whether the rules without Any GNSS leave this position sentence unused: another talker than
// GP, or an RMC or GGA with a valid fix while no $GPGLL has come. Not a position sentence: false.
bool unusableWithoutAnyGnss(std::string_view line, bool gpGllSeen);

// The hint's one line, empty for HintKind::None; `baud` names the rate of the no-NMEA hint,
// `portName` (UTF-8, as the port list or the command line names it) the silent port.
std::string hintText(const ReceiverHint &hint, std::int32_t baud, std::string_view portName, HintWording wording);

} // namespace tolvanic
