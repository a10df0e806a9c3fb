#pragma once

#include <QObject>
#include <QString>

// The process-wide read-aloud engine shared by every Bible reader. For now it
// has no voice: every request reports that none was found.
class TtsManager : public QObject
{
    Q_OBJECT
public:
    static TtsManager* instance();

    bool isBusy() const;
    bool isSpeaking() const;
    bool hasCachedAudio(const QString& cacheKey) const;

public slots:
    void speak(const QString& text, const QString& cacheKey = QString());
    void playCached(const QString& cacheKey);
    void stop();

signals:
    void generationStarted();
    void generationProgress(int percent);
    void speakingStarted();
    void speakingFinished();
    void speakingError(const QString& message);

private:
    TtsManager() = default;
};
