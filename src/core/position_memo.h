#pragma once
// The last position conversion and the last locator of a run, each with the inputs it was made
// from. Every sentence of a burst shows the position again, and all of them carry the same one:
// converting it once per change instead of once per sentence is most of a line's cost. Both are
// pure functions of their inputs, so a result is used again only while every input is equal, and
// only the steps that make them read them (src/position).
#include "core/errors.h"

#include <string>

namespace tolvanic {

struct DecimalPosition {
    double latitude = 0.0;  // degrees, south negative
    double longitude = 0.0; // degrees, west negative
    std::string latText;    // five decimals
    std::string longText;
};

// What a raw position shows: the DMS text once the latitude has a point; the decimal degrees, or
// the failure that quotes the coordinate that is not a number, once the longitude has one too.
struct ConvertedPosition {
    bool hasLatitude = false;
    bool hasLongitude = false;
    std::string dmsText;     // "DMS: ..."
    LineResult failure;
    DecimalPosition decimal;
    std::string decimalText; // "Dec: ..."
};

struct PositionMemo {
    // The inputs, compared field by field.
    std::string rawLat, latHemi, rawLong, longHemi;
    char decimalSeparator = '\0';
    bool filled = false;

    ConvertedPosition result;
};

struct GridTexts {
    std::string locator;
    std::string shown; // "GRID: ..."
};

struct LocatorMemo {
    // The inputs, compared field by field.
    int satellites = 0;
    double latitude = 0.0;
    double longitude = 0.0;
    bool extendedGrid = false;
    bool anyGnss = false;
    bool filled = false;

    GridTexts result;
};

} // namespace tolvanic
