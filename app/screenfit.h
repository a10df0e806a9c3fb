#pragma once

#include <QList>
#include <QRect>

// Where a window of the wanted geometry goes so that all of it can be seen:
// on the screen area (available geometry) that holds the wanted centre, else
// the one it overlaps most, else the first (the primary screen). The size
// shrinks to the area where it is larger; the position moves just far
// enough to bring the window inside. With no areas the wanted geometry is
// kept.
QRect fitToScreen(const QRect& wanted, const QList<QRect>& available);

// The available geometry of every screen, the primary screen's first.
QList<QRect> availableScreenAreas();
