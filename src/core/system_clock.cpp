/*
 * Reads the system's clocks for UTC wall time, a monotonic count and local calendar time.
 */
#include "core/clock.h"
#include "platform/local_time.h"

#include <chrono>
#include <ctime>

namespace tolvanic {

std::int64_t SystemClock::utcMilliseconds() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t monotonicMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

LocalDateTime SystemClock::localNow() const
{
    const std::tm tm = localTime(std::time(nullptr));
    // A tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

} // namespace tolvanic
