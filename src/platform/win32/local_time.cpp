/*
 * Converts through localtime_s, which fills the caller's own struct.
 */
#include "platform/local_time.h"

namespace tolvanic {

std::tm localTime(std::time_t t)
{
    std::tm tm{};
    localtime_s(&tm, &t);
    return tm;
}

} // namespace tolvanic
