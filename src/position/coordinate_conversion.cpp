#include "position/coordinate_conversion.h"

#include "nmea/gps_state.h"
#include "nmea/numbers.h"
#include "position/locator.h"
#include "position/position_log.h"

#include <cmath>

namespace tolvanic {

namespace {

constexpr std::size_t kSecondsWidth = 6;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The fraction of a minute in ten-thousandths: the digits right after the point, at most four,
// right-padded with zeros ("4916.45" gives 4500, "4916." gives 0).
int tenThousandthsOfMinute(std::string_view afterPoint)
{
    int value = 0;
    std::size_t i = 0;
    for (; i < 4 && i < afterPoint.size() && isDigit(afterPoint[i]); ++i)
        value = value * 10 + (afterPoint[i] - '0');
    for (; i < 4; ++i)
        value *= 10;
    return value;
}

// F ten-thousandths of a minute are F*6 milliseconds: shortest exact decimal text.
void appendSeconds(std::string &out, int tenThousandths, char sep)
{
    const int ms = tenThousandths * 6;
    appendUnsigned(out, static_cast<unsigned>(ms / 1000));
    int frac = ms % 1000;
    if (frac == 0)
        return;
    out.push_back(sep);
    char digits[3] = {static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10),
                      static_cast<char>('0' + frac % 10)};
    int n = 3;
    while (digits[n - 1] == '0')
        --n;
    out.append(digits, static_cast<std::size_t>(n));
}

void widenSeconds(std::string &seconds, char sep)
{
    if (seconds.size() < kSecondsWidth && seconds.find(sep) != std::string::npos)
        seconds.resize(kSecondsWidth, '0');
}

void appendDmsText(std::string &out, const DmsParts &p)
{
    out.assign("DMS: ");
    out.append(p.LatDeg).append(" ").append(p.LatMin).append("'").append(p.LatSec);
    out.append("\"  ^ ");
    out.append(p.LongDeg).append(" ").append(p.LongMin).append("'").append(p.LongSec);
    out.append("\" ");
}

double readOrZero(std::string_view text, char sep)
{
    return text.empty() ? 0.0 : readDecimal(text, sep);
}

} // namespace

void SplitRawCoordinate(std::string_view raw, std::string_view hemisphere, char negativeLetter,
                        char sep, std::string &degrees, std::string &minutes, std::string &seconds)
{
    degrees.clear();
    minutes.clear();
    seconds.clear();
    // The hemisphere letter is searched together with the raw text, as one text.
    const std::size_t total = raw.size() + hemisphere.size();
    auto at = [&](std::size_t i) { return i < raw.size() ? raw[i] : hemisphere[i - raw.size()]; };
    std::size_t point = total; // 0-based
    for (std::size_t i = 0; i < total; ++i)
        if (at(i) == '.') {
            point = i;
            break;
        }
    if (point == total)
        return;

    bool negative = false;
    for (std::size_t i = 0; i < total && !negative; ++i)
        negative = at(i) == negativeLetter;
    if (negative)
        degrees.push_back('-');
    for (std::size_t i = 0; i + 2 < point; ++i)
        degrees.push_back(at(i));
    for (std::size_t i = point >= 2 ? point - 2 : 0; i < point; ++i)
        minutes.push_back(at(i));

    // Only the digits of the raw text count as the fraction, never the hemisphere letter.
    const std::string_view afterPoint = point < raw.size() ? raw.substr(point + 1) : std::string_view{};
    appendSeconds(seconds, tenThousandthsOfMinute(afterPoint), sep);
}

SplitCoordinate SplitRawCoordinate(std::string_view raw, std::string_view hemisphere, char negativeLetter,
                                   char sep)
{
    SplitCoordinate r;
    SplitRawCoordinate(raw, hemisphere, negativeLetter, sep, r.degrees, r.minutes, r.seconds);
    return r;
}

CleanedDegrees CleanDegrees(std::string_view degrees, char negativeLetter, char positiveLetter)
{
    std::string t(degrees);
    for (char &c : t) {
        if (c == negativeLetter)
            c = '-';
        else if (c == positiveLetter || c == '+')
            c = ' ';
        if (!(c == ' ' || c == '.' || c == '-' || isDigit(c)))
            c = ' ';
    }
    CleanedDegrees r;
    r.text = std::string(trimControl(t));
    const auto minus = r.text.find('-');
    if (minus != std::string::npos) {
        r.negative = true;
        r.text[minus] = ' ';
        const std::string_view rest = trimControl(r.text);
        std::string signedText;
        signedText.reserve(rest.size() + 1);
        signedText.push_back('-');
        signedText.append(rest);
        r.text = std::move(signedText);
    }
    return r;
}

