// The rail's icons are drawn in code so that they stay crisp at every size
// the resize rule picks and need no image files.
#include "scripture/librarysidebar.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

#include <functional>

namespace {

// All icon coordinates below are laid out on this 48-pixel square; QIcon scales the one pixmap to
// whatever size is asked for.
constexpr int kIconCanvas = 48;

// The colour of the icon being painted (icons are painted on the GUI thread,
// one at a time).
QColor g_iconColor;

// Bevel joins keep stroke corners blunt; callers pass a thinner width for detail lines (1.5 for
// the book's text lines) or round caps (the magnifier).
QPen iconPen(qreal width = 2.5, Qt::PenCapStyle cap = Qt::SquareCap)
{
    return QPen(g_iconColor, width, Qt::SolidLine, cap, Qt::BevelJoin);
}

// Switches the painter to filled shapes without an outline.
void fillMode(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(g_iconColor);
}

// The colour is stored before drawing because iconPen and fillMode read g_iconColor; each icon
// then starts with the 2.5-wide outline pen and no brush, so shapes are outlined until a draw
// callback switches to fillMode.
QIcon paintIcon(const QColor& color, const std::function<void(QPainter&)>& draw)
{
    g_iconColor = color;
    QPixmap pixmap(kIconCanvas, kIconCanvas);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(iconPen());
    p.setBrush(Qt::NoBrush);
    draw(p);
    // Painting is ended before the pixmap is wrapped, so the QIcon gets the finished drawing.
    p.end();
    return QIcon(pixmap);
}

void drawLine(QPainter& p, qreal x1, qreal y1, qreal x2, qreal y2)
{
    p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void drawFilledPolygon(QPainter& p, const QList<QPointF>& points)
{
    p.drawPolygon(QPolygonF(points));
}

} // namespace

// A spine at x 24 and, for each side (x 8 and x 40), a page outline running from the spine top (y
// 10) out to the edge and back to the spine bottom (y 38), with two thinner text lines on each
// page.
QIcon LibrarySidebar::makeBibleIcon(const QColor& color)
{
    return paintIcon(color, [](QPainter& p) {
        drawLine(p, 24, 10, 24, 38);
        for (qreal x : {8.0, 40.0}) {
            drawLine(p, x, 14, 24, 10);
            drawLine(p, x, 14, x, 34);
            drawLine(p, x, 34, 24, 38);
        }
        p.setPen(iconPen(1.5));
        drawLine(p, 12, 20, 19, 18);
        drawLine(p, 12, 26, 19, 24.5);
        drawLine(p, 29, 18, 36, 20);
        drawLine(p, 29, 24.5, 36, 26);
    });
}

QIcon LibrarySidebar::makeLibraryIcon(const QColor& color)
{
    return paintIcon(color, [](QPainter& p) {
        drawLine(p, 7, 36, 41, 36);
        p.drawRect(QRectF(10, 16, 5, 20));
        p.drawRect(QRectF(17, 20, 5, 16));
        p.drawRect(QRectF(24, 12, 5, 24));
        p.drawRect(QRectF(31, 18, 5, 18));
    });
}

QIcon LibrarySidebar::makeSearchIcon(const QColor& color)
{
    return paintIcon(color, [](QPainter& p) {
        p.setPen(iconPen(2.8, Qt::RoundCap));
        p.drawEllipse(QPointF(20, 20), 10, 10);
        drawLine(p, 27.5, 27.5, 38, 38);
    });
}

// After the translate to the centre and the 45-degree rotate, the rounded body spans y -16 to 10
// and the filled triangle adds the nib down to y 19, so the pen lies diagonally across the canvas.
QIcon LibrarySidebar::makeSermonIcon(const QColor& color)
{
    return paintIcon(color, [](QPainter& p) {
        p.translate(24, 24);
        p.rotate(45);
        p.drawRoundedRect(QRectF(-5, -16, 10, 26), 2, 2);
        fillMode(p);
        drawFilledPolygon(p, {{-5, 10}, {5, 10}, {0, 19}});
    });
}

// A large four-pointed star centred on (24, 24), reaching 18 units each way, and a small one
// centred at (37, 14.5) in the upper right.
QIcon LibrarySidebar::makeAiIcon(const QColor& color)
{
    return paintIcon(color, [](QPainter& p) {
        fillMode(p);
        drawFilledPolygon(p, {{24, 6}, {29, 19}, {42, 24}, {29, 29},
                              {24, 42}, {19, 29}, {6, 24}, {19, 19}});
        drawFilledPolygon(p, {{37, 8}, {39, 12.5}, {43.5, 14.5}, {39, 16.5},
                              {37, 21}, {35, 16.5}, {30.5, 14.5}, {35, 12.5}});
    });
}

// Three tracks at y 14, 24 and 34, each with a filled knob of radius 3.5 at a different x.
QIcon LibrarySidebar::makeSettingsIcon(const QColor& color)
{
    return paintIcon(color, [](QPainter& p) {
        for (qreal y : {14.0, 24.0, 34.0})
            drawLine(p, 9, y, 39, y);
        fillMode(p);
        p.drawEllipse(QPointF(20, 14), 3.5, 3.5);
        p.drawEllipse(QPointF(31, 24), 3.5, 3.5);
        p.drawEllipse(QPointF(17, 34), 3.5, 3.5);
    });
}

QIcon LibrarySidebar::makeNotesIcon(const QColor& color)
{
    return paintIcon(color, [](QPainter& p) {
        p.drawRoundedRect(QRectF(10, 6, 28, 36), 3, 3);
        drawLine(p, 16, 18, 32, 18);
        drawLine(p, 16, 26, 32, 26);
        drawLine(p, 16, 34, 26, 34);
    });
}

// A rounded page with a header rule at y 18 and two rings poking above it, then five filled day
// dots in two rows.
QIcon LibrarySidebar::makeCalendarIcon(const QColor& color)
{
    return paintIcon(color, [](QPainter& p) {
        p.drawRoundedRect(QRectF(8, 10, 32, 28), 3, 3);
        drawLine(p, 8, 18, 40, 18);
        drawLine(p, 15, 6, 15, 12);
        drawLine(p, 33, 6, 33, 12);
        fillMode(p);
        for (const QPointF& dot : {QPointF(17, 26), QPointF(24, 26), QPointF(31, 26),
                                   QPointF(17, 33), QPointF(24, 33)})
            p.drawEllipse(dot, 2.5, 2.5);
    });
}
