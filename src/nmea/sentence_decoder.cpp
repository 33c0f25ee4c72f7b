#include "nmea/sentence_decoder.h"

#include "core/gps_state.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace tolvanic {

std::string_view FieldBefore(std::string_view text, char separator)
{
    const auto pos = text.find(separator);
    return pos == std::string_view::npos ? std::string_view{} : text.substr(0, pos);
}

std::string_view FieldAfter(std::string_view text, char separator)
{
    const auto pos = text.find(separator);
    return pos == std::string_view::npos ? text : text.substr(pos + 1);
}

namespace {

// The only place where sentences are split: fields are cut from the left, the last one at '*'.
class FieldCutter {
public:
    explicit FieldCutter(std::string_view sentence) : m_rest(sentence) {}
    // As FieldBefore and FieldAfter, in one pass: fields are a few bytes long.
    std::string_view next(char separator = ',')
    {
        std::size_t i = 0;
        while (i < m_rest.size() && m_rest[i] != separator)
            ++i;
        if (i == m_rest.size())
            return {}; // no separator: the rest stays for the next cut
        const std::string_view field = m_rest.substr(0, i);
        m_rest.remove_prefix(i + 1);
        return field;
    }
    void skip(int count)
    {
        for (int i = 0; i < count; ++i)
            next();
    }

private:
    std::string_view m_rest;
};

// Characters first..first+count-1 (counted from 1) where they exist.
std::string_view chars(std::string_view text, std::size_t first, std::size_t count)
{
    if (first - 1 >= text.size())
        return {};
    return text.substr(first - 1, count);
}

template <std::size_t N>
void setFromTable(DisplayFields &display, Field field, std::string_view key,
                  const std::array<std::pair<std::string_view, std::string_view>, N> &table)
{
    for (const auto &[k, text] : table)
        if (k == key) {
            display.set(field, text);
            return;
        }
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kModeTexts{{
    {"N", "Posn: no fix"},
    {"A", "Posn: autonomous GNSS fix"},
    {"D", "Posn: differential GNSS fix"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kFixStatusTexts{{
    {"0", "Fix status: invalid"},
    {"1", "Fix status: GPS fix"},
    {"2", "Fix status: DGPS fix"},
    {"3", "Fix status: PPS fix"},
    {"4", "Fix status: real time kinematic"},
    {"5", "Fix status: float RTK"},
}};

// Up to '*': the checksum is no part of the last field.
std::string_view beforeChecksum(std::string_view field) { return field.substr(0, field.find('*')); }

// The `index`th comma-separated field (the address is the 1st), the checksum cut off. Whether a
// fix is valid is read this way: a status or quality that ends the sentence (the GLL of NMEA
// 2.0, which has no mode field) is followed by '*', not by a comma, and the field cutter's own
// rule would leave it empty.
std::string_view fieldAt(std::string_view sentence, int index)
{
    const std::string_view body = beforeChecksum(sentence);
    std::size_t begin = 0;
    for (int i = 1; i < index; ++i) {
        const std::size_t comma = body.find(',', begin);
        if (comma == std::string_view::npos)
            return {};
        begin = comma + 1;
    }
    const std::size_t end = body.find(',', begin);
    return body.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

// A fix is valid where a GLL or RMC status is A, or a GGA quality is neither empty nor 0.
bool statusIsValid(std::string_view sentence, int index) { return fieldAt(sentence, index) == "A"; }
bool qualityIsValid(std::string_view sentence, int index)
{
    const std::string_view quality = fieldAt(sentence, index);
    return !quality.empty() && quality != "0";
}

// The mode indicator of a GLL or RMC, the `index`th field. Without Any GNSS it runs up to '*', as
// it always has; with it, it ends at the next ',' too: NMEA 4.1 sends a navigational status after
// it, and "A,V" would match no mode and leave the last one on show.
std::string_view modeIndicator(const GpsState &s, FieldCutter &cut, std::string_view sentence, int index)
{
    const std::string_view toStar = cut.next('*');
    return s.options.anyGnss ? fieldAt(sentence, index) : toStar;
}

// Without Any GNSS a field is taken as sent, empty or not. With it, an empty date, satellite
// count, altitude or geoid height (what a receiver sends once its fix is gone) leaves the last
// one where it is: "Alt:  M" says nothing, and an empty count would shorten the last known
// locator.
bool takesField(const GpsState &s, std::string_view field) { return !s.options.anyGnss || !field.empty(); }

struct PositionFields {
    std::string_view lat, latHemi, lon, lonHemi;
};

// Latitude, its hemisphere, longitude, its hemisphere: four fields in a row in all three.
PositionFields cutPosition(FieldCutter &cut)
{
    PositionFields p;
    p.lat = cut.next();
    p.latHemi = cut.next();
    p.lon = cut.next();
    p.lonHemi = cut.next();
    return p;
}

void storePosition(FixStore &f, const PositionFields &p)
{
    f.RawLat = p.lat;
    f.LatHemi = p.latHemi;
    f.RawLong = p.lon;
    f.LongHemi = p.lonHemi;
}

void showTime(GpsState &s)
{
    const std::string_view t = s.fix.FixTime;
    s.display.setJoined(Field::Time, {"Time: ", chars(t, 1, 2), ":", chars(t, 3, 2), ":", chars(t, 5, 2), " UTC "});
}

// The raw position as sent; with /AV the averages take over once five samples are in.
void showRawPosition(GpsState &s)
{
    const FixStore &f = s.fix;
    if (s.display.isNoValue(Field::RawLatitude) || s.avg.AvgCount < 5) {
        s.display.setJoined(Field::RawLatitude, {"Raw Lat: ", f.RawLat, f.LatHemi, " "});
        s.display.setJoined(Field::RawLongitude, {"Raw Long: ", f.RawLong, f.LongHemi, " "});
    }
}

// Without Any GNSS every sentence carries its position and only GLL shows it raw; with it, only
// a sentence with a valid fix carries its position, and then each of the three shows it.
Decoded positionResult(GpsState &s, bool validFix, bool isGll)
{
    if (!s.options.anyGnss) {
        if (isGll)
            showRawPosition(s);
        return {true, isGll, isGll, true};
    }
    if (validFix)
        showRawPosition(s);
    return {true, isGll || validFix, validFix, validFix};
}

// $GPGLL,4916.45,N,12311.12,W,225444,A,A*5C
Decoded decodeGll(GpsState &s, std::string_view sentence)
{
    FixStore &f = s.fix;
    FieldCutter cut(sentence);
    cut.skip(1);
    const PositionFields p = cutPosition(cut);
    const std::string_view time = cut.next();
    cut.skip(1); // the status, read whole below
    const std::string_view mode = modeIndicator(s, cut, sentence, 8);
    const bool validFix = s.options.anyGnss && statusIsValid(sentence, 7);
    s.fixVoid = s.options.anyGnss && !validFix;
    if (!s.options.anyGnss || validFix)
        storePosition(f, p);
    f.FixTime = time;
    f.ModeIndicator = mode;

    showTime(s);
    const Decoded result = positionResult(s, validFix, true);
    setFromTable(s.display, Field::Mode, f.ModeIndicator, kModeTexts);
    return result;
}

// $GPRMC,225446,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E,A*68
Decoded decodeRmc(GpsState &s, std::string_view sentence)
{
    FixStore &f = s.fix;
    FieldCutter cut(sentence);
    cut.skip(1);
    const std::string_view time = cut.next();
    cut.skip(1); // the status, read whole below
    const PositionFields p = cutPosition(cut);
    cut.skip(2);
    const std::string_view date = cut.next();
    cut.skip(2);
    const std::string_view mode = modeIndicator(s, cut, sentence, 13);
    const bool validFix = s.options.anyGnss && statusIsValid(sentence, 3);
    s.fixVoid = s.options.anyGnss && !validFix;
    f.FixTime = time;
    if (!s.options.anyGnss || validFix)
        storePosition(f, p);
    f.ModeIndicator = mode;

    if (takesField(s, date)) {
        f.FixDate = date;
        const std::string_view d = f.FixDate;
        s.display.setJoined(Field::Date, {"Date: ", chars(d, 1, 2), "-", chars(d, 3, 2), "-20", chars(d, 5, 2), " UTC "});
    }
    if (s.options.anyGnss && !f.FixTime.empty())
        showTime(s);
    const Decoded result = positionResult(s, validFix, false);
    if (s.options.anyGnss)
        setFromTable(s.display, Field::Mode, f.ModeIndicator, kModeTexts);
    return result;
}

// $GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47
Decoded decodeGga(GpsState &s, std::string_view sentence)
{
    FixStore &f = s.fix;
    FieldCutter cut(sentence);
    cut.skip(1);
    const std::string_view time = cut.next();
    const PositionFields p = cutPosition(cut);
    const std::string_view quality = cut.next();
    const bool validFix = s.options.anyGnss && qualityIsValid(sentence, 7);
    s.fixVoid = s.options.anyGnss && !validFix;
    f.FixTime = time;
    if (!s.options.anyGnss || validFix)
        storePosition(f, p);
    f.FixQuality = quality;
    const std::string_view sats = cut.next();
    cut.skip(1);
    const std::string_view altitude = cut.next();
    cut.skip(1);
    const std::string_view geoid = cut.next();
    cut.skip(2);
    cut.next('*');

    setFromTable(s.display, Field::FixStatus, f.FixQuality, kFixStatusTexts);
    if (takesField(s, sats)) {
        f.SatsText = sats;
        s.display.setJoined(Field::Satellites, {"No. sats: ", f.SatsText, " "});
    }
    if (takesField(s, altitude)) {
        f.AltitudeText = altitude;
        s.display.setJoined(Field::Altitude, {"Alt: ", f.AltitudeText, " M "});
    }
    if (takesField(s, geoid)) {
        f.GeoidText = geoid;
        s.display.setJoined(Field::GeoidHeight, {"GeoID Ht: ", f.GeoidText, " M"});
    }
    if (s.options.anyGnss && !f.FixTime.empty())
        showTime(s);
    return positionResult(s, validFix, false);
}

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Printable ASCII only: no other byte belongs in a sentence. A NUL passes any checksum (XOR with
// 0 changes nothing) and would cut a coordinate short, moving the position.
// Asked of every position sentence: eight bytes at a time, a byte being out when its top bit is
// set, when it is below 0x20, or when it is 0x7F (each test exact for the word as a whole).
bool allPrintable(std::string_view sentence)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    std::size_t i = 0;
    for (; i + 8 <= sentence.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, sentence.data() + i, 8);
        const std::uint64_t below20 = (word - kOnes * 0x20) & ~word & kHighs;
        const std::uint64_t del = word ^ (kOnes * 0x7F);
        const std::uint64_t is7f = (del - kOnes) & ~del & kHighs;
        if (((word & kHighs) | below20 | is7f) != 0)
            return false;
    }
    for (; i < sentence.size(); ++i) {
        const auto c = static_cast<unsigned char>(sentence[i]);
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

// Any GNSS: every byte printable, a checksum that is there right, and a combined fix outranks
// the partial ones of single systems. False when the sentence is to be ignored; the reason is
// kept.
bool admitPositionSentence(GpsState &s, std::string_view sentence)
{
    if (!allPrintable(sentence)) {
        s.ignored = IgnoredReason::UnprintableByte;
        return false;
    }
    const std::size_t star = sentence.find('*');
    const bool hasChecksum = star != std::string_view::npos;
    if (hasChecksum && !checksumMatches(sentence)) {
        s.ignored = IgnoredReason::BadChecksum;
        return false;
    }
    const bool combined = sentence.substr(1, 2) == "GN";
    if (combined && hasChecksum)
        s.combinedTalkerSeen = true;
    if (!combined && s.combinedTalkerSeen) {
        s.ignored = IgnoredReason::OtherTalker;
        return false;
    }
    return true;
}

} // namespace

bool checksumMatches(std::string_view sentence)
{
    const std::size_t star = sentence.find('*');
    if (sentence.empty() || sentence[0] != '$' || star == std::string_view::npos || sentence.size() != star + 3)
        return false;
    const int high = hexValue(sentence[star + 1]);
    const int low = hexValue(sentence[star + 2]);
    if (high < 0 || low < 0)
        return false;
    unsigned sum = 0;
    for (std::size_t i = 1; i < star; ++i)
        sum ^= static_cast<unsigned char>(sentence[i]);
    return sum == static_cast<unsigned>(high * 16 + low);
}

PositionSentence positionSentenceType(std::string_view sentence)
{
    if (sentence.size() < 6 || sentence[0] != '$' || !isUpper(sentence[1]) || !isUpper(sentence[2]))
        return PositionSentence::None;
    const std::string_view type = sentence.substr(3, 3);
    if (type == "GLL")
        return PositionSentence::Gll;
    if (type == "RMC")
        return PositionSentence::Rmc;
    if (type == "GGA")
        return PositionSentence::Gga;
    return PositionSentence::None;
}

Decoded decodeSentence(GpsState &s, std::string_view sentence)
{
    s.ignored = IgnoredReason::None;
    const bool gps = sentence.size() >= 3 && sentence[1] == 'G' && sentence[2] == 'P';
    if (!s.options.anyGnss) {
        if (!gps)
            return {};
        const std::string_view type = sentence.size() >= 6 ? sentence.substr(3, 3) : std::string_view{};
        if (type == "GLL")
            return decodeGll(s, sentence);
        if (type == "RMC")
            return decodeRmc(s, sentence);
        if (type == "GGA")
            return decodeGga(s, sentence);
        return {true, false, false, true};
    }

    const PositionSentence type = positionSentenceType(sentence);
    if (type == PositionSentence::None)
        return gps ? Decoded{true, false, false, true} : Decoded{};
    if (!admitPositionSentence(s, sentence))
        return {};
    switch (type) {
    case PositionSentence::Gll: return decodeGll(s, sentence);
    case PositionSentence::Rmc: return decodeRmc(s, sentence);
    case PositionSentence::Gga: return decodeGga(s, sentence);
    case PositionSentence::None: break;
    }
    return {};
}

} // namespace tolvanic
