/*
 * Works out from values the caller passes in why no display can be reached, and words the message
 * for it. In a list of platforms one entry that may work is enough for an empty answer, so a
 * reason is returned only when each named entry is xcb without DISPLAY.
 */
#include "app/display_check.h"

#include <algorithm>

namespace tolvanic {

namespace {

bool isSet(const char *value) { return value && *value; }

} // namespace

std::string displayMissing(const char *qpaPlatform, const char *display, const char *waylandDisplay,
                           bool platformArgument)
{
    if (platformArgument)
        return {};
    const std::string_view platforms = qpaPlatform ? qpaPlatform : "";
    if (platforms.empty())
        return isSet(display) || isSet(waylandDisplay) ? std::string()
                                                        : std::string("neither DISPLAY nor WAYLAND_DISPLAY is set");
    std::string why;
    // With "xcb;wayland" and no DISPLAY, the first name sets the reason and the second discards
    // it. A last name without ';' ends at size(), which puts `start` past the end.
    for (std::size_t start = 0; start <= platforms.size();) {
        const std::size_t end = std::min(platforms.find(';', start), platforms.size());
        const std::string_view name = platforms.substr(start, end - start);
        start = end + 1;
        // A platform name may carry options after a colon: xcb:nodpi.
        const std::string_view base = name.substr(0, name.find(':'));
        // Wayland finds its compositor at wayland-0 without WAYLAND_DISPLAY: Qt's to judge.
        if (base == "xcb" && !isSet(display))
            why = "DISPLAY is not set";
        else if (!base.empty())
            return {};
    }
    return why;
}

std::string cannotOpenDisplayText(std::string_view reason)
{
    std::string text("tolvanic: cannot open the display: ");
    text.append(reason).append("; without a display, use tolvanic-cli (see tolvanic-cli --help)\n");
    return text;
}

} // namespace tolvanic
