/*
 * Builds a dialog that plays the welcome video above a 60-pixel control bar: play and pause, a
 * position slider with an elapsed and total time label, a volume slider, full screen, and "Get
 * Started", which accepts the dialog. The constructor wires the media player's position, duration
 * and state signals to slots that keep the slider, label and play button in step, and logs status
 * changes and errors. findVideo picks the file before any source is set; with none found nothing
 * plays, but every control remains. Escape leaves full screen through keyPressEvent and through
 * the filter on the video widget.
 */
#include "welcomewizard.h"

#include "core/palette.h"
#include "core/theme.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <climits>

namespace {

QString darkStyle(const char* styleTemplate)
{
    // The theme code is always the dark one, so the dialog's colours stay dark whatever theme the
    // rest of the program shows.
    return Palette::fill(QString::fromLatin1(styleTemplate), Themes::code(Theme::Dark));
}

// The window's sheet reaches into the dialog and would give a label the
// theme's text colour and background: the video's labels say their own.
void darkLabel(QLabel* label)
{
    label->setStyleSheet(darkStyle("background: transparent; color: {WelcomeText};"));
    // The palette's WindowText gets the same colour as the sheet, so text drawn from the palette
    // matches too.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     QColor(Palette::color(ColorRole::WelcomeText, Themes::code(Theme::Dark))));
    label->setPalette(palette);
}

} // namespace

QSize WelcomeWizard::leastSize(const QSize& available)
{
    // boundedTo takes the smaller value of each side: available 1366 x 540 gives 800 x 540.
    return QSize(800, 600).boundedTo(available);
}

WelcomeWizard::WelcomeWizard(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Welcome to Quillory"));
    // The parent's screen when there is a parent, else the primary one; with no screen at all, 800
    // x 600 is assumed.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    setMinimumSize(leastSize(screen ? screen->availableSize() : QSize(800, 600)));
    setStyleSheet(darkStyle(
        "QDialog { background-color: {WelcomeBackground}; color: {WelcomeText}; } "
        "QPushButton { background-color: {WelcomeButton}; color: {WelcomeButtonText}; border: none; "
        "padding: 5px; border-radius: 3px; } "
        "QPushButton:hover { background-color: {WelcomeButtonHover}; } "
        "QSlider { background-color: {WelcomeControlBar}; } "
        "QSlider::handle:horizontal { background: {WelcomeSliderHandle}; width: 14px; "
        "border-radius: 7px; }"));

    auto* layout = new QVBoxLayout(this);
    // No margins or spacing, so the video reaches the dialog's edges and meets the control bar
    // directly.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_videoWidget = new QVideoWidget(this);
    // Lets eventFilter see Escape while the video is full screen.
    m_videoWidget->installEventFilter(this);
    // Stretch 1: the video takes all the height the fixed bar leaves.
    layout->addWidget(m_videoWidget, 1);

    auto* controls = new QWidget(this);
    controls->setFixedHeight(60);
    controls->setStyleSheet(darkStyle("background-color: {WelcomeControlBar};"));
    auto* row = new QHBoxLayout(controls);

    m_playButton = new QPushButton(QStringLiteral("Play"), controls);
    m_playButton->setFixedWidth(60);
    connect(m_playButton, &QPushButton::clicked, this, &WelcomeWizard::playPause);
    row->addWidget(m_playButton);

    m_timeLabel = new QLabel(QStringLiteral("00:00 / 00:00"), controls);
    darkLabel(m_timeLabel);
    row->addWidget(m_timeLabel);

    m_positionSlider = new QSlider(Qt::Horizontal, controls);
    // An empty range until durationChanged reports the length.
    m_positionSlider->setRange(0, 0);
    // sliderMoved comes only from the user's drag, not from setValue in updatePosition, so
    // playback is not seeked back to where it already is.
    connect(m_positionSlider, &QSlider::sliderMoved, this, &WelcomeWizard::setPosition);
    row->addWidget(m_positionSlider, 1);

    auto* volumeLabel = new QLabel(QStringLiteral("Vol:"), controls);
    darkLabel(volumeLabel);
    row->addWidget(volumeLabel);
    m_volumeSlider = new QSlider(Qt::Horizontal, controls);
    m_volumeSlider->setRange(0, 100);
    // Set before valueChanged is connected: m_audio is still null here, and setVolume would reach
    // it.
    m_volumeSlider->setValue(40);
    m_volumeSlider->setFixedWidth(100);
    connect(m_volumeSlider, &QSlider::valueChanged, this, &WelcomeWizard::setVolume);
    row->addWidget(m_volumeSlider);

    m_fullScreenButton = new QPushButton(QStringLiteral("Full Screen"), controls);
    connect(m_fullScreenButton, &QPushButton::clicked, this, &WelcomeWizard::toggleFullScreen);
    row->addWidget(m_fullScreenButton);

    auto* start = new QPushButton(QStringLiteral("Get Started"), controls);
    start->setStyleSheet(
        darkStyle("QPushButton { background-color: {WelcomeStartButton}; font-weight: bold; "
                  "padding: 5px 15px; }"));
    connect(start, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(start);
    layout->addWidget(controls);

    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    // 0.4 matches the volume slider's starting 40.
    m_audio->setVolume(0.4f);
    m_player->setAudioOutput(m_audio);
    m_player->setVideoOutput(m_videoWidget);
    connect(m_player, &QMediaPlayer::positionChanged, this, &WelcomeWizard::updatePosition);
    connect(m_player, &QMediaPlayer::durationChanged, this, &WelcomeWizard::updateDuration);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this,
            &WelcomeWizard::handleStateChanged);

    qInfo() << "WelcomeWizard: Attempting to load video...";
    // The program's folder is searched first, then the working folder.
    m_videoPath = findVideo(QCoreApplication::applicationDirPath(), QDir::currentPath());

    // A second handler on the same signal, for logging only; handleStateChanged still updates the
    // button.
    connect(m_player, &QMediaPlayer::playbackStateChanged, this,
            [](QMediaPlayer::PlaybackState state) {
                qInfo() << "WelcomeWizard: Playback state changed to:" << state;
            });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
            [](QMediaPlayer::MediaStatus status) {
                qInfo() << "WelcomeWizard: Media status changed to:" << status;
            });

    // Connected before the source is set, so no early error goes unlogged.
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [](QMediaPlayer::Error error, const QString& text) {
                qCritical() << "WelcomeWizard: Media Player Error:" << error << "-" << text;
            });

    // Without a path no source is set, the player stays stopped and the button keeps saying
    // "Play".
    if (!m_videoPath.isEmpty()) {
        connect(m_player, &QMediaPlayer::hasVideoChanged, this,
                [](bool has) { qInfo() << "WelcomeWizard: Has video:" << has; });
        connect(m_player, &QMediaPlayer::hasAudioChanged, this,
                [](bool has) { qInfo() << "WelcomeWizard: Has audio:" << has; });
        m_player->setSource(QUrl::fromLocalFile(m_videoPath));
        qInfo() << "WelcomeWizard: Source set to:" << m_videoPath;
        m_player->play();
        qInfo() << "WelcomeWizard: Play() called.";
    } else {
        qWarning() << "WelcomeWizard: No video file found in any search path!";
    }
}

