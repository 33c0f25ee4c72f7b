#pragma once
// Reading and writing number texts with the user's decimal separator, with one rounding rule
// for every front end: round to 15 significant digits first (as printf("%.14e") does), then
// round half away from zero at the last digit kept.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvanic {

// A decimal number with optional sign, optional exponent and surrounding blanks or tabs.
// No inf, nan, hex or digit separators; a value too large for a double is not a number.
std::optional<double> parseDecimal(std::string_view text, char decimalSeparator);

// As parseDecimal, but a text that is not a number throws ConversionError quoting it.
double readDecimal(std::string_view text, char decimalSeparator);

// Optional sign and decimal digits that fit a 32-bit integer, nothing else.
std::optional<std::int32_t> parseInt32(std::string_view text);

// Fixed notation with exactly `decimals` decimals; a negative value that rounds to zero keeps
// its sign. Infinity and NaN are written "inf", "-inf" and "nan". Appends to `out`.
void appendFixed(std::string &out, double value, int decimals, char decimalSeparator);

// `digits` significant digits (1..15) in fixed notation, trailing zeros and a bare separator
// dropped; "inf", "-inf" and "nan" as for appendFixed. Appends to `out`.
void appendSignificant(std::string &out, double value, int digits, char decimalSeparator);

// Appends the last two decimal digits of `value` (its remainder by 100, as 0..99), zero-padded.
void appendTwoDigits(std::string &out, long long value);

// Appends a non-negative integer in decimal.
void appendUnsigned(std::string &out, std::uint64_t value);

// Trims bytes of value 32 or less from both ends.
std::string_view trimControl(std::string_view text);

} // namespace tolvanic
