#pragma once

#include "platform/speechengine.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>

#include <memory>

class AudioPlayback;
class QTemporaryDir;

// The most the read-aloud cache ("Cache/tts", every voice) may hold; past
// it the least recently played chapters go.
constexpr qint64 kTtsCacheBudgetBytes = qint64(1024) * 1024 * 1024;

// One audio file of the read-aloud cache.
struct TtsCacheFile {
    QString path;
    qint64 size = 0;
    qint64 modifiedMs = 0; // written, or last played
};

// The process-wide read-aloud engine shared by every Bible reader. It runs the
// speech program once per request, reports progress from the program's
// diagnostic output, keeps the audio of whole chapters in a cache per voice
// under the data folder ("Cache/tts/<voice>/<key>.wav"), and plays audio.
// One request at a time; a new one stops the previous first. GUI thread only.
class TtsManager : public QObject
{
    Q_OBJECT
public:
    static TtsManager* instance();

    // An engine over this speech program and player (taking the player). The
    // process-wide one finds its program itself and plays through Qt
    // Multimedia.
    TtsManager(const SpeechEngine& engine, AudioPlayback* player, QObject* parent = nullptr);
    ~TtsManager() override;

    bool isAvailable() const { return m_engine.isAvailable(); }
    // True while the speech program runs or audio plays.
    bool isBusy() const;
    bool isSpeaking() const;
    bool hasCachedAudio(const QString& cacheKey) const;

    QString cachedFilePath(const QString& cacheKey) const;
    QString cacheDirPath() const;
    QString voiceId() const { return m_engine.voiceId; }
    SpeechEngine engine() const { return m_engine; }

    // Progress denominator of a text: its sentence and clause marks, at least 1.
    static int expectedSentences(const QString& text);
    // Progress in percent, never 100: only finished audio is complete.
    static int progressPercent(int synthesized, int expected);

    // The files to delete so that the rest fits the budget: least recently
    // used first (oldest modification time), never one of `keep`.
    static QStringList filesToEvict(QList<TtsCacheFile> files, qint64 budget,
                                    const QStringList& keep);
    QString cacheRootPath() const;
    qint64 cacheBudget() const { return m_cacheBudget; }
    void setCacheBudget(qint64 bytes) { m_cacheBudget = bytes; }

    // How long speak() waits for the program to start, and stop() for it to end.
    static constexpr int StartTimeoutMs = 5000;
    static constexpr int StopTimeoutMs = 2000;

public slots:
    // Synthesises and plays the text; with a key, the audio is kept in the
    // cache under it. When the requester (a reader) is destroyed while its
    // request is still being synthesised or played, the request stops.
    void speak(const QString& text, const QString& cacheKey = QString(),
               QObject* requester = nullptr);
    void playCached(const QString& cacheKey, QObject* requester = nullptr);
    void stop();

signals:
    void generationStarted();
    void generationProgress(int percent);
    void speakingStarted();
    void speakingFinished();
    void speakingError(const QString& message);

private slots:
    void onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onProcessStderr();
    void onPlaybackStarted();
    void onPlaybackStopped();

private:
    void setRequester(QObject* requester);
    QString newOutputFile();
    void discardOutputFile();
    bool copyIntoCache(const QString& source, const QString& target);
    // Deletes least recently played files until the cache fits its budget,
    // never the file just written nor the one playing.
    void trimCache(const QString& justWritten);
    void play(const QString& filePath);

    SpeechEngine m_engine;
    QProcess* m_process = nullptr;
    AudioPlayback* m_player = nullptr;
    // Synthesis writes here first; only audio of a successful run reaches the
    // cache.
    std::unique_ptr<QTemporaryDir> m_tempDir;
    QString m_outputFile;   // temporary WAV of the current request, deleted after use
    QString m_cacheKey;     // empty when the current audio is not to be cached
    bool m_stopping = false;
    int m_expectedSentences = 1;
    int m_synthesized = 0;
    QByteArray m_stderrTail;  // a marker split between two reads
    QMetaObject::Connection m_requesterGone;
    quint64 m_request = 0;  // counts requests and stops
    QString m_playingFile;  // the file handed to the player, until it stops
    qint64 m_cacheBudget = kTtsCacheBudgetBytes;
};
