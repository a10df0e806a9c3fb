/*
 * Keeps a window fully visible on one screen. fitToScreen hands the wanted rectangle to chooseArea
 * to pick one area, shrinks the size to that area, then clamps the position inside it.
 * availableScreenAreas lists the primary screen's area first, so chooseArea's fallback to the
 * first area lands on the primary screen.
 */
#include "screenfit.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

qint64 overlap(const QRect& a, const QRect& b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

const QRect& chooseArea(const QRect& wanted, const QList<QRect>& available)
{
    for (const QRect& area : available)
        if (area.contains(wanted.center()))
            return area;
    // Starts at the first area with zero overlap, so a window touching no area goes to the first
    // one; the strict ">" keeps the earlier area on a tie.
    const QRect* best = &available.first();
    qint64 bestOverlap = 0;
    for (const QRect& area : available) {
        const qint64 shared = overlap(wanted, area);
        if (shared > bestOverlap) {
            bestOverlap = shared;
            best = &area;
        }
    }
    return *best;
}

} // namespace

QRect fitToScreen(const QRect& wanted, const QList<QRect>& available)
{
    if (available.isEmpty() || wanted.isEmpty())
        return wanted;
    const QRect& area = chooseArea(wanted, available);
    QRect fitted(wanted.topLeft(), wanted.size().boundedTo(area.size()));
    // QRect::right() is left + width - 1, hence the +1: an area spanning x 0..1919 with an
    // 800-wide window allows lefts 0..1120. The earlier boundedTo keeps the upper bound at or
    // above the lower one.
    fitted.moveLeft(std::clamp(fitted.left(), area.left(), area.right() - fitted.width() + 1));
    fitted.moveTop(std::clamp(fitted.top(), area.top(), area.bottom() - fitted.height() + 1));
    return fitted;
}

QList<QRect> availableScreenAreas()
{
    QList<QRect> areas;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        areas.append(primary->availableGeometry());
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            areas.append(screen->availableGeometry());
    return areas;
}
