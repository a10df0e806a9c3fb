#include "ai/aihelper.h"

AiHelper::AiHelper(QWidget* parent)
    : QWidget(parent)
{
}

void AiHelper::setFontSize(int px)
{
    m_fontSize = px;
}

void AiHelper::setContextText(const QString& text)
{
    m_contextText = text.trimmed();
}

void AiHelper::setActiveCoordinate(const QString& bookName, int chapter)
{
    m_activeBook = bookName;
    m_activeChapter = chapter;
}

void AiHelper::setCurrentTranslation(const QString& name)
{
    m_currentTranslation = name;
}

void AiHelper::setApiKey(const QString& key)
{
    m_apiKey = key;
}

void AiHelper::setOnlineProvider(const QString& provider)
{
    m_onlineProvider = provider;
}

void AiHelper::setOnlineModel(const QString& model)
{
    m_onlineModel = model;
}

void AiHelper::setLocalModel(const QString& fileName)
{
    m_localModel = fileName;
}

void AiHelper::setAiMaxTokens(int tokens)
{
    m_aiMaxTokens = tokens;
}

void AiHelper::setAiMode(int mode)
{
    m_aiMode = mode;
}

void AiHelper::setLowRamMode(bool on)
{
    m_lowRamMode = on;
}

bool AiHelper::lowRamMode() const
{
    return m_lowRamMode;
}

void AiHelper::stopServer()
{
    // No model server is started yet, so there is nothing to stop.
}

void AiHelper::generateSlidesFromText(const QString& manuscript)
{
    // Nothing can answer the request yet; no slides come back.
    Q_UNUSED(manuscript);
}
