#include "app/version_info.h"

#include "core/errors.h"
#include "version_text.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>

namespace tolvanic {

QString VersionText()
{
    return QString::fromLatin1(kVersionText);
}

QString windowCaption(const QString &versionText, const QDateTime &programLastWrite, const QLocale &locale)
{
    QTime t = programLastWrite.toLocalTime().time();
    t = QTime(t.hour(), t.minute(), t.second() - t.second() % 2);
    // The long format may name the time zone; the caption shows the clock time only.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*$")));
    format.remove(QRegularExpression(QStringLiteral("^\\s*t+\\s*")));
    return QStringLiteral("Tolvanic ") + versionText + QStringLiteral(" \u00A9 ") + locale.toString(t, format);
}

QString windowCaptionFor(const QString &programFile)
{
    return windowCaption(VersionText(), QFileInfo(programFile).lastModified(), QLocale::system());
}

void WriteVersionFile(const std::string &directory, const std::string &versionText)
{
    std::string path = directory;
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    path += kVersionFileName;
    std::FILE *f = std::fopen(path.c_str(), "wbe");
    if (f == nullptr)
        throw FileError::fromErrno(errno, kVersionFileName);
    std::fwrite(versionText.data(), 1, versionText.size(), f);
    std::fputs("\r\n", f);
    const bool ok = std::fflush(f) == 0 && !std::ferror(f);
    const int err = errno;
    if (std::fclose(f) != 0 || !ok)
        throw FileError::fromErrno(ok ? errno : err, kVersionFileName);
}

} // namespace tolvanic
