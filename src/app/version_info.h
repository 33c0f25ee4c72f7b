#pragma once
// The program's version text and the window caption built from it.
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <string>

namespace tolvanic {

// Four numbers joined by ".", compiled in from the project's version.
QString VersionText();

// "Tolvanic <version> © <time>": the program file's last-write time, local, seconds cut to even,
// in the locale's long time format without the date or the zone.
QString windowCaption(const QString &versionText, const QDateTime &programLastWrite, const QLocale &locale);
QString windowCaptionFor(const QString &programFile);

} // namespace tolvanic
