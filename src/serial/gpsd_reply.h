#pragma once
// What gpsd says back to the one question we put to it, "?DEVICES;": the paths of the devices
// it has open. A line comes from the network, so reading takes any bytes: what is not a DEVICES
// object reads as nothing. Std only.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvanic {

// The question, and the longest reply line taken: gpsd's replies are single lines of a few
// hundred bytes; anything much longer is not gpsd.
inline constexpr const char *kGpsdDevicesQuestion = "?DEVICES;\n";
inline constexpr std::size_t kGpsdMaxReplyLine = 64 * 1024;

// The device paths of one line of gpsd's that is a DEVICES list (its line end may be there or
// not); nothing for any other line.
std::optional<std::vector<std::string>> gpsdDevicesReply(std::string_view line);

} // namespace tolvanic
