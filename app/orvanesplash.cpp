#include "orvanesplash.h"

#include <QPainter>

OrvaneSplash::OrvaneSplash(const QPixmap& picture)
    : QSplashScreen(picture)
{
}

void OrvaneSplash::setProgress(int percent, const QString& message)
{
    m_progress = percent;
    m_message = message;
    repaint();
}

void OrvaneSplash::setVersion(const QString& text)
{
    m_version = text;
    repaint();
}

QPixmap OrvaneSplash::startupPicture(const QPixmap& loaded)
{
    if (loaded.isNull()) {
        QPixmap black(600, 400);
        black.fill(Qt::black);
        return black;
    }
    if (loaded.width() > 600)
        return loaded.scaledToWidth(600, Qt::SmoothTransformation);
    return loaded;
}

void OrvaneSplash::drawContents(QPainter* painter)
{
    QSplashScreen::drawContents(painter);

    const int margin = 20;
    const int barHeight = 10;
    const int barWidth = width() - 2 * margin;
    const int barTop = height() - margin - barHeight;

    painter->setPen(Qt::white);
    QFont font = painter->font();
    font.setBold(true);
    painter->setFont(font);
    painter->drawText(margin, barTop - 30, m_version);
    painter->drawText(margin, barTop - 10, m_message);

    painter->setPen(Qt::NoPen);
    painter->fillRect(QRect(margin, barTop, barWidth, barHeight), QColor(50, 50, 50, 200));
    painter->fillRect(QRect(margin, barTop, m_progress * barWidth / 100, barHeight),
                      QColor(184, 134, 11, 255));
}
