#pragma once
// A value label that keeps its whole text (what text() and screen readers give) and may draw a
// shorter one: the start that fits its room, cut with "…". It adds no signals or properties,
// so it stays a plain QLabel to everything that looks at its class.
#include <QLabel>
#include <QPainter>
#include <QStyle>

namespace tolvanic {

class FittedLabel : public QLabel {
public:
    using QLabel::QLabel;

    // Draws `shown` in place of the text; a null text draws the text itself.
    void setShownText(const QString &shown)
    {
        if (shown == m_shown && shown.isNull() == m_shown.isNull())
            return;
        m_shown = shown;
        update();
    }
    QString shownText() const { return m_shown.isNull() ? text() : m_shown; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (m_shown.isNull()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        style()->drawItemText(&painter, contentsRect(), static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())),
                              palette(), isEnabled(), m_shown, foregroundRole());
    }

private:
    QString m_shown;
};

} // namespace tolvanic
