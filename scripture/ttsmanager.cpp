/*
 * Runs a speech program once per request, feeding it the text on standard input, counting progress
 * markers in its error output, then playing the WAV it wrote. speak() and playCached() each call
 * stop() first. stop() sets m_stopping, so the finished signal of a killed process only reports
 * speakingFinished. A successful run with a cache key is copied into the per-voice cache, its
 * temporary file is deleted, and the whole cache is trimmed to its byte budget, oldest
 * modification time first. m_request numbers requests and stops, so a requester's late destruction
 * notice can end only its own request.
 */
#include "ttsmanager.h"

#include "core/apppaths.h"
#include "core/wholefile.h"
#include "platform/childprocess.h"
#include "scripture/mediaaudioplayback.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

namespace {

const QByteArray kProgressMarker = QByteArrayLiteral("[piper] [debug] Synthesized ");

// Created by the first instance() call and deleted by the post routine registered there.
TtsManager* g_instance = nullptr;

// Runs as a post routine when the application object goes away; clearing the pointer lets a later
// instance() call build a fresh engine.
void destroyInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

// The key as a file name: runs of anything but letters, digits and "_"
// become one "_" (the reader's keys are already of this form).
QString safeKey(const QString& key)
{
    // The "+" merges a run into one "_": "gen 1:2" becomes "gen_1_2", and "a - b" becomes "a_b".
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_]+"));
    return QString(key).replace(unsafe, QStringLiteral("_"));
}

} // namespace

TtsManager* TtsManager::instance()
{
    if (!g_instance) {
        // Built on the first call only; every later call returns this same object until
        // destroyInstance runs.
        g_instance = new TtsManager(
            SpeechEngines::detect(SpeechEngines::defaultTtsFolders(), SpeechEngines::findEspeak()),
            new MediaAudioPlayback);
        // Gone before the application object, with the media player it holds.
        qAddPostRoutine(destroyInstance);
    }
    return g_instance;
}

TtsManager::TtsManager(const SpeechEngine& engine, AudioPlayback* player, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_process(new QProcess(this))
    , m_player(player)
{
    // As a child of this object the player is deleted with it.
    m_player->setParent(this);
    // Only the error channel is read, for progress. Standard output goes nowhere, so it cannot
    // fill an unread pipe.
    m_process->setStandardOutputFile(QProcess::nullDevice());
    connect(m_process, &QProcess::finished, this, &TtsManager::onProcessFinished);
    connect(m_process, &QProcess::readyReadStandardError, this, &TtsManager::onProcessStderr);
    connect(m_player, &AudioPlayback::started, this, &TtsManager::onPlaybackStarted);
    connect(m_player, &AudioPlayback::stopped, this, &TtsManager::onPlaybackStopped);
    // Nothing keeps speaking, and no speech program keeps running, once the
    // window has closed.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &TtsManager::stop);
}

TtsManager::~TtsManager()
{
    // Blocked first, so killing the process and stopping the player here cannot reach
    // onProcessFinished or onPlaybackStopped and emit from an object being destroyed.
    m_process->blockSignals(true);
    m_player->blockSignals(true);
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(StopTimeoutMs);
    }
    m_player->stop();
    discardOutputFile();
}

bool TtsManager::isBusy() const
{
    return m_process->state() != QProcess::NotRunning || m_player->isPlaying();
}

bool TtsManager::isSpeaking() const
{
    return m_player->isPlaying();
}

QString TtsManager::cacheDirPath() const
{
    return AppPaths::dir(QStringLiteral("Cache/tts/") + m_engine.voiceId);
}

QString TtsManager::cacheRootPath() const { return AppPaths::dir(QStringLiteral("Cache/tts")); }

// Example: key "gen 1" gives "<cacheDirPath>/gen_1.wav". Keys that differ only in unsafe
// characters share one file.
QString TtsManager::cachedFilePath(const QString& cacheKey) const
{
    return cacheDirPath() + QLatin1Char('/') + safeKey(cacheKey) + QStringLiteral(".wav");
}

bool TtsManager::hasCachedAudio(const QString& cacheKey) const
{
    // An empty key never counts as cached. Without this check, safeKey("") would still yield the
    // path ".wav".
    if (cacheKey.isEmpty())
        return false;
    return QFileInfo::exists(cachedFilePath(cacheKey));
}

int TtsManager::expectedSentences(const QString& text)
{
    // Example: "Let there be light, and there was light." holds two marks, giving 2. A text with
    // no marks counts as 1, so progressPercent never divides by zero.
    static const QRegularExpression marks(QStringLiteral("[.!?,]"));
    return qMax(1, int(text.count(marks)));
}

int TtsManager::progressPercent(int synthesized, int expected)
{
    // Example: 3 of 4 gives 75; 5 of an estimated 4 gives 125, capped to 99. Completion is
    // signalled by playback, not here.
    return qBound(0, synthesized * 100 / qMax(1, expected), 99);
}

