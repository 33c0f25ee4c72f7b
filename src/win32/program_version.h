#pragma once
// The program's version as Explorer shows it, read from the file's own version resource, and
// the caption built from it and the file's time, as the window has always shown them.
#include <string>

namespace tolvanic::win32 {

// The running program's file.
std::wstring programFile();
// "major.minor.release.build" from the fixed part of the version resource; "0.0.0.0" without one.
std::string fileVersionText(const std::wstring &file);
// "Tolvanic <version> © <time>": the file's last write in local time, seconds cut to even (the
// resolution of the file systems it was designed for), in the user's long time format. UTF-8.
std::string windowCaption(const std::wstring &file);

} // namespace tolvanic::win32
