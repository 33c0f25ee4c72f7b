#pragma once
// The Maidenhead locator at the precision that the satellite count allows.
#include "core/errors.h"
#include "core/position_memo.h"

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvanic {

// 6, 8 or 10 characters by satellite count (8-20 and extendedGrid give 10), or empty for no
// usable count or a position outside [-90, 90] x [-180, 180]. With anyGnss: up to 4 satellites,
// none known or a count of 0 or less give 6, 5-7 give 8, and 8 or more 8 (10 with extendedGrid).
std::string gridLocator(int satelliteCount, double latitude, double longitude, bool extendedGrid,
                        bool anyGnss = false);

// The satellite count read back from its display text: the text after its first ':', trimmed;
// "...." and empty give 0. Anything but a 32-bit integer is the failure, quoting it.
LineResult satelliteCount(std::string_view satellitesText, int &count);

// "GRID: <locator>" into `out`.
const std::string &formatLocator(std::string &out, std::string_view locator);

// gridLocator and its text into the memo, with the arguments they were made from.
const GridTexts &gridLocatorIntoMemo(LocatorMemo &memo, int satelliteCount, double latitude, double longitude,
                                     bool extendedGrid, bool anyGnss);
// gridLocator and its text, made again only when an argument differs from the last call's. Asked
// on every line and nearly always the same: the test is made inline, the coordinates compared
// bit for bit.
inline const GridTexts &gridLocatorOnce(LocatorMemo &memo, int satelliteCount, double latitude, double longitude,
                                        bool extendedGrid, bool anyGnss)
{
    if (memo.filled && memo.satellites == satelliteCount &&
        std::bit_cast<std::uint64_t>(memo.latitude) == std::bit_cast<std::uint64_t>(latitude) &&
        std::bit_cast<std::uint64_t>(memo.longitude) == std::bit_cast<std::uint64_t>(longitude) &&
        memo.extendedGrid == extendedGrid && memo.anyGnss == anyGnss)
        return memo.result;
    return gridLocatorIntoMemo(memo, satelliteCount, latitude, longitude, extendedGrid, anyGnss);
}

} // namespace tolvanic
