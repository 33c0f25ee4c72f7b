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
    virtual LocalDateTime localNow() const = 0;
};

class SystemClock final : public Clock {
public:
    std::int64_t utcMilliseconds() const override;
    LocalDateTime localNow() const override;
};

// A clock that stands still where a test puts it.
class FixedClock final : public Clock {
public:
    std::int64_t utc = 0;
    LocalDateTime local;
    std::int64_t utcMilliseconds() const override { return utc; }
    LocalDateTime localNow() const override { return local; }
};

} // namespace tolvanic