double DmsToDecimal(std::string_view degrees, std::string_view minutes, std::string_view seconds,
                    bool negative, char sep)
{
    const double d = readOrZero(degrees, sep);
    const double m = readOrZero(minutes, sep);
    const double s = readOrZero(seconds.substr(0, 4), sep);
    double v = std::fabs(d) + m / 60.0 + s / 3600.0;
    if (v == 0.0)
        v = 0.00001;
    return negative ? -v : v;
}

namespace {

bool cacheMatches(const PositionCache &c, const GpsState &s, bool gateOpen)
{
    return c.valid && c.gateOpen == gateOpen && c.rawLat == s.fix.RawLat && c.latHemi == s.fix.LatHemi &&
           c.rawLong == s.fix.RawLong && c.longHemi == s.fix.LongHemi &&
           (!gateOpen || c.label12 == s.display.get(Field::Label12));
}

void showCached(GpsState &s, const PositionCache &c)
{
    if (!c.wroteDms)
        return;
    s.display.set(Field::Label6, c.label6);
    if (!c.ranUpdate)
        return;
    s.display.set(Field::Label5, c.label5);
    s.display.set(Field::Label7, c.label7);
    // The log step always runs: LastGrid may have changed since (".." or a failed write).
    LogGridChange(s, c.locator, s.decLatText, s.decLongText);
}

void remember(GpsState &s, bool gateOpen)
{
    PositionCache &c = s.positionCache;
    c.rawLat = s.fix.RawLat;
    c.latHemi = s.fix.LatHemi;
    c.rawLong = s.fix.RawLong;
    c.longHemi = s.fix.LongHemi;
    c.label12 = s.display.get(Field::Label12);
    c.gateOpen = gateOpen;
    c.wroteDms = !s.dms.LatDeg.empty();
    c.ranUpdate = c.wroteDms && !s.dms.LongDeg.empty() && gateOpen;
    c.label6 = s.display.get(Field::Label6);
    c.label5 = s.display.get(Field::Label5);
    c.label7 = s.display.get(Field::Label7);
    c.locator = s.locator;
    c.valid = true;
}

} // namespace

void ConvertPosition(GpsState &s)
{
    const bool gateOpen = !s.display.isNoValue(Field::Label10);
    if (cacheMatches(s.positionCache, s, gateOpen)) {
        showCached(s, s.positionCache);
        return;
    }
    // A run that fails half way must not be remembered.
    s.positionCache.valid = false;
    DmsParts &p = s.dms;
    const char sep = s.options.decimalSeparator;
    SplitRawCoordinate(s.fix.RawLat, s.fix.LatHemi, 'S', sep, p.LatDeg, p.LatMin, p.LatSec);
    SplitRawCoordinate(s.fix.RawLong, s.fix.LongHemi, 'W', sep, p.LongDeg, p.LongMin, p.LongSec);
    widenSeconds(p.LatSec, sep);
    widenSeconds(p.LongSec, sep);
    if (!p.LatDeg.empty()) {
        appendDmsText(s.scratch, p);
        s.display.set(Field::Label6, s.scratch);
        if (!p.LongDeg.empty())
            UpdatePosition(s, p);
    }
    remember(s, gateOpen);
}

void UpdatePosition(GpsState &s, const DmsParts &p)
{
    if (s.display.isNoValue(Field::Label10))
        return;
    const char sep = s.options.decimalSeparator;
    const CleanedDegrees lat = CleanDegrees(p.LatDeg, 'S', 'N');
    const CleanedDegrees lon = CleanDegrees(p.LongDeg, 'W', 'E');
    const double decLat = DmsToDecimal(lat.text, p.LatMin, p.LatSec, lat.negative, sep);
    const double decLong = DmsToDecimal(lon.text, p.LongMin, p.LongSec, lon.negative, sep);

    s.decLatText.clear();
    appendFixed(s.decLatText, decLat, 5, sep);
    s.decLongText.clear();
    appendFixed(s.decLongText, decLong, 5, sep);
    const std::string_view decLatText = s.decLatText;
    const std::string_view decLongText = s.decLongText;

    s.scratch.assign("Dec: ").append(decLatText).append("\xB0 ^ ").append(decLongText).append("\xB0");
    s.display.set(Field::Label5, s.scratch);

    LocatorStep(s, decLat, decLong, decLatText, decLongText);
}

} // namespace tolvanic
