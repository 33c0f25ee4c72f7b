#pragma once
// Tool-tips carry texts from outside (device paths, names from the settings file, addresses).
// Qt renders a tool-tip that looks like HTML as HTML, so such a text could draw images, links or
// a screenful of markup; it is shown as the characters it is instead.
#include <QString>
#include <QTextDocument>

namespace tolvanic {

// Unchanged when Qt would show it as plain text anyway, so ordinary tips stay as they are.
inline QString plainToolTip(const QString &text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

} // namespace tolvanic
