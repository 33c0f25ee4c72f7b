#include "nmea/sentence_decoder.h"

#include "core/gps_state.h"

#include <array>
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
    std::string_view next(char separator = ',')
    {
        std::string_view field = FieldBefore(m_rest, separator);
        m_rest = FieldAfter(m_rest, separator);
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

void setJoined(GpsState &s, Field field, std::initializer_list<std::string_view> pieces)
{
    s.scratch.clear();
    for (std::string_view p : pieces)
        s.scratch.append(p);
    s.display.set(field, s.scratch);
}

// $GPGLL,4916.45,N,12311.12,W,225444,A,A*5C
void decodeGll(GpsState &s, std::string_view sentence)
{
    FixStore &f = s.fix;
    FieldCutter cut(sentence);
    cut.skip(1);
    f.RawLat = cut.next();
    f.LatHemi = cut.next();
    f.RawLong = cut.next();
    f.LongHemi = cut.next();
    f.FixTime = cut.next();
    cut.skip(1);
    f.ModeIndicator = cut.next('*');

    const std::string_view t = f.FixTime;
    setJoined(s, Field::Time, {"Time: ", chars(t, 1, 2), ":", chars(t, 3, 2), ":", chars(t, 5, 2), " UTC "});
    // With /AV the averages take over these fields once five samples are in.
    if (s.display.isNoValue(Field::RawLatitude) || s.avg.AvgCount < 5) {
        setJoined(s, Field::RawLatitude, {"Raw Lat: ", f.RawLat, f.LatHemi, " "});
        setJoined(s, Field::RawLongitude, {"Raw Long: ", f.RawLong, f.LongHemi, " "});
    }
    setFromTable(s.display, Field::Mode, f.ModeIndicator, kModeTexts);
}

// $GPRMC,225446,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E,A*68
void decodeRmc(GpsState &s, std::string_view sentence)
{
    FixStore &f = s.fix;
    FieldCutter cut(sentence);
    cut.skip(1);
    f.FixTime = cut.next();
    cut.skip(1);
    f.RawLat = cut.next();
    f.LatHemi = cut.next();
    f.RawLong = cut.next();
    f.LongHemi = cut.next();
    cut.skip(2);
    f.FixDate = cut.next();
    cut.skip(2);
    f.ModeIndicator = cut.next('*');

    const std::string_view d = f.FixDate;
    setJoined(s, Field::Date, {"Date: ", chars(d, 1, 2), "-", chars(d, 3, 2), "-20", chars(d, 5, 2), " UTC "});
}

// $GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47
void decodeGga(GpsState &s, std::string_view sentence)
{
    FixStore &f = s.fix;
    FieldCutter cut(sentence);
    cut.skip(1);
    f.FixTime = cut.next();
    f.RawLat = cut.next();
    f.LatHemi = cut.next();
    f.RawLong = cut.next();
    f.LongHemi = cut.next();
    f.FixQuality = cut.next();
    f.SatsText = cut.next();
    cut.skip(1);
    f.AltitudeText = cut.next();
    cut.skip(1);
    f.GeoidText = cut.next();
    cut.skip(2);
    cut.next('*');

    setFromTable(s.display, Field::FixStatus, f.FixQuality, kFixStatusTexts);
    setJoined(s, Field::Satellites, {"No. sats: ", f.SatsText, " "});
    setJoined(s, Field::Altitude, {"Alt: ", f.AltitudeText, " M "});
    setJoined(s, Field::GeoidHeight, {"GeoID Ht: ", f.GeoidText, " M"});
}

} // namespace

SentenceType decodeSentence(GpsState &state, std::string_view sentence)
{
    if (sentence.size() < 3 || sentence[1] != 'G' || sentence[2] != 'P')
        return SentenceType::NotGps;
    const std::string_view type = sentence.size() >= 6 ? sentence.substr(3, 3) : std::string_view{};
    if (type == "GLL") {
        decodeGll(state, sentence);
        return SentenceType::Gll;
    }
    if (type == "RMC") {
        decodeRmc(state, sentence);
        return SentenceType::Rmc;
    }
    if (type == "GGA") {
        decodeGga(state, sentence);
        return SentenceType::Gga;
    }
    return SentenceType::OtherGps;
}

} // namespace tolvanic
