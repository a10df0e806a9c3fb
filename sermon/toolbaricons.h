#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

#include <functional>

class QPainter;
class QRectF;

// The sermon editor's formatting icons, painted in code so they follow the
// theme's ink. Every icon is a 20 by 20 pixmap on a transparent ground.
namespace ToolbarIcons {

constexpr int kSize = 20;

// A transparent 20 by 20 pixmap painted with antialiasing by the function,
// which gets the painter and the rectangle 0, 0, 20, 20.
QPixmap paint(const std::function<void(QPainter&, const QRectF&)>& painter);

// The text centred, 12 points, with the given flags.
QPixmap glyph(const QString& text, const QColor& ink, bool bold, bool italic, bool underline,
              bool strikeOut);
// A bold "A" over a bar of the swatch colour (not filled), or on a block of it
// (filled).
QPixmap colorSwatch(const QColor& swatch, bool filled, const QColor& ink);
// Four lines aligned as the paragraph would be (Qt::AlignLeft, AlignHCenter,
// AlignRight or AlignJustify).
QPixmap align(Qt::Alignment alignment, const QColor& ink);
// Three list rows with discs or the numbers 1 to 3.
QPixmap list(bool numbered, const QColor& ink);
// An open book in outline.
QPixmap book(const QColor& ink);

} // namespace ToolbarIcons