QString TtsManager::newOutputFile()
{
    // One temporary folder is reused across requests and remade only when absent or invalid.
    if (!m_tempDir || !m_tempDir->isValid())
        m_tempDir = std::make_unique<QTemporaryDir>();
    if (!m_tempDir->isValid())
        return QString();
    // Each request's file is named by the current time in milliseconds. stop() has already deleted
    // the previous request's file.
    return QStringLiteral("%1/orvane_tts_%2.wav")
        .arg(m_tempDir->path(), QString::number(QDateTime::currentMSecsSinceEpoch()));
}

void TtsManager::discardOutputFile()
{
    // No-op when the current request has no temporary file, as after playCached().
    if (m_outputFile.isEmpty())
        return;
    QFile::remove(m_outputFile);
    m_outputFile.clear();
}

void TtsManager::setRequester(QObject* requester)
{
    // Even a null requester drops the old watch and bumps m_request, so stop() also voids any
    // destroyed notice still queued.
    disconnect(m_requesterGone);
    ++m_request;
    if (!requester)
        return;
    // Queued: the requester is half destroyed when it says so, and stopping
    // announces speakingFinished to it. The request number keeps a stop that
    // arrives late from ending a newer request.
    const quint64 request = m_request;
    m_requesterGone = connect(
        requester, &QObject::destroyed, this,
        [this, request] {
            if (request == m_request)
                stop();
        },
        Qt::QueuedConnection);
}

void TtsManager::speak(const QString& text, const QString& cacheKey, QObject* requester)
{
    // Checked before stop(): an unavailable engine or an empty text leaves the current request
    // running.
    if (!m_engine.isAvailable()) {
        emit speakingError(QStringLiteral("Text-to-speech voice not found. Make sure the tts/ folder"
                                          " is installed alongside the app."));
        return;
    }
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;

    stop();
    // Reset after stop(), because stop() sets it and may finish the old process synchronously;
    // this request's own finished signal must then be treated as a real end.
    m_stopping = false;
    setRequester(requester);
    m_cacheKey = cacheKey;
    m_synthesized = 0;
    m_stderrTail.clear();
    m_expectedSentences = expectedSentences(trimmed);

    m_outputFile = newOutputFile();
    if (m_outputFile.isEmpty()) {
        qWarning() << "Read-aloud: no temporary folder could be created";
        emit speakingError(QStringLiteral("Could not start the local voice engine."));
        return;
    }

    m_process->setProcessEnvironment(
        SpeechEngines::environment(m_engine, QProcessEnvironment::systemEnvironment()));
    // Runs in the engine's folder, or in the temporary folder when the engine has none.
    m_process->setWorkingDirectory(m_engine.folder.isEmpty() ? m_tempDir->path() : m_engine.folder);
    // Bound to the program: a killed Quillory must not leave the speech
    // program writing its WAV on.
    // Read-aloud runs until it is done or the user stops it.
    ChildProcess::start(*m_process, m_engine.program,
                        SpeechEngines::arguments(m_engine, m_outputFile),
                        ChildProcess::kUntilStopped, QIODevice::ReadWrite);
    if (!m_process->waitForStarted(StartTimeoutMs)) {
        qWarning() << "Read-aloud: the speech program did not start:" << m_engine.program
                   << m_process->errorString();
        if (m_process->state() != QProcess::NotRunning) {
            // Too slow to start: end it without a finished signal.
            const QSignalBlocker blocker(m_process);
            m_process->kill();
            m_process->waitForFinished(StopTimeoutMs);
        }
        discardOutputFile();
        m_cacheKey.clear();
        emit speakingError(QStringLiteral("Could not start the local voice engine."));
        return;
    }
    // Progress 0 goes out before any marker arrives, so listeners start from an empty bar.
    emit generationStarted();
    emit generationProgress(0);
    m_process->write(trimmed.toUtf8());
    // Closing the write channel ends the input, letting the program finish after the whole text.
    m_process->closeWriteChannel();
}

void TtsManager::onProcessStderr()
{
    // The saved tail is prepended, so a marker split across two reads is found once.
    const QByteArray chunk = m_stderrTail + m_process->readAllStandardError();
    int found = 0;
    qsizetype from = 0;
    qsizetype at;
    while ((at = chunk.indexOf(kProgressMarker, from)) >= 0) {
        ++found;
        from = at + kProgressMarker.size();
    }
    // Keep what could be the start of a marker cut off by this read.
    const qsizetype keep = qMin(chunk.size() - from, kProgressMarker.size() - 1);
    m_stderrTail = chunk.right(keep);
    if (found == 0)
        return;
    m_synthesized += found;
    emit generationProgress(progressPercent(m_synthesized, m_expectedSentences));
}

