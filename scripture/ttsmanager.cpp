#include "ttsmanager.h"

TtsManager* TtsManager::instance()
{
    static TtsManager engine;
    return &engine;
}

bool TtsManager::isBusy() const
{
    return false;
}

bool TtsManager::isSpeaking() const
{
    return false;
}

bool TtsManager::hasCachedAudio(const QString& cacheKey) const
{
    Q_UNUSED(cacheKey);
    return false;
}

void TtsManager::speak(const QString& text, const QString& cacheKey)
{
    Q_UNUSED(text);
    Q_UNUSED(cacheKey);
    emit speakingError(QStringLiteral(
        "Text-to-speech voice not found. Make sure the tts/ folder is installed alongside the app."));
}

void TtsManager::playCached(const QString& cacheKey)
{
    Q_UNUSED(cacheKey);
    emit speakingError(QStringLiteral("Cached audio not found."));
}

void TtsManager::stop()
{
}
