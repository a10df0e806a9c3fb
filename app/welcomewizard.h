#pragma once

#include <QDialog>
#include <QSize>
#include <QMediaPlayer>

class QAudioOutput;
class QLabel;
class QPushButton;
class QSlider;
class QVideoWidget;

// The welcome video: "welcome.mp4" from beside the program, with a row of
// player controls and "Get Started". It starts playing as it opens; a
// missing file or a playback error is logged and the dialog stays usable.
class WelcomeWizard : public QDialog
{
    Q_OBJECT
public:
    explicit WelcomeWizard(QWidget* parent = nullptr);

    // The dialog's least size on a screen with that much room: 800 x 600, or
    // all there is on a smaller or scaled screen, so "Get Started" stays in
    // view.
    static QSize leastSize(const QSize& available);
    ~WelcomeWizard() override;

    // One time of the label: "mm:ss", or "hh:mm:ss" when the duration is an
    // hour or more.
    static QString formatTime(qint64 ms, qint64 durationMs);
    // The first "welcome.mp4" of: the program's folder, the working folder,
    // the folder above the program's; empty when none exists. Logs each path.
    static QString findVideo(const QString& appDir, const QString& workDir);

    QMediaPlayer* player() const { return m_player; }
    QAudioOutput* audioOutput() const { return m_audio; }
    QVideoWidget* videoWidget() const { return m_videoWidget; }
    QPushButton* playButton() const { return m_playButton; }
    QPushButton* fullScreenButton() const { return m_fullScreenButton; }
    QSlider* positionSlider() const { return m_positionSlider; }
    QSlider* volumeSlider() const { return m_volumeSlider; }
    QLabel* timeLabel() const { return m_timeLabel; }
    QString videoPath() const { return m_videoPath; }

public slots:
    void playPause();
    void updateDuration(qint64 ms);
    void updatePosition(qint64 ms);
    void setPosition(int ms);
    void handleStateChanged(QMediaPlayer::PlaybackState state);
    void toggleFullScreen();
    void setVolume(int percent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMediaPlayer* m_player = nullptr;
    QVideoWidget* m_videoWidget = nullptr;
    QPushButton* m_playButton = nullptr;
    QPushButton* m_fullScreenButton = nullptr;
    QSlider* m_positionSlider = nullptr;
    QSlider* m_volumeSlider = nullptr;
    QLabel* m_timeLabel = nullptr;
    QAudioOutput* m_audio = nullptr;
    QString m_videoPath;
};
