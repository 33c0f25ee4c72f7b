#include "app/window_placement.h"

#include <algorithm>
#include <cstdint>

namespace tolvanic {

namespace {

// Edges as half-open spans in 64 bits: a stored position may be anywhere in the 32-bit range,
// where adding the width would overflow an int.
struct Span {
    std::int64_t begin;
    std::int64_t end;
};

Span horizontal(const QRect &r) { return {r.x(), std::int64_t{r.x()} + r.width()}; }
Span vertical(const QRect &r) { return {r.y(), std::int64_t{r.y()} + r.height()}; }

// 0 when the spans overlap, else the distance between them.
std::int64_t gap(Span a, Span b) { return std::max<std::int64_t>({0, b.begin - a.end, a.begin - b.end}); }

bool overlaps(Span a, Span b) { return a.begin < b.end && b.begin < a.end; }

// Moves `window` into `area` as far as it fits; a window larger than the area keeps its start
// at the area's start, so that its title bar stays reachable.
int clampedInto(Span window, Span area)
{
    const std::int64_t size = window.end - window.begin;
    return static_cast<int>(std::max(area.begin, std::min(window.begin, area.end - size)));
}

} // namespace

QPoint placedOnScreens(QPoint topLeft, QSize frameSize, const QList<QRect> &screenAreas)
{
    const Span wx{topLeft.x(), std::int64_t{topLeft.x()} + std::max(frameSize.width(), 1)};
    const Span wy{topLeft.y(), std::int64_t{topLeft.y()} + std::max(frameSize.height(), 1)};
    const QRect *nearest = nullptr;
    double nearestDistance = 0;
    for (const QRect &area : screenAreas) {
        if (overlaps(wx, horizontal(area)) && overlaps(wy, vertical(area)))
            return topLeft;
        // Squared in doubles: the gaps may be near 2^32.
        const auto dx = static_cast<double>(gap(wx, horizontal(area)));
        const auto dy = static_cast<double>(gap(wy, vertical(area)));
        const double distance = dx * dx + dy * dy;
        if (!nearest || distance < nearestDistance) {
            nearest = &area;
            nearestDistance = distance;
        }
    }
    if (!nearest)
        return topLeft;
    return {clampedInto(wx, horizontal(*nearest)), clampedInto(wy, vertical(*nearest))};
}

} // namespace tolvanic
