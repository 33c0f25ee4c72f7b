#pragma once
#include <string_view>

namespace tolvanic {

struct GpsState;

// Characters before the first `separator`, or the empty text when there is none.
std::string_view FieldBefore(std::string_view text, char separator);
// Characters after the first `separator`, or the whole text when there is none.
std::string_view FieldAfter(std::string_view text, char separator);

// Decodes one trimmed line: GLL, RMC and GGA of the GP talker into the fix store and the
// display fields, then the position conversion. Throws ConversionError or FileError from the
// position steps; whatever was written before the failure stays.
void DecodeSentence(GpsState &state, std::string_view sentence);

} // namespace tolvanic
