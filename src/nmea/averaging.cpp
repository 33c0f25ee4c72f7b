#include "nmea/averaging.h"

#include "core/gps_state.h"
#include "core/numbers.h"

#include <cmath>

namespace tolvanic {

namespace {

// Signed decimal degrees of a raw ddmm.mmmm number: samples on both sides of a whole degree, the
// equator or the prime meridian then average to a place between them.
double signedDegrees(double raw, bool negative)
{
    const double degrees = std::floor(raw / 100.0);
    const double value = degrees + (raw - 100.0 * degrees) / 60.0;
    return negative ? -value : value;
}

void appendRawForm(std::string &out, double average, int digits, char sep)
{
    if (average < 0)
        out.push_back('-');
    const double a = std::fabs(average);
    const double d = std::floor(a);
    appendSignificant(out, 100.0 * d + (a - d) * 60.0, digits, sep);
    out.push_back(' ');
}

} // namespace

void averagePosition(GpsState &s)
{
    if (!s.options.average())
        return;
    // Receivers always send the raw numbers with a point, whatever the PC's locale says.
    const double a = parseDecimal(s.fix.RawLat, '.').value_or(0.0);
    const double b = parseDecimal(s.fix.RawLong, '.').value_or(0.0);
    if (a == 0.0 || b == 0.0)
        return;
    s.avg.AvgLatSum += signedDegrees(a, s.fix.LatHemi == "S");
    s.avg.AvgLongSum += signedDegrees(b, s.fix.LongHemi == "W");
    s.avg.AvgCount += 1;

    const char sep = s.options.decimalSeparator;
    s.scratch.assign("Av Lat: ");
    appendRawForm(s.scratch, s.avg.AvgLatSum / s.avg.AvgCount, 7, sep);
    s.display.set(Field::RawLatitude, s.scratch);

    s.scratch.assign("Av Long: ");
    appendRawForm(s.scratch, s.avg.AvgLongSum / s.avg.AvgCount, 8, sep);
    s.display.set(Field::RawLongitude, s.scratch);
}

} // namespace tolvanic
