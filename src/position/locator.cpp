#include "position/locator.h"

#include "core/display_fields.h"
#include "core/numbers.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace tolvanic {

namespace {

constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kDigits = "0123456789";

struct Pair {
    double divisions;      // of the previous pair's cell
    std::string_view alphabet;
};

// Field, square, subsquare, extended square, extended subsquare.
constexpr std::array<Pair, 5> kPairs{{
    {1.0, kLetters}, {10.0, kDigits}, {24.0, kLetters}, {10.0, kDigits}, {24.0, kLetters},
}};

int precisionFor(int count, bool extendedGrid, bool anyGnss)
{
    // A valid fix is at least good enough for six characters, and modern receivers use many
    // more than 20 satellites.
    if (anyGnss)
        return count <= 4 ? 6 : count <= 7 ? 8 : (extendedGrid ? 10 : 8);
    if (count >= 1 && count <= 4)
        return 6;
    if (count >= 5 && count <= 7)
        return 8;
    if (count >= 8 && count <= 20)
        return extendedGrid ? 10 : 8;
    return 0;
}

// Fills ten characters; returns false if an index would leave its alphabet.
bool locatorCharacters(double lat, double lon, char (&out)[10])
{
    double x = (lon + 180.0) / 20.0;
    double y = (lat + 90.0) / 10.0;
    double i = 0.0, j = 0.0;
    for (std::size_t k = 0; k < kPairs.size(); ++k) {
        if (k > 0) {
            x = (x - i) * kPairs[k].divisions;
            y = (y - j) * kPairs[k].divisions;
        }
        i = std::trunc(x);
        j = std::trunc(y);
        const double size = static_cast<double>(kPairs[k].alphabet.size());
        if (!(i >= 0.0 && i < size && j >= 0.0 && j < size))
            return false;
        out[2 * k] = kPairs[k].alphabet[static_cast<std::size_t>(i)];
        out[2 * k + 1] = kPairs[k].alphabet[static_cast<std::size_t>(j)];
    }
    return true;
}

// The count as the decoder writes it ("No. sats: 08 "), read in one pass: it is read back on
// every line. False for any other text, which the general reading below takes.
bool readWrittenCount(std::string_view text, int &count)
{
    constexpr std::string_view kLabel = "No. sats: ";
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (!text.starts_with(kLabel))
        return false;
    std::size_t i = kLabel.size();
    int value = 0;
    int digits = 0;
    // Nine digits at most: more could leave the range.
    for (; i < text.size() && isDigit(text[i]) && digits < 9; ++i, ++digits)
        value = value * 10 + (text[i] - '0');
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (digits == 0 || i != text.size())
        return false;
    count = value;
    return true;
}

} // namespace

std::string gridLocator(int satelliteCount, double latitude, double longitude, bool extendedGrid, bool anyGnss)
{
    const int length = precisionFor(satelliteCount, extendedGrid, anyGnss);
    if (length == 0)
        return {};
    if (!(latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0))
        return {};
    char chars[10];
    if (!locatorCharacters(latitude, longitude, chars))
        return {};
    return std::string(chars, static_cast<std::size_t>(length));
}

LineResult satelliteCount(std::string_view satellitesText, int &count)
{
    if (readWrittenCount(satellitesText, count))
        return {};
    count = 0;
    if (satellitesText == kNoValue)
        return {};
    const auto colon = satellitesText.find(':');
    const std::string_view rest =
        trimControl(colon == std::string_view::npos ? satellitesText : satellitesText.substr(colon + 1));
    if (rest.empty())
        return {};
    if (auto n = parseInt32(rest)) {
        count = *n;
        return {};
    }
    return LineFailure{notIntegerMessage(rest)};
}

const std::string &formatLocator(std::string &out, std::string_view locator)
{
    out.assign("GRID: ").append(locator);
    return out;
}

const GridTexts &gridLocatorIntoMemo(LocatorMemo &memo, int satelliteCount, double latitude, double longitude,
                                     bool extendedGrid, bool anyGnss)
{
    memo.filled = false;
    memo.result.locator = gridLocator(satelliteCount, latitude, longitude, extendedGrid, anyGnss);
    formatLocator(memo.result.shown, memo.result.locator);
    memo.satellites = satelliteCount;
    memo.latitude = latitude;
    memo.longitude = longitude;
    memo.extendedGrid = extendedGrid;
    memo.anyGnss = anyGnss;
    memo.filled = true;
    return memo.result;
}

} // namespace tolvanic
