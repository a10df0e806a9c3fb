#pragma once

#include "sermon/slide.h"

#include <QPixmap>
#include <QWidget>

#include <functional>

class QLabel;
class QScreen;

// The full-screen window that shows one slide to the audience. It holds no
// deck: its owner answers nextRequested and prevRequested by moving its own
// selection and passes the slide it selected to showSlide. The window
// deletes itself when closed.
class SlidePresenterWindow : public QWidget
{
    Q_OBJECT
public:
    using Renderer = std::function<QPixmap(const Slide& slide, int width, int height)>;

    // Covers the screen full screen at once and takes the keyboard focus.
    SlidePresenterWindow(Renderer renderSlide, QScreen* screen, QWidget* parent);

    // Draws the slide at the window's size (1920 by 1080 while the window is
    // smaller than 100 pixels either way) and keeps it for resizes.
    void showSlide(const Slide& slide);

    bool hasSlide() const { return m_hasSlide; }
    const Slide& currentSlide() const { return m_currentSlide; }
    // The picture now shown.
    QPixmap shownPicture() const;

signals:
    void closed();
    void nextRequested();
    void prevRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Renderer m_renderSlide;
    QLabel* m_imageLabel = nullptr;
    Slide m_currentSlide;
    bool m_hasSlide = false;
};
