/*
 * Draws the start-up splash: the picture from startupPicture(), with the version, the current step
 * and a progress bar painted over it, and each setter repainting at once. finishWhenShown() closes
 * the splash once the given window's native window is first exposed. It learns of this through an
 * event filter on that QWindow, with a one-second timer as a fallback. m_awaited is the state the
 * filter and the timer share: whichever acts first removes the filter and clears it.
 */
#include "orvanesplash.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

namespace {

// As long as QSplashScreen::finish waits at most.
constexpr int kFinishTimeoutMs = 1000;

} // namespace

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

void OrvaneSplash::finishWhenShown(QWidget* window)
{
    if (!window) {
        close();
        return;
    }
    // A widget that was never shown may have no QWindow yet; createWinId() makes one so there is
    // something to watch.
    if (!window->windowHandle())
        window->createWinId();
    QWindow* handle = window->windowHandle();
    // If the window is already on screen, or there is no window to watch, the splash closes now
    // instead of waiting.
    if (!handle || handle->isExposed()) {
        close();
        return;
    }
    m_awaited = handle;
    handle->installEventFilter(this);
    // With the splash as the context object, the timer is dropped if the splash is destroyed
    // first. If an expose already closed the splash, m_awaited is null and only close() runs
    // again.
    QTimer::singleShot(kFinishTimeoutMs, this, [this] {
        if (m_awaited) {
            m_awaited->removeEventFilter(this);
            m_awaited = nullptr;
        }
        close();
    });
}

bool OrvaneSplash::eventFilter(QObject* watched, QEvent* event)
{
    // Only an Expose that leaves the awaited window exposed counts; an Expose reporting it hidden
    // keeps the splash waiting.
    if (watched == m_awaited && event->type() == QEvent::Expose && m_awaited->isExposed()) {
        m_awaited->removeEventFilter(this);
        m_awaited = nullptr;
        close();
    }
    // The event is always handed on to the base class and never consumed here, so the window
    // itself still receives it.
    return QSplashScreen::eventFilter(watched, event);
}

void OrvaneSplash::setVersion(const QString& text)
{
    m_version = text;
    repaint();
}

QPixmap OrvaneSplash::startupPicture(const QPixmap& loaded)
{
    if (loaded.isNull()) {
        // A fallback black picture of 600 by 400, so the splash still has a size and a ground for
        // its white text.
        QPixmap black(600, 400);
        black.fill(Qt::black);
        return black;
    }
    // A 1200 by 800 picture becomes 600 by 400; one that is 600 pixels wide or narrower is
    // returned unchanged.
    if (loaded.width() > 600)
        return loaded.scaledToWidth(600, Qt::SmoothTransformation);
    return loaded;
}

void OrvaneSplash::drawContents(QPainter* painter)
{
    QSplashScreen::drawContents(painter);

    // For a 600 by 400 splash: barWidth is 560 and barTop is 370, so the version baseline sits at
    // 340 and the message baseline at 360.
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
    // Multiplying before dividing keeps precision: 33 percent of 560 is 18480 / 100 = 184 pixels,
    // while 33 / 100 done first would give 0.
    painter->fillRect(QRect(margin, barTop, m_progress * barWidth / 100, barHeight),
                      QColor(184, 134, 11, 255));
}