void TtsManager::onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // The process was killed by stop(): no error and no caching, only the end of the request.
    if (m_stopping) {
        emit speakingFinished();
        return;
    }
    const QFileInfo output(m_outputFile);
    // Treated as failure: a crash, a nonzero exit code, or a missing or empty output file.
    if (exitStatus != QProcess::NormalExit || exitCode != 0 || !output.isFile()
        || output.size() == 0) {
        qWarning() << "Read-aloud: the speech program failed:" << exitStatus << exitCode
                   << m_process->errorString();
        discardOutputFile();
        m_cacheKey.clear();
        emit speakingError(QStringLiteral("Could not generate speech audio."));
        emit speakingFinished();
        return;
    }

    if (!m_cacheKey.isEmpty()) {
        const QString cached = cachedFilePath(m_cacheKey);
        // Cleared before the copy, so a later stop() or failure cannot reuse this key.
        m_cacheKey.clear();
        if (copyIntoCache(m_outputFile, cached)) {
            // The cached copy is played and kept; the temporary one goes now.
            discardOutputFile();
            // Trimmed after the copy, so the new file counts toward the total; the keep list
            // protects it.
            trimCache(cached);
            play(cached);
            return;
        }
    }
    // Played from the temporary file when there is no key or caching failed; onPlaybackStopped
    // deletes it.
    play(m_outputFile);
}

void TtsManager::play(const QString& filePath)
{
    m_playingFile = filePath;
    m_player->play(filePath);
}

QStringList TtsManager::filesToEvict(QList<TtsCacheFile> files, qint64 budget,
                                     const QStringList& keep)
{
    // Example: budget 10, files A(4 bytes, oldest), B(5), C(6), total 15. Evicting A leaves 11,
    // still over; evicting B leaves 6, so the loop stops. If A is kept, B alone brings the total
    // to 10. A kept file can leave the total over budget.
    qint64 total = 0;
    for (const TtsCacheFile& file : files)
        total += file.size;
    // Stable, so files with equal times keep their input order. The list is taken by value, so
    // sorting leaves the caller's copy alone.
    std::stable_sort(files.begin(), files.end(), [](const TtsCacheFile& a, const TtsCacheFile& b) {
        return a.modifiedMs < b.modifiedMs;
    });
    QStringList evicted;
    for (const TtsCacheFile& file : files) {
        if (total <= budget)
            break;
        if (keep.contains(file.path))
            continue;
        evicted.append(file.path);
        total -= file.size;
    }
    return evicted;
}

void TtsManager::trimCache(const QString& justWritten)
{
    QList<TtsCacheFile> files;
    // Walks every voice's folder under the root; hidden files count and symbolic links are
    // skipped.
    QDirIterator it(cacheRootPath(), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        files.append(
            {info.absoluteFilePath(), info.size(), info.lastModified().toMSecsSinceEpoch()});
    }
    // Absolute paths, because filesToEvict compares plain strings against the absolute paths
    // collected above.
    const QStringList keep = {QFileInfo(justWritten).absoluteFilePath(),
                              QFileInfo(m_playingFile).absoluteFilePath()};
    for (const QString& path : filesToEvict(files, m_cacheBudget, keep)) {
        if (!QFile::remove(path))
            qWarning() << "Read-aloud: could not remove the cached" << path;
    }
}

bool TtsManager::copyIntoCache(const QString& source, const QString& target)
{
    // Written whole under a temporary name and then renamed, so the cache
    // never holds part of a file.
    QFile in(source);
    QString error;
    const bool copied = WholeFile::write(
        target,
        [&in](QIODevice& out, QString* why) {
            if (!in.open(QIODevice::ReadOnly)) {
                *why = in.errorString();
                return false;
            }
            QByteArray buffer;
            // Copies in 64 KiB chunks. An empty read ends the loop both at end of file and on
            // error, so the error is checked after it.
            while (!(buffer = in.read(1 << 16)).isEmpty()) {
                if (out.write(buffer) != buffer.size()) {
                    *why = out.errorString();
                    return false;
                }
            }
            if (in.error() != QFileDevice::NoError) {
                *why = in.errorString();
                return false;
            }
            return true;
        },
        &error);
    if (!copied)
        qWarning() << "Read-aloud: could not cache" << target << error;
    return copied;
}

void TtsManager::onPlaybackStarted()
{
    emit speakingStarted();
}

void TtsManager::onPlaybackStopped()
{
    // Runs on every playback end, natural or from stop(); this is where a played temporary file is
    // removed.
    m_playingFile.clear();
    emit speakingFinished();
    discardOutputFile();
}

void TtsManager::playCached(const QString& cacheKey, QObject* requester)
{
    // Checked before stop(), so a missing file leaves the current request running.
    if (!hasCachedAudio(cacheKey)) {
        emit speakingError(QStringLiteral("Cached audio not found."));
        return;
    }
    stop();
    m_stopping = false;
    setRequester(requester);
    // Nothing to delete afterwards: the cached file stays.
    m_outputFile.clear();
    const QString cached = cachedFilePath(cacheKey);
    // Playing counts as use: the cache keeps what is listened to.
    QFile file(cached);
    // Opened for append but never written, so the content stays. The new modification time makes
    // trimCache treat the file as recently used.
    if (!file.open(QIODevice::Append)
        || !file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime))
        qWarning() << "Read-aloud: could not mark the cached" << cached << "as played";
    file.close();
    play(cached);
}

void TtsManager::stop()
{
    // Set before the kill, so the finished signal it causes is read as a stop rather than a
    // failure.
    m_stopping = true;
    setRequester(nullptr);
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(StopTimeoutMs);
    }
    m_player->stop();
    discardOutputFile();
    m_cacheKey.clear();
}
