#pragma once
#include <string>
#include <string_view>

namespace tolvanic {

struct GpsState;
struct DmsParts;

struct SplitCoordinate {
    std::string degrees, minutes, seconds;
};

// Cuts a raw ddmm.mmmm / dddmm.mmmm text (with its hemisphere letter appended) into degrees,
// minutes and seconds texts; "-" before the degrees when `negativeLetter` occurs.
void SplitRawCoordinate(std::string_view raw, std::string_view hemisphere, char negativeLetter,
                        char decimalSeparator, std::string &degrees, std::string &minutes,
                        std::string &seconds);
SplitCoordinate SplitRawCoordinate(std::string_view raw, std::string_view hemisphere,
                                   char negativeLetter, char decimalSeparator = '.');

struct CleanedDegrees {
    std::string text;
    bool negative = false;
};
CleanedDegrees CleanDegrees(std::string_view degrees, char negativeLetter, char positiveLetter);

// |degrees| + minutes/60 + (first four characters of seconds)/3600, never exactly 0, negated
// by the flag. Throws ConversionError for a text that is not a number.
double DmsToDecimal(std::string_view degrees, std::string_view minutes, std::string_view seconds,
                    bool negative, char decimalSeparator = '.');

// Shows the DMS text from the fix store and runs the position update.
void ConvertPosition(GpsState &state);

// Decimal degrees, the locator and the log, once Label10 holds a value.
void UpdatePosition(GpsState &state, const DmsParts &parts);

} // namespace tolvanic
