/*
 * Shows one slide at a time in a frameless full-screen window, drawing it with the renderer passed
 * to the constructor. showSlide keeps the slide so that resizeEvent can draw it again at the new
 * size. Keys and mouse presses only emit signals, and the owner chooses the slide and calls
 * showSlide. Closing emits closed, and the window then deletes itself.
 */
#include "slidepresenterwindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

SlidePresenterWindow::SlidePresenterWindow(Renderer renderSlide, QScreen* screen, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_renderSlide(std::move(renderSlide))
{
    setObjectName(QStringLiteral("slidePresenterWindow"));
    // The window is deleted after it closes, so the owner must drop its pointer when closed()
    // fires.
    setAttribute(Qt::WA_DeleteOnClose);
    // The audience sees only the slide: black around it, no pointer.
    setStyleSheet(QStringLiteral("background-color: black;"));
    setCursor(Qt::BlankCursor);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_imageLabel = new QLabel(this);
    m_imageLabel->setAlignment(Qt::AlignCenter);
    m_imageLabel->setStyleSheet(QStringLiteral("background-color: black;"));
    // The picture never sizes the window: a slide drawn larger than the
    // window (before it has its size) is cut, not a reason to grow.
    m_imageLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(m_imageLabel);

    // With a null screen the system places the window before it goes full screen.
    if (screen) {
        setScreen(screen);
        setGeometry(screen->geometry());
    }
    showFullScreen();
    setFocus(Qt::OtherFocusReason);
    activateWindow();
}

void SlidePresenterWindow::showSlide(const Slide& slide)
{
    m_currentSlide = slide;
    m_hasSlide = true;
    int w = width();
    int h = height();
    // Until it gets its full-screen size the window may be tiny. Drawing at 1920 by 1080 then
    // gives a full picture, which the label cuts rather than grows for, and the resize that
    // follows draws the slide again.
    if (w < 100 || h < 100) {
        w = 1920;
        h = 1080;
    }
    // Without a renderer the label is cleared to an empty pixmap.
    m_imageLabel->setPixmap(m_renderSlide ? m_renderSlide(slide, w, h) : QPixmap());
}

QPixmap SlidePresenterWindow::shownPicture() const { return m_imageLabel->pixmap(); }

void SlidePresenterWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        emit nextRequested();
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        emit prevRequested();
        return;
    case Qt::Key_Escape:
        close();
        return;
    default:
        // Keys not handled above go to the base class, so they reach the parent as usual.
        QWidget::keyPressEvent(event);
    }
}

void SlidePresenterWindow::mousePressEvent(QMouseEvent* event)
{
    // Every button but the right one, the middle one included, moves forward.
    if (event->button() == Qt::RightButton)
        emit prevRequested();
    else
        emit nextRequested();
}

void SlidePresenterWindow::closeEvent(QCloseEvent* event)
{
    // closed is emitted while the window still exists, before the base class handles the close.
    emit closed();
    QWidget::closeEvent(event);
}

void SlidePresenterWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only a slide already shown is redrawn, so a resize before the first showSlide draws nothing.
    if (m_hasSlide)
        showSlide(m_currentSlide);
}
