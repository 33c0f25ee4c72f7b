#include "position/locator.h"

#include "nmea/display_fields.h"
#include "nmea/errors.h"
#include "nmea/gps_state.h"
#include "nmea/numbers.h"
#include "position/position_log.h"

#include <array>
#include <cmath>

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

int precisionFor(int count, bool extendedGrid)
{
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

} // namespace

std::string GridLocator(int satelliteCount, double latitude, double longitude, bool extendedGrid)
{
    const int length = precisionFor(satelliteCount, extendedGrid);
    if (length == 0)
        return {};
    if (!(latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0))
        return {};
    char chars[10];
    if (!locatorCharacters(latitude, longitude, chars))
        return {};
    return std::string(chars, static_cast<std::size_t>(length));
}

int GridSatCount(std::string_view label12)
{
    if (label12 == kNoValue)
        return 0;
    const auto colon = label12.find(':');
    const std::string_view rest = trimControl(colon == std::string_view::npos ? label12 : label12.substr(colon + 1));
    if (rest.empty())
        return 0;
    if (auto n = parseInt32(rest))
        return *n;
    throw ConversionError::notInteger(rest);
}

void LocatorStep(GpsState &s, double decLat, double decLong, std::string_view decLatText,
                 std::string_view decLongText)
{
    const int count = GridSatCount(s.display.get(Field::Label12));
    s.locator = GridLocator(count, decLat, decLong, s.options.extendedGrid());
    s.scratch.assign("GRID: ").append(s.locator);
    s.display.set(Field::Label7, s.scratch);
    LogGridChange(s, s.locator, decLatText, decLongText);
}

} // namespace tolvanic
