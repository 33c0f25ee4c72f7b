/*
 * Turns the stream of openings, bytes, lines and ticks into timed evidence about why a receiver
 * shows nothing. Each symptom has its own flag, and the timed ones also keep a start time, so that
 * only evidence that lasts raises a hint. Bytes end the silence, and a line that reads as NMEA
 * also clears the rate and line-end evidence before its position content is judged. kind() ranks
 * whatever flags stand at that moment, and hintText() words the winner.
 */
#include "pipeline/receiver_hint.h"

#include "nmea/sentence_decoder.h"

namespace tolvanic {

namespace {

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

// The n-th comma-separated field (the address is the 1st), the checksum cut off.
std::string_view field(std::string_view sentence, int n)
{
    // For "$GPGLL,4916.45,N,12311.12,W,225444,A*1D" and n = 7, the star and checksum go first, six
    // passes each drop a field and its comma, and "A" is left. With no comma after it, the final
    // cut keeps the whole rest.
    sentence = sentence.substr(0, sentence.find('*'));
    for (int i = 1; i < n; ++i) {
        const std::size_t comma = sentence.find(',');
        if (comma == std::string_view::npos)
            return {};
        sentence.remove_prefix(comma + 1);
    }
    return sentence.substr(0, sentence.find(','));
}

bool hasValidFix(std::string_view sentence, PositionSentence type)
{
    switch (type) {
    case PositionSentence::Gll: return field(sentence, 7) == "A";
    case PositionSentence::Rmc: return field(sentence, 3) == "A";
    case PositionSentence::Gga: {
        const std::string_view quality = field(sentence, 7);
        return !quality.empty() && quality != "0";
    }
    case PositionSentence::None: break;
    }
    return false;
}

bool unusableOfType(std::string_view line, PositionSentence type, bool gpGllSeen)
{
    if (type == PositionSentence::None)
        return false;
    // A type other than None guarantees at least six characters, so this cut stays in range.
    if (line.substr(1, 2) != "GP")
        return true;
    // Without Any GNSS, the decimal degrees and locator wait until a GLL has filled the raw
    // position field, so a valid RMC or GGA alone never gets that far. One without a fix proves
    // nothing and is not counted.
    return type != PositionSentence::Gll && !gpGllSeen && hasValidFix(line, type);
}

} // namespace

bool looksLikeNmea(std::string_view line) { return line.size() >= 3 && line[0] == '$' && isUpper(line[1]) && isUpper(line[2]); }

bool unusableWithoutAnyGnss(std::string_view line, bool gpGllSeen)
{
    return unusableOfType(line, positionSentenceType(line), gpGllSeen);
}

void ReceiverHint::portOpened(std::int64_t nowMs)
{
    m_waitingForBytes = true;
    m_openedMs = nowMs;
    m_silent = false;
}

void ReceiverHint::portClosed()
{
    // Ends the wait as well as the hint, or the next tick could raise it again.
    m_waitingForBytes = false;
    m_silent = false;
}

void ReceiverHint::tick(std::int64_t nowMs)
{
    if (m_waitingForBytes && nowMs - m_openedMs >= kSilentAfterOpenMs)
        m_silent = true;
}

void ReceiverHint::bytesArrived(std::int64_t nowMs)
{
    m_waitingForBytes = false;
    m_silent = false;
    // Only the first bytes after an NMEA line start the clock; later ones must not move it. With a
    // hold of 5000 and a start at 1000, bytes at 6000 raise the hint.
    if (!m_waitingForNmea) {
        m_waitingForNmea = true;
        m_noNmeaSinceMs = nowMs;
    }
    if (nowMs - m_noNmeaSinceMs >= m_holdMs)
        m_noNmea = true;
}

void ReceiverHint::lineArrived(std::string_view line, bool anyGnss, std::int64_t nowMs)
{
    if (!looksLikeNmea(line)) {
        bytesArrived(nowMs);
        return;
    }
    m_waitingForBytes = false;
    m_silent = false;
    // Lines that end in a line feed and read as NMEA: neither the rate nor the line ends are wrong.
    m_waitingForNmea = false;
    m_noNmea = false;
    m_crOnly = false;
    watchPositionSentence(line, anyGnss, nowMs);
}

void ReceiverHint::watchPositionSentence(std::string_view line, bool anyGnss, std::int64_t nowMs)
{
    const PositionSentence type = positionSentenceType(line);
    if (type == PositionSentence::Gll && line.substr(1, 2) == "GP") {
        // Stays set until portChanged(), even when Any GNSS is switched, and from then on GP
        // sentences of the other types count as usable.
        m_gpGllSeen = true;
        m_unusableSeen = false;
        m_anyGnssNeeded = false;
        return;
    }
    // Sentences that are no evidence leave a running spell untouched, so other types sent in
    // between do not restart its clock.
    if (anyGnss || !unusableOfType(line, type, m_gpGllSeen))
        return;
    m_sentence.assign(line.substr(0, 6));
    if (!m_unusableSeen) {
        m_unusableSeen = true;
        m_unusableSinceMs = nowMs;
    }
    if (nowMs - m_unusableSinceMs >= m_holdMs)
        m_anyGnssNeeded = true;
}

void ReceiverHint::anyGnssChanged()
{
    m_unusableSeen = false;
    m_anyGnssNeeded = false;
}

void ReceiverHint::portChanged()
{
    // The hold time is the one value that outlives the reset.
    const std::int64_t hold = m_holdMs;
    *this = ReceiverHint(hold);
}

HintKind ReceiverHint::kind() const
{
    // Nothing since the opening is newer than anything heard before it.
    if (m_silent)
        return HintKind::Silent;
    // Lines without a line feed are never looked at, so their notice outranks the rate's.
    if (m_crOnly)
        return HintKind::CrOnly;
    if (m_noNmea)
        return HintKind::NoNmea;
    if (m_anyGnssNeeded)
        return HintKind::AnyGnssNeeded;
    return HintKind::None;
}

std::string hintText(const ReceiverHint &hint, std::int32_t baud, std::string_view portName, HintWording wording)
{
    switch (hint.kind()) {
    case HintKind::None: return {};
    case HintKind::Silent:
        return "No data from " + std::string(portName)
            + " since it opened: check the receiver's power and cable, and the COM number";
    case HintKind::CrOnly: return "Lines end in CR only: no line feed received";
    case HintKind::NoNmea:
        return "No NMEA sentences at " + std::to_string(baud)
            + " baud: check the baud rate (4800 and 9600 are common)";
    case HintKind::AnyGnssNeeded:
        return "This receiver sends " + hint.sentenceName() + ": "
            + (wording == HintWording::Window ? "tick Any GNSS to use it" : "use --any-gnss");
    }
    return {};
}

} // namespace tolvanic
