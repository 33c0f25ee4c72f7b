#pragma once
// The time the station links' decisions are made in: milliseconds of a clock that only goes
// forward, whatever the system clock does.
#include <chrono>
#include <cstdint>

namespace tolvanic {

inline std::int64_t monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace tolvanic