// Stops playback while the video widget and audio output, children of the dialog, still exist.
WelcomeWizard::~WelcomeWizard() { m_player->stop(); }

QString WelcomeWizard::formatTime(qint64 ms, qint64 durationMs)
{
    // A negative time counts as zero; 3,725,000 ms gives 3725 s, shown as "01:02:05" with an
    // hour-long duration.
    const qint64 seconds = qMax<qint64>(ms, 0) / 1000;
    const QString minSec = QStringLiteral("%1:%2")
                               .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                               .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // 3,599,999 ms is the last value under an hour, so a duration of exactly one hour switches
    // both halves of the label to "hh:mm:ss".
    if (durationMs > 3599999)
        return QStringLiteral("%1:").arg(seconds / 3600, 2, 10, QLatin1Char('0')) + minSec;
    return minSec;
}

QString WelcomeWizard::findVideo(const QString& appDir, const QString& workDir)
{
    // Checked in this order; the first that exists wins, so a file beside the program hides the
    // other two.
    const QStringList candidates = {
        appDir + QStringLiteral("/welcome.mp4"),
        QDir(workDir).absoluteFilePath(QStringLiteral("welcome.mp4")),
        appDir + QStringLiteral("/../welcome.mp4"),
    };
    for (const QString& path : candidates) {
        qDebug() << "WelcomeWizard: Checking path:" << path;
        if (QFileInfo::exists(path)) {
            qInfo() << "WelcomeWizard: Found video at:" << path;
            return path;
        }
    }
    return QString();
}

void WelcomeWizard::playPause()
{
    // Any state but playing, paused or stopped alike, leads to play.
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
    else
        m_player->play();
}

void WelcomeWizard::handleStateChanged(QMediaPlayer::PlaybackState state)
{
    m_playButton->setText(state == QMediaPlayer::PlayingState ? QStringLiteral("Pause")
                                                              : QStringLiteral("Play"));
}

void WelcomeWizard::updateDuration(qint64 ms)
{
    // QSlider holds an int, so the length is clamped to INT_MAX ms, about 24.8 days.
    m_positionSlider->setRange(0, static_cast<int>(qBound(qint64(0), ms, qint64(INT_MAX))));
}

void WelcomeWizard::updatePosition(qint64 ms)
{
    // While the user holds the slider, it stays where the hand puts it.
    if (!m_positionSlider->isSliderDown())
        m_positionSlider->setValue(static_cast<int>(qBound(qint64(0), ms, qint64(INT_MAX))));
    // The duration is read afresh at each position change, so the label follows a length that
    // arrives late.
    const qint64 duration = m_player->duration();
    // A position of 65,000 ms in a 200,000 ms video shows "01:05 / 03:20".
    m_timeLabel->setText(formatTime(ms, duration) + QStringLiteral(" / ")
                         + formatTime(duration, duration));
}

void WelcomeWizard::setPosition(int ms) { m_player->setPosition(ms); }

void WelcomeWizard::setVolume(int percent)
{
    // The slider's 0 to 100 maps onto the audio output's 0.0 to 1.0: 40 gives 0.4.
    m_audio->setVolume(static_cast<float>(percent) / 100.0f);
}

void WelcomeWizard::toggleFullScreen()
{
    // The button's text always names what the next click will do.
    if (m_videoWidget->isFullScreen()) {
        m_videoWidget->setFullScreen(false);
        m_fullScreenButton->setText(QStringLiteral("Full Screen"));
    } else {
        m_videoWidget->setFullScreen(true);
        m_fullScreenButton->setText(QStringLiteral("Exit Full Screen"));
    }
}

void WelcomeWizard::keyPressEvent(QKeyEvent* event)
{
    // Only while full screen; otherwise QDialog's own handling runs, which rejects the dialog on
    // Escape.
    if (event->key() == Qt::Key_Escape && m_videoWidget->isFullScreen()) {
        toggleFullScreen();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The full-screen video is a window of its own and may hold the keyboard.
bool WelcomeWizard::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true consumes the Escape, so it leaves full screen without also reaching the
    // dialog's own Escape handling.
    if (watched == m_videoWidget && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
        && m_videoWidget->isFullScreen()) {
        toggleFullScreen();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
