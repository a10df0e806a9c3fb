#pragma once

#include "scripture/audioplayback.h"

#include <QMediaPlayer>

class QAudioOutput;

// Audio playback through Qt Multimedia on the default output device. The
// media player is created on the first play(), so a program that never
// reads aloud never starts the media backend.
class MediaAudioPlayback : public AudioPlayback
{
    Q_OBJECT
public:
    explicit MediaAudioPlayback(QObject* parent = nullptr);
    ~MediaAudioPlayback() override;

    void play(const QString& filePath) override;
    void stop() override;
    bool isPlaying() const override { return m_active; }

private:
    void ensurePlayer();
    void onPlaybackStateChanged(QMediaPlayer::PlaybackState state);
    void onError(QMediaPlayer::Error error, const QString& message);
    void finish();

    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_output = nullptr;
    bool m_active = false;
};
