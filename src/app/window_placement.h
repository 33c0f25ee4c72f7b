#pragma once
// Where the window goes when a stored position would leave it on no screen at all: a monitor
// that has been unplugged or rearranged since the position was saved.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace tolvanic {

// The top-left corner for a window of `frameSize` at `topLeft`: unchanged while the window
// overlaps one of `screenAreas`, else moved onto the nearest of them, as far inside as it fits.
// No screens at all leaves the position as it is.
QPoint placedOnScreens(QPoint topLeft, QSize frameSize, const QList<QRect> &screenAreas);

} // namespace tolvanic
