/*
 * Turns the fix store's raw coordinates into display texts and signed decimal degrees.
 * convertPosition drives the steps: splitPosition cuts each raw text at its point, formatDms joins
 * the parts, toDecimalPosition cleans the degrees and computes the values, and formatDecimal
 * writes those. The parts pass between the steps as texts, and empty degrees mark a coordinate
 * that is not converted. convertIntoMemo keeps the outcome together with its inputs.
 */
#include "position/coordinate_conversion.h"

#include "core/errors.h"
#include "core/fix_store.h"
#include "core/numbers.h"

#include <algorithm>
#include <cmath>

namespace tolvanic {

namespace {

// Length of the longest seconds text: 9999 ten-thousandths are 59994 ms, written "59.994".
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
    // Whole seconds end here without a separator: 4500 gives 27000 ms and "27". The zero-stripping
    // loop below relies on this, since it stops only at a nonzero digit.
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

// Zeros are added only behind an existing separator, where they leave the number unchanged: "27.3"
// becomes "27.300" and "7.2" becomes "7.2000", but "27" stays, as padding would make it 270000.
void widenSeconds(std::string &seconds, char sep)
{
    if (seconds.size() < kSecondsWidth && seconds.find(sep) != std::string::npos)
        seconds.resize(kSecondsWidth, '0');
}

// An empty text counts 0; a damaged one names itself in `failure`.
bool readOrZero(std::string_view text, char sep, double &value, LineResult &failure)
{
    if (text.empty()) {
        value = 0.0;
        return true;
    }
    if (const auto v = parseDecimal(text, sep)) {
        value = *v;
        return true;
    }
    failure = LineFailure{notFloatMessage(text)};
    return false;
}

} // namespace

void SplitRawCoordinate(std::string_view raw, std::string_view hemisphere, char negativeLetter,
                        char sep, std::string &degrees, std::string &minutes, std::string &seconds)
{
    // Cleared before the search, so a text without a point leaves all three empty, without even a
    // sign. The views must not refer to these strings.
    degrees.clear();
    minutes.clear();
    seconds.clear();
    // The hemisphere letter is searched together with the raw text, as one text.
    std::size_t point = raw.find('.'); // 0-based, in raw + hemisphere
    if (point == std::string_view::npos) {
        const std::size_t inHemisphere = hemisphere.find('.');
        if (inHemisphere == std::string_view::npos)
            return;
        point = raw.size() + inHemisphere;
    }
    // Characters [from, to) of raw + hemisphere.
    const auto appendRange = [&](std::string &out, std::size_t from, std::size_t to) {
        if (from < raw.size())
            out.append(raw.substr(from, std::min(to, raw.size()) - from));
        const std::size_t h = std::max(from, raw.size());
        if (to > h)
            out.append(hemisphere.substr(h - raw.size(), to - h));
    };

    const bool negative = raw.find(negativeLetter) != std::string_view::npos ||
                          hemisphere.find(negativeLetter) != std::string_view::npos;
    if (negative)
        degrees.push_back('-');
    // The two characters before the point are the minutes, the ones ahead of them the degrees:
    // "12311.12" has its point at 5, giving "123" and "11". The guards keep the unsigned
    // subtraction from wrapping when the point comes earlier.
    if (point > 2)
        appendRange(degrees, 0, point - 2);
    appendRange(minutes, point >= 2 ? point - 2 : 0, point);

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
    // What a receiver sends: digits with a minus sign put in front by the split. Nothing to clean.
    const std::size_t firstDigit = !degrees.empty() && degrees[0] == '-' ? 1 : 0;
    if (degrees.size() > firstDigit &&
        std::all_of(degrees.begin() + static_cast<std::ptrdiff_t>(firstDigit), degrees.end(), isDigit))
        return CleanedDegrees{std::string(degrees), firstDigit == 1};

    std::string t(degrees);
    for (char &c : t) {
        // The letters are translated before the filter below, which would blank them and lose the
        // sign: with 'S' as negativeLetter, "49S" becomes "49-" here and "-49" at the end.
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
        // A view into r.text, so the signed text is built in its own string before it replaces
        // r.text.
        const std::string_view rest = trimControl(r.text);
        std::string signedText;
        signedText.reserve(rest.size() + 1);
        signedText.push_back('-');
        signedText.append(rest);
        r.text = std::move(signedText);
    }
    return r;
}

LineResult dmsToDecimal(std::string_view degrees, std::string_view minutes, std::string_view seconds,
                        bool negative, char sep, double &value)
{
    LineResult failure;
    double d = 0.0, m = 0.0, s = 0.0;
    // Reading stops at the first damaged text, which becomes the failure, and value is left
    // untouched. The cut to four characters reads "27.096" as 27.0.
    if (!readOrZero(degrees, sep, d, failure) || !readOrZero(minutes, sep, m, failure) ||
        !readOrZero(seconds.substr(0, 4), sep, s, failure))
        return failure;
    // The sign comes from the flag alone, so "-0" degrees with 30 minutes still gives -0.5.
    // Degrees 49, minutes 16 and seconds 27 give 49 + 0.26667 + 0.0075 = 49.27417.
    double v = std::fabs(d) + m / 60.0 + s / 3600.0;
    // One unit in the fifth decimal, the last that toDecimalPosition prints, so the text is not
    // all zeros either.
    if (v == 0.0)
        v = 0.00001;
    value = negative ? -v : v;
    return {};
}

DmsParts splitPosition(const FixStore &fix, char sep)
{
    DmsParts p;
    SplitRawCoordinate(fix.RawLat, fix.LatHemi, 'S', sep, p.LatDeg, p.LatMin, p.LatSec);
    SplitRawCoordinate(fix.RawLong, fix.LongHemi, 'W', sep, p.LongDeg, p.LongMin, p.LongSec);
    widenSeconds(p.LatSec, sep);
    widenSeconds(p.LongSec, sep);
    return p;
}

const std::string &formatDms(std::string &out, const DmsParts &p)
{
    out.assign("DMS: ");
    out.append(p.LatDeg).append(" ").append(p.LatMin).append("'").append(p.LatSec);
    out.append("\"  ^ ");
    out.append(p.LongDeg).append(" ").append(p.LongMin).append("'").append(p.LongSec);
    out.append("\" ");
    return out;
}

LineResult toDecimalPosition(const DmsParts &p, char sep, DecimalPosition &out)
{
    const CleanedDegrees lat = CleanDegrees(p.LatDeg, 'S', 'N');
    const CleanedDegrees lon = CleanDegrees(p.LongDeg, 'W', 'E');
    if (LineResult failure = dmsToDecimal(lat.text, p.LatMin, p.LatSec, lat.negative, sep, out.latitude))
        return failure;
    // A failure here leaves out.latitude already new but both texts old, so out counts only when
    // no failure is returned.
    if (LineResult failure = dmsToDecimal(lon.text, p.LongMin, p.LongSec, lon.negative, sep, out.longitude))
        return failure;
    out.latText.clear();
    appendFixed(out.latText, out.latitude, 5, sep);
    out.longText.clear();
    appendFixed(out.longText, out.longitude, 5, sep);
    return {};
}

const std::string &formatDecimal(std::string &out, const DecimalPosition &position)
{
    // The degree sign is the single Latin-1 byte B0, not UTF-8.
    out.assign("Dec: ").append(position.latText).append("\xB0 ^ ").append(position.longText).append("\xB0");
    return out;
}

void convertPosition(const FixStore &fix, char sep, ConvertedPosition &out)
{
    const DmsParts dms = splitPosition(fix, sep);
    out.hasLatitude = !dms.LatDeg.empty();
    out.hasLongitude = !dms.LongDeg.empty();
    out.failure.reset();
    // An early return leaves the later texts as they were. In a reused out, dmsText counts only
    // with hasLatitude, and decimalText only with both flags and no failure.
    if (!out.hasLatitude)
        return;
    formatDms(out.dmsText, dms);
    if (!out.hasLongitude)
        return;
    out.failure = toDecimalPosition(dms, sep, out.decimal);
    if (!out.failure)
        formatDecimal(out.decimalText, out.decimal);
}

const ConvertedPosition &convertIntoMemo(PositionMemo &memo, const FixStore &fix, char sep)
{
    // Not filled until the result is whole.
    memo.filled = false;
    // A result that holds a failure is kept too, so convertPositionOnce returns it again for the
    // same input without converting.
    convertPosition(fix, sep, memo.result);
    memo.rawLat = fix.RawLat;
    memo.latHemi = fix.LatHemi;
    memo.rawLong = fix.RawLong;
    memo.longHemi = fix.LongHemi;
    memo.decimalSeparator = sep;
    memo.filled = true;
    return memo.result;
}

} // namespace tolvanic

