/*
 * Paints the toolbar icons as square pixmaps of kSize pixels from painter calls, with no image
 * files. paint owns the pixmap and the painter. Each public icon passes it a lambda that draws
 * into the whole square in the ink colour. centredLetter and linePen give the letter icons one
 * font and the line icons one stroke.
 */
#include "toolbaricons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace ToolbarIcons {

QPixmap paint(const std::function<void(QPainter&, const QRectF&)>& painter)
{
    QPixmap pixmap(kSize, kSize);
    // The transparent fill leaves every pixel the drawing misses see-through, because a new
    // pixmap's contents are undefined.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    painter(p, QRectF(0, 0, kSize, kSize));
    // The painter is ended before the pixmap is returned, so all drawing on it has finished.
    p.end();
    return pixmap;
}

namespace {

void centredLetter(QPainter& p, const QRectF& r, const QString& text, const QColor& ink)
{
    QFont font = p.font();
    // Each letter icon is 12-point, bold and upright, whatever font the painter had.
    font.setPointSize(12);
    font.setBold(true);
    font.setItalic(false);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(r, Qt::AlignCenter, text);
}

QPen linePen(const QColor& ink)
{
    // A square cap runs each 2-pixel line half its width past its end points.
    return QPen(ink, 2, Qt::SolidLine, Qt::SquareCap);
}

} // namespace

QPixmap glyph(const QString& text, const QColor& ink, bool bold, bool italic, bool underline,
              bool strikeOut)
{
    // The lambda captures by reference. paint runs it before glyph returns, so the arguments are
    // still alive.
    return paint([&](QPainter& p, const QRectF& r) {
        QFont font = p.font();
        font.setPointSize(12);
        font.setBold(bold);
        font.setItalic(italic);
        font.setUnderline(underline);
        font.setStrikeOut(strikeOut);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(r, Qt::AlignCenter, text);
    });
}

QPixmap colorSwatch(const QColor& swatch, bool filled, const QColor& ink)
{
    return paint([&](QPainter& p, const QRectF& r) {
        // The letter sits 4 pixels higher to leave room for the colour bar below it.
        const QRectF letterBox = r.translated(0, -4);
        if (filled) {
            // In the filled style the swatch is a box behind the letter, from 2 pixels in at the
            // sides and from 3 down to 6 above the bottom, and the letter is drawn over it.
            p.fillRect(QRectF(2, 3, r.width() - 4, r.height() - 9), swatch);
            centredLetter(p, letterBox, QStringLiteral("A"), ink);
        } else {
            centredLetter(p, letterBox, QStringLiteral("A"), ink);
            // In the outlined style the swatch is a 3-pixel bar under the letter, from 6 to 3
            // pixels above the bottom.
            p.fillRect(QRectF(3, r.height() - 6, r.width() - 6, 3), swatch);
        }
    });
}

QPixmap align(Qt::Alignment alignment, const QColor& ink)
{
    return paint([&](QPainter& p, const QRectF& r) {
        p.setPen(linePen(ink));
        const bool justify = alignment & Qt::AlignJustify;
        const qreal full = r.width() - 4;
        // Four lines run from 4 pixels below the top to 4 above the bottom, in three equal gaps.
        const qreal step = (r.height() - 8) / 3;
        for (int i = 0; i < 4; ++i) {
            const qreal y = r.top() + 4 + i * step;
            // The second and fourth lines are 60 percent as long unless justified, which is what
            // shows the alignment.
            const qreal length = (i % 2 == 1 && !justify) ? full * 0.6 : full;
            qreal x = r.left() + 2;
            // Right takes precedence over centre when both flags are set. With neither flag, lines
            // start at the left.
            if (alignment & Qt::AlignRight)
                x = r.right() - 2 - length;
            else if (alignment & Qt::AlignHCenter)
                x = r.center().x() - length / 2;
            p.drawLine(QPointF(x, y), QPointF(x + length, y));
        }
    });
}

QPixmap list(bool numbered, const QColor& ink)
{
    return paint([&](QPainter& p, const QRectF& r) {
        const qreal step = (r.height() - 8) / 3;
        for (int row = 0; row < 3; ++row) {
            const qreal y = r.top() + 4 + row * step;
            if (numbered) {
                QFont font = p.font();
                font.setPointSize(7);
                p.setFont(font);
                p.setPen(ink);
                // Each number is centred in an 8-pixel-wide box at 7 points, to the left of the
                // line.
                p.drawText(QRectF(r.left(), y - 5, 8, 10), Qt::AlignCenter,
                           QString::number(row + 1));
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(ink);
                p.drawEllipse(QPointF(r.left() + 4, y), 1.5, 1.5);
            }
            // The brush is reset so the line after a bullet is not filled. Starting at 9 pixels
            // keeps the line clear of the marker.
            p.setBrush(Qt::NoBrush);
            p.setPen(linePen(ink));
            p.drawLine(QPointF(r.left() + 9, y), QPointF(r.right() - 2, y));
        }
    });
}

QPixmap book(const QColor& ink)
{
    return paint([&](QPainter& p, const QRectF& r) {
        const QRectF page = r.adjusted(3, 5, -3, -5);
        const qreal centre = page.center().x();
        p.setPen(QPen(ink, 1.5, Qt::SolidLine));
        p.setBrush(Qt::NoBrush);
        QPainterPath left;
        // Each page is a four-sided shape. Its spine edge is 2 pixels shorter at top and bottom
        // than its outer edge, which gives an open book.
        left.moveTo(centre, page.top() + 2);
        left.lineTo(page.left(), page.top());
        left.lineTo(page.left(), page.bottom());
        left.lineTo(centre, page.bottom() - 2);
        left.closeSubpath();
        QPainterPath right;
        right.moveTo(centre, page.top() + 2);
        right.lineTo(page.right(), page.top());
        right.lineTo(page.right(), page.bottom());
        right.lineTo(centre, page.bottom() - 2);
        right.closeSubpath();
        p.drawPath(left);
        p.drawPath(right);
        p.drawLine(QPointF(centre, page.top() + 2), QPointF(centre, page.bottom() - 2));
    });
}

} // namespace ToolbarIcons
