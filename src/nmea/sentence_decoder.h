#pragma once
#include <string_view>

namespace tolvanic {

struct GpsState;

// Characters before the first `separator`, or the empty text when there is none.
std::string_view FieldBefore(std::string_view text, char separator);
// Characters after the first `separator`, or the whole text when there is none.
std::string_view FieldAfter(std::string_view text, char separator);

// What the rest of a line's way needs to know of the sentence just decoded.
struct Decoded {
    bool handled = false;          // a line of ours: the steps after decoding run
    bool checksClock = false;      // its time is the one the clock check compares
    bool carriesPosition = false;  // its position counts for the averages
    bool convertsPosition = false; // the position known so far is shown again
};

// Cuts GLL, RMC and GGA sentences into the fix store and writes the display texts that come
// straight from their fields. Without Any GNSS only the GP talker counts; with it, any talker,
// in printable ASCII only, whose checksum, when sent, is right and that no combined ($GN) fix
// outranks, and a position only with a valid fix. Never fails.
Decoded decodeSentence(GpsState &state, std::string_view sentence);

// $ + two capital letters + GLL, RMC or GGA.
enum class PositionSentence { None, Gll, Rmc, Gga };
PositionSentence positionSentenceType(std::string_view sentence);

// The two hexadecimal digits after the first '*' equal the XOR of the bytes between '$' and it.
bool checksumMatches(std::string_view sentence);

} // namespace tolvanic
