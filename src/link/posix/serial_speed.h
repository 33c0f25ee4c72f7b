#pragma once
// A serial device's speed: the system's own constants where one names it, any other speed the
// driver takes through Linux's termios2.

#include <cstdint>

namespace tolvanic::link::posix {

// 0, or the errno of the refusal.
int setSerialSpeed(int fd, std::int32_t baud);

} // namespace tolvanic::link::posix
