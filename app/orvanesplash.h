#pragma once

#include <QSplashScreen>

class QWindow;

// The start-up splash: the picture with the version, the current step and a
// progress bar drawn over it.
class OrvaneSplash : public QSplashScreen
{
public:
    explicit OrvaneSplash(const QPixmap& picture);

    // Both repaint at once, so the change shows while no event loop runs.
    void setProgress(int percent, const QString& message);
    void setVersion(const QString& text);

    // Closes the splash as soon as the window is on screen, from the event
    // loop: nothing waits for the window to be painted (QSplashScreen::finish
    // polls for it with sleeps).
    void finishWhenShown(QWidget* window);

    int progress() const { return m_progress; }
    QString message() const { return m_message; }
    QString version() const { return m_version; }

    // The picture the splash shows: ":/splash.png" at most 600 pixels wide
    // (never enlarged), or black 600 by 400 when it cannot be read.
    static QPixmap startupPicture(const QPixmap& loaded);

protected:
    void drawContents(QPainter* painter) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_progress = 0;
    QString m_message;
    QString m_version;
    QWindow* m_awaited = nullptr;
};
