#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <utility>

// The AI chat panel hosted on the library sidebar's AI page. For now it only
// keeps the values the main window and the sidebar push into it; the chat,
// the local model server and the cloud providers are added later behind this
// same interface.
class AiHelper : public QWidget
{
    Q_OBJECT
public:
    explicit AiHelper(QWidget* parent = nullptr);

    void setFontSize(int px);
    void setContextText(const QString& text);
    void setActiveCoordinate(const QString& bookName, int chapter);
    void setApiKey(const QString& key);
    void setOnlineProvider(const QString& provider);
    void setOnlineModel(const QString& model);
    void setLocalModel(const QString& fileName);
    void setAiMaxTokens(int tokens);
    void setAiMode(int mode);
    void setLowRamMode(bool on);
    bool lowRamMode() const;

    void stopServer();
    void generateSlidesFromText(const QString& manuscript);

    // Read back what was pushed in.
    int fontSize() const { return m_fontSize; }
    QString contextText() const { return m_contextText; }
    QString activeBook() const { return m_activeBook; }
    int activeChapter() const { return m_activeChapter; }
    QString currentTranslation() const { return m_currentTranslation; }
    bool hasApiKey() const { return !m_apiKey.isEmpty(); }
    QString onlineProvider() const { return m_onlineProvider; }
    QString onlineModel() const { return m_onlineModel; }
    QString localModel() const { return m_localModel; }
    int aiMaxTokens() const { return m_aiMaxTokens; }
    int aiMode() const { return m_aiMode; }

public slots:
    void setCurrentTranslation(const QString& name);

signals:
    // Receivers must be connected directly: the panel reads the context they
    // push as soon as this emission returns.
    void aiRequestingContext();
    void requestAppendToSermon(const QString& text);
    void requestUpdateSermonPrep(const QMap<QString, QString>& fields, bool show);
    void requestUpdateSlides(const QList<std::pair<QString, QList<QString> > >& slides);
    void bibleReferenceClicked(const QString& reference);
    void localModelSwitched(const QString& fileName);

private:
    int m_fontSize = 0;
    QString m_contextText;
    QString m_activeBook;
    int m_activeChapter = 0;
    QString m_currentTranslation = QStringLiteral("ESV");
    QString m_apiKey;
    QString m_onlineProvider;
    QString m_onlineModel;
    QString m_localModel;
    int m_aiMaxTokens = 1024;
    int m_aiMode = 0;
    bool m_lowRamMode = false;
};
