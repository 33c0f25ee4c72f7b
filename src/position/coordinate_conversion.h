#pragma once
// Raw NMEA latitude and longitude into degrees-minutes-seconds texts and decimal degrees.
#include "core/errors.h"
#include "core/fix_store.h"
#include "core/position_memo.h"
#include "core/same_bytes.h"

#include <string>
#include <string_view>

namespace tolvanic {

// Degrees, minutes and seconds texts of both coordinates; a coordinate without a point in its
// raw text has all three empty.
struct DmsParts {
    std::string LatDeg, LatMin, LatSec, LongDeg, LongMin, LongSec;
};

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
// by the flag. A text that is not a number is the failure, quoting it.
LineResult dmsToDecimal(std::string_view degrees, std::string_view minutes, std::string_view seconds,
                        bool negative, char decimalSeparator, double &value);

// Both coordinates of the fix store, split, with seconds widened as shown.
DmsParts splitPosition(const FixStore &fix, char decimalSeparator);
// "DMS: <lat>  ^ <long> " into `out`.
const std::string &formatDms(std::string &out, const DmsParts &parts);

// Decimal degrees and their five-decimal texts.
LineResult toDecimalPosition(const DmsParts &parts, char decimalSeparator, DecimalPosition &out);
// "Dec: <lat>° ^ <long>°" into `out`.
const std::string &formatDecimal(std::string &out, const DecimalPosition &position);

// The fix store's raw position through the steps above, as far as its texts allow.
void convertPosition(const FixStore &fix, char decimalSeparator, ConvertedPosition &out);
// convertPosition into the memo, with the inputs it was made from.
const ConvertedPosition &convertIntoMemo(PositionMemo &memo, const FixStore &fix, char decimalSeparator);
// convertPosition, made again only when a raw text, a hemisphere or the separator differs from
// the last call's. Asked on every line and nearly always the same: the test is made inline.
inline const ConvertedPosition &convertPositionOnce(PositionMemo &memo, const FixStore &fix, char decimalSeparator)
{
    if (memo.filled && memo.decimalSeparator == decimalSeparator && sameBytes(memo.rawLat, fix.RawLat) &&
        sameBytes(memo.latHemi, fix.LatHemi) && sameBytes(memo.rawLong, fix.RawLong) &&
        sameBytes(memo.longHemi, fix.LongHemi))
        return memo.result;
    return convertIntoMemo(memo, fix, decimalSeparator);
}

} // namespace tolvanic
