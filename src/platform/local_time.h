#pragma once
// The wall clock as the user's time zone shows it.
#include <ctime>

namespace tolvanic {

// `t` broken down in the local time zone; safe to call from any thread.
std::tm localTime(std::time_t t);

} // namespace tolvanic
