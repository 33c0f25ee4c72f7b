#pragma once
#include "core/errors.h"

#include <string_view>

namespace tolvanic {

struct GpsState;

// One received line's way through the core: decode, the clock check and averaging of a GLL, the
// position conversion, the locator and the log. The failure of a step ends the line there;
// whatever the steps before it wrote stays.
LineResult handleSentence(GpsState &state, std::string_view sentence);

} // namespace tolvanic
