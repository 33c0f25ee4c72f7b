/*
 * Paints the light from one stored flag; setLit changes the flag and asks Qt for a repaint when
 * the new state differs from the old.
 */
#include "app/status_light.h"

#include <QPainter>

namespace tolvanic {

StatusLight::StatusLight(QWidget *parent) : QWidget(parent) {}

void StatusLight::setLit(bool lit)
{
    if (m_lit == lit)
        return;
    m_lit = lit;
    update();
}

void StatusLight::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.fillRect(rect(), m_lit ? QColor(255, 0, 0) : QColor(0, 128, 0));
    p.setPen(Qt::white);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    // Drawn after the white lines, so the two corners they share come out grey.
    p.setPen(Qt::gray);
    p.drawLine(r.topRight(), r.bottomRight());
    p.drawLine(r.bottomLeft(), r.bottomRight());
}

} // namespace tolvanic
