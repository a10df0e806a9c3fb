#include "syncstatuswidget.h"

#include "app/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

SyncStatusWidget::SyncStatusWidget(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    m_label = new QLabel(QStringLiteral("<span style='color:%1;'>&#9679;</span> Sync off")
                             .arg(Palette::color(ColorRole::SyncOff, 1)),
                         this);
    layout->addWidget(m_label);
    setCursor(Qt::PointingHandCursor);
}

void SyncStatusWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QWidget::mousePressEvent(event);
}
