#pragma once
// The wall clock, injected so that the clock check and the log's time stamps can be tested.
#include <cstdint>

namespace tolvanic {

struct LocalDateTime {
    int year = 2000;  // four digits
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since 1970-01-01 00:00:00 UTC.
    virtual std::int64_t utcMilliseconds() const = 0;
    // Milliseconds of a clock that only moves forward, on the scale of monotonicMilliseconds():
    // a time stamped on it earlier is turned into UTC against utcMilliseconds().
    virtual std::int64_t steadyMilliseconds() const = 0;
    virtual LocalDateTime localNow() const = 0;
};

// The monotonic clock that received bytes are stamped with (std::chrono::steady_clock).
std::int64_t monotonicMilliseconds();

class SystemClock final : public Clock {
public:
    std::int64_t utcMilliseconds() const override;
    std::int64_t steadyMilliseconds() const override { return monotonicMilliseconds(); }
    LocalDateTime localNow() const override;
};

// A clock that stands still where a test puts it.
class FixedClock final : public Clock {
public:
    std::int64_t utc = 0;
    std::int64_t steady = 0;
    LocalDateTime local;
    std::int64_t utcMilliseconds() const override { return utc; }
    std::int64_t steadyMilliseconds() const override { return steady; }
    LocalDateTime localNow() const override { return local; }
};

} // namespace tolvanic
