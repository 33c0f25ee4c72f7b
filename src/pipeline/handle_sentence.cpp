#include "pipeline/handle_sentence.h"

#include "core/gps_state.h"
#include "nmea/averaging.h"
#include "nmea/clock_check.h"
#include "nmea/sentence_decoder.h"
#include "position/coordinate_conversion.h"
#include "position/locator.h"
#include "position/position_log.h"

namespace tolvanic {

LineResult handleSentence(GpsState &s, std::string_view sentence)
{
    const Decoded decoded = decodeSentence(s, sentence);
    if (!decoded.handled)
        return {};
    if (decoded.checksClock)
        checkClockEveryTenSeconds(s);
    if (decoded.carriesPosition)
        averagePosition(s);

    // Every sentence of ours shows the position known so far, whichever sentence brought it.
    if (!decoded.convertsPosition || s.fix.RawLat.empty() || s.fix.RawLong.empty())
        return {};
    const char sep = s.options.decimalSeparator;
    const DmsParts dms = splitPosition(s.fix, sep);
    if (dms.LatDeg.empty())
        return {};
    s.display.set(Field::Dms, formatDms(s.scratch, dms));

    // Decimal degrees, locator and log wait for the first GLL: it opens the raw position field.
    if (dms.LongDeg.empty() || s.display.isNoValue(Field::RawLatitude))
        return {};
    DecimalPosition position;
    if (LineResult failure = toDecimalPosition(dms, sep, position))
        return failure;
    s.display.set(Field::Decimal, formatDecimal(s.scratch, position));

    int satellites = 0;
    if (LineResult failure = satelliteCount(s.display.get(Field::Satellites), satellites))
        return failure;
    const std::string locator = gridLocator(satellites, position.latitude, position.longitude,
                                            s.options.extendedGrid(), s.options.anyGnss);
    s.display.set(Field::Locator, formatLocator(s.scratch, locator));

    return logGridChange(s, locator, position.latText, position.longText);
}

} // namespace tolvanic
