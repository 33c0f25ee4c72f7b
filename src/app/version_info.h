#pragma once
// The program's version text, the window caption built from it, and the version file that each
// activation rewrites.
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <string>

namespace tolvanic {

inline constexpr const char *kVersionFileName = "Tolvanic Version.txt";

// Four numbers joined by ".", compiled in from the project's version.
QString VersionText();

// "Tolvanic <version> © <time>": the program file's last-write time, local, seconds cut to even,
// in the locale's long time format without the date or the zone.
QString windowCaption(const QString &versionText, const QDateTime &programLastWrite, const QLocale &locale);
QString windowCaptionFor(const QString &programFile);

// Creates or truncates `directory` + "Tolvanic Version.txt" and writes the text and CR LF.
// Throws FileError, also when the name is taken by something that is not a regular file.
void WriteVersionFile(const std::string &directory, const std::string &versionText);

} // namespace tolvanic
