/*
 * Plays one local audio file at a time through a QMediaPlayer created on first use, and turns the
 * player's state changes and errors into started and stopped signals. m_active marks a play() that
 * has not yet been answered. finish clears it and emits stopped only while it is set, so a stop, a
 * stopped state and an error arriving together still produce one stopped.
 */
#include "mediaaudioplayback.h"

#include <QAudioOutput>
#include <QDebug>
#include <QUrl>

MediaAudioPlayback::MediaAudioPlayback(QObject* parent)
    : AudioPlayback(parent)
{
}

MediaAudioPlayback::~MediaAudioPlayback()
{
    // Blocking signals keeps this stop from reaching onPlaybackStateChanged and emitting during
    // destruction.
    if (m_player) {
        m_player->blockSignals(true);
        m_player->stop();
    }
}

void MediaAudioPlayback::ensurePlayer()
{
    if (m_player)
        return;
    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(this);
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this,
            &MediaAudioPlayback::onPlaybackStateChanged);
    connect(m_player, &QMediaPlayer::errorOccurred, this, &MediaAudioPlayback::onError);
}

void MediaAudioPlayback::play(const QString& filePath)
{
    ensurePlayer();
    // The play under way is answered with stopped before the new one starts, so every play() gets
    // its own stopped.
    if (m_active) {
        m_player->stop();
        finish();
    }
    m_active = true;
    m_player->setSource(QUrl::fromLocalFile(filePath));
    m_player->play();
}

void MediaAudioPlayback::stop()
{
    if (!m_player)
        return;
    m_player->stop();
    // A file still loading never reached the playing state, so stopping it
    // changes no state: answer the play() here.
    finish();
}

void MediaAudioPlayback::onPlaybackStateChanged(QMediaPlayer::PlaybackState state)
{
    if (state == QMediaPlayer::PlayingState) {
        if (m_active)
            emit started();
    } else if (state == QMediaPlayer::StoppedState) {
        finish();
    }
}

void MediaAudioPlayback::onError(QMediaPlayer::Error error, const QString& message)
{
    qWarning() << "Read-aloud playback failed:" << error << message;
    m_player->stop();
    finish();
}

void MediaAudioPlayback::finish()
{
    if (!m_active)
        return;
    m_active = false;
    emit stopped();
}
