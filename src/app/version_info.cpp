/*
 * Builds the caption from the version text and a write time; windowCaptionFor fetches that time
 * and the system locale, then leaves the formatting to windowCaption.
 */
#include "app/version_info.h"

#include "version_text.h"

#include <QFileInfo>
#include <QRegularExpression>


namespace tolvanic {

QString VersionText()
{
    return QString::fromLatin1(kVersionText);
}

QString windowCaption(const QString &versionText, const QDateTime &programLastWrite, const QLocale &locale)
{
    QTime t = programLastWrite.toLocalTime().time();
    // 13:45:37 becomes 13:45:36, since 37 % 2 is 1; the rebuilt time also drops the milliseconds.
    t = QTime(t.hour(), t.minute(), t.second() - t.second() % 2);
    // The long format may name the time zone; the caption shows the clock time only.
    QString format = locale.timeFormat(QLocale::LongFormat);
    // "HH:mm:ss t" becomes "HH:mm:ss".
    format.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*$")));
    format.remove(QRegularExpression(QStringLiteral("^\\s*t+\\s*")));
    return QStringLiteral("Tolvanic ") + versionText + QStringLiteral(" \u00A9 ") + locale.toString(t, format);
}

QString windowCaptionFor(const QString &programFile)
{
    return windowCaption(VersionText(), QFileInfo(programFile).lastModified(), QLocale::system());
}

} // namespace tolvanic
