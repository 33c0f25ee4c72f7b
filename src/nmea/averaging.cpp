#include "nmea/averaging.h"

#include "nmea/gps_state.h"
#include "nmea/numbers.h"

namespace tolvanic {

void AveragePosition(GpsState &s)
{
    if (!s.options.average())
        return;
    // Receivers always send the raw numbers with a point, whatever the PC's locale says.
    const double a = parseDecimal(s.fix.RawLat, '.').value_or(0.0);
    const double b = parseDecimal(s.fix.RawLong, '.').value_or(0.0);
    if (a == 0.0 || b == 0.0)
        return;
    s.avg.AvgLatSum += a;
    s.avg.AvgLongSum += b;
    s.avg.AvgCount += 1;

    const char sep = s.options.decimalSeparator;
    s.scratch.assign(s.fix.LatHemi == "S" ? "Av Lat: -" : "Av Lat: ");
    appendSignificant(s.scratch, s.avg.AvgLatSum / s.avg.AvgCount, 7, sep);
    s.scratch.push_back(' ');
    s.display.set(Field::Label10, s.scratch);

    s.scratch.assign(s.fix.LongHemi == "W" ? "Av Long: -" : "Av Long: ");
    appendSignificant(s.scratch, s.avg.AvgLongSum / s.avg.AvgCount, 8, sep);
    s.scratch.push_back(' ');
    s.display.set(Field::Label11, s.scratch);
}

} // namespace tolvanic
