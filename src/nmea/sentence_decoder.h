#pragma once
#include <string_view>

namespace tolvanic {

struct GpsState;

// Characters before the first `separator`, or the empty text when there is none.
std::string_view FieldBefore(std::string_view text, char separator);
// Characters after the first `separator`, or the whole text when there is none.
std::string_view FieldAfter(std::string_view text, char separator);

enum class SentenceType { NotGps, Gll, Rmc, Gga, OtherGps };

// Cuts GLL, RMC and GGA sentences of the GP talker into the fix store and writes the display
// texts that come straight from their fields. Never fails; other lines change nothing.
SentenceType decodeSentence(GpsState &state, std::string_view sentence);

} // namespace tolvanic
