/*
 * Measures how widgets look on screen by grabbing them as images. lookOf takes a label's
 * background from a pixel near its lower-right corner and scans every pixel of the label against
 * it; blockLooks takes each visible text block's commonest viewport colour as its background and
 * keeps the strongest contrast any of its colours has with it. Both rely on contrast, the WCAG
 * ratio built from relative luminance.
 */
#include "labellook.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cmath>

double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            // WCAG sRGB linearisation: small channel values scale linearly, larger ones follow the
            // 2.4 power curve.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF())
            + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter luminance always goes on top, so argument order does not matter; white on black
    // gives 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

LabelLook lookOf(QWidget* dialog, QLabel* label)
{
    const QImage shot = dialog->grab().toImage();
    const QRect area(label->mapTo(dialog, QPoint(0, 0)), label->size());
    LabelLook look;
    // area.right() and area.bottom() are the last pixel inside the label, so this samples one
    // pixel further in from the corner.
    look.behind = shot.pixelColor(area.right() - 1, area.bottom() - 1);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            look.textContrast =
                std::max(look.textContrast, pixel.lightness() - look.behind.lightness());
            look.ratio = std::max(look.ratio, contrast(pixel, look.behind));
        }
    return look;
}

QLabel* labelStarting(QWidget* dialog, const QString& start)
{
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->text().startsWith(start))
            return label;
    return nullptr;
}

QList<BlockLook> blockLooks(QTextEdit* view)
{
    QList<BlockLook> looks;
    const QImage shot = view->viewport()->grab().toImage();
    // Block rectangles are in document coordinates; subtracting the scroll offsets maps them onto
    // the grabbed viewport image.
    const QPointF scrolled(view->horizontalScrollBar()->value(),
                           view->verticalScrollBar()->value());
    QAbstractTextDocumentLayout* layout = view->document()->documentLayout();
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().trimmed().isEmpty())
            continue;
        const QRect area =
            layout->blockBoundingRect(block).translated(-scrolled).toAlignedRect().intersected(
                shot.rect());
        if (area.isEmpty())
            continue;
        QHash<QRgb, int> counts;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                ++counts[shot.pixel(x, y)];
        QRgb most = 0;
        int best = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            // Strict greater-than keeps the first colour met on a tie, which follows the hash's
            // iteration order.
            if (it.value() > best) {
                best = it.value();
                most = it.key();
            }
        }
        BlockLook look{block.text(), QColor::fromRgb(most), 1.0};
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            look.ratio = std::max(look.ratio, contrast(QColor::fromRgb(it.key()), look.behind));
        looks.append(look);
    }
    return looks;
}
