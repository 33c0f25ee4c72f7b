#include "pipeline/handle_sentence.h"

#include "core/gps_state.h"
#include "core/same_bytes.h"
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

    // Every sentence of ours shows the position known so far, whichever sentence brought it; the
    // sentences of a burst all bring the same one, converted once.
    if (!decoded.convertsPosition || s.fix.RawLat.empty() || s.fix.RawLong.empty())
        return {};
    const ConvertedPosition &position = convertPositionOnce(s.positionMemo, s.fix, s.options.decimalSeparator);
    if (!position.hasLatitude)
        return {};
    s.display.set(Field::Dms, position.dmsText);

    // Decimal degrees, locator and log wait for the first GLL: it opens the raw position field.
    if (!position.hasLongitude || s.display.isNoValue(Field::RawLatitude))
        return {};
    if (position.failure)
        return position.failure;
    s.display.set(Field::Decimal, position.decimalText);

    int satellites = 0;
    if (LineResult failure = satelliteCount(s.display.get(Field::Satellites), satellites))
        return failure;
    const DecimalPosition &decimal = position.decimal;
    const GridTexts &grid = gridLocatorOnce(s.locatorMemo, satellites, decimal.latitude, decimal.longitude,
                                            s.options.extendedGrid(), s.options.anyGnss);
    s.display.set(Field::Locator, grid.shown);
    if (!sameBytes(s.locator, grid.locator))
        s.locator.assign(grid.locator);

    return logGridChange(s, grid.locator, decimal.latText, decimal.longText);
}

} // namespace tolvanic
