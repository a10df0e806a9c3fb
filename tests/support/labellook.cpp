#include "labellook.h"

#include <QImage>
#include <QLabel>
#include <QWidget>

#include <algorithm>

LabelLook lookOf(QWidget* dialog, QLabel* label)
{
    const QImage shot = dialog->grab().toImage();
    const QRect area(label->mapTo(dialog, QPoint(0, 0)), label->size());
    LabelLook look;
    look.behind = shot.pixelColor(area.right() - 1, area.bottom() - 1);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            look.textContrast = std::max(
                look.textContrast, shot.pixelColor(x, y).lightness() - look.behind.lightness());
    return look;
}

QLabel* labelStarting(QWidget* dialog, const QString& start)
{
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->text().startsWith(start))
            return label;
    return nullptr;
}
