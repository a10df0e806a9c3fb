#pragma once

#include <QObject>
#include <QString>

// Plays one audio file at a time for read-aloud. Every play() is answered by
// exactly one stopped(): at the natural end, after stop(), or when the file
// cannot be played; started() comes when sound begins. Kept behind this
// interface so the engine can be driven without a sound device.
class AudioPlayback : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void play(const QString& filePath) = 0;
    virtual void stop() = 0;
    // True from play() until stopped().
    virtual bool isPlaying() const = 0;

signals:
    void started();
    void stopped();
};
