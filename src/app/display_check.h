#pragma once
// Whether the window system can be reached, asked before Qt is: Qt ends the program with an
// abort (status 134) when its platform will not start, which tells a user on a console nothing.
#include <string>
#include <string_view>

namespace tolvanic {

// Why no display can be reached, from the environment Qt would read: QT_QPA_PLATFORM (a list
// of platforms split by ';', unset or empty for Qt's own choice), DISPLAY and WAYLAND_DISPLAY,
// each null when unset. Empty when Qt may try: a display whose variable is set, a platform
// other than xcb, or one named by a -platform argument is Qt's to judge.
std::string displayMissing(const char *qpaPlatform, const char *display, const char *waylandDisplay,
                           bool platformArgument);

// The message the window ends with, status 1, when it cannot open the display.
std::string cannotOpenDisplayText(std::string_view reason);

} // namespace tolvanic
