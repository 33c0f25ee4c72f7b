#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tolvanic {

struct GpsState;

// 6, 8 or 10 characters by satellite count (8-20 and extendedGrid give 10), or empty for no
// usable count or a position outside [-90, 90] x [-180, 180].
std::string GridLocator(int satelliteCount, double latitude, double longitude, bool extendedGrid);

// The satellite count read back from Label12: the text after its first ':', trimmed; "...." and
// empty give 0. Throws ConversionError for anything but a 32-bit integer.
int GridSatCount(std::string_view label12);

// Shows "GRID: " + locator in Label7, then runs the log step.
void LocatorStep(GpsState &state, double decLat, double decLong, std::string_view decLatText,
                 std::string_view decLongText);

} // namespace tolvanic
