#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryDir;

// The feed address built into the program (CMake's QLY_UPDATE_FEED_URL; empty
// when the build names no update host).
extern const char* const UpdateFeedUrl;
// The key of this platform's object inside each channel of the feed.
extern const char* const PlatformKey;

// Finds out whether a newer release exists and, when asked, downloads it and
// verifies it against the digest and size the feed publishes. Only a verified
// file is handed to the installer launcher. Everything runs asynchronously on
// the GUI thread.
class UpdateManager : public QObject
{
    Q_OBJECT
public:
    // The release chosen from the feed.
    struct Release {
        QString version;
        QString notes;
        QUrl url;          // the feed address resolved with the channel's "file"
        QByteArray sha256; // lower-case hexadecimal
        qint64 size = -1;  // -1: the feed gives none
        // No channel was usable, and one at least was left out for a
        // "version" that is no version.
        bool badVersion = false;
    };

    // Hands a verified download over; returns where the file now is (empty
    // when it could not be handed over).
    using Launcher = std::function<QString(const QString& verifiedFile)>;

    UpdateManager(const QString& currentVersion, QObject* parent = nullptr);
    ~UpdateManager() override;

    void setBetaChannel(bool enabled) { m_beta = enabled; }
    bool betaChannel() const { return m_beta; }
    void checkForUpdates();
    void startDownload();

    // True when version b is newer than version a.
    static bool isNewer(const QString& a, const QString& b);
    // True when the text, trimmed, looks like a version: "9.9.9", "v2.0",
    // "1.2.3-beta.1" (digits of up to nine places, up to six parts, an
    // optional short suffix after "-").
    static bool isVersion(const QString& text);

    // The feed address in use: QLY_UPDATE_FEED when set and not empty, else
    // the built-in one. Read afresh at every call; empty when neither exists.
    static QUrl feedUrl();
    // The release a feed offers on this platform: stable, then beta when
    // asked, the newer winning (stable at equal versions). A channel whose
    // version is no version is left out. Empty version when no channel is
    // usable.
    static Release chooseRelease(const QJsonObject& feed, bool beta, const QUrl& feedAddress,
                                 const QString& platformKey = QLatin1String(PlatformKey));
    // The name the download is kept under: the address's last path segment
    // when it is a plain file name, else "update" with that segment's suffix.
    static QString downloadFileName(const QUrl& url);

    // The release chosen by the last check that found an update.
    const Release& chosenRelease() const { return m_release; }
    bool isDownloading() const { return m_reply != nullptr; }

    // Seams for tests and the benchmark.
    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }
    void setStallTimeoutMs(int ms) { m_stallTimeoutMs = ms; }
    void setFeedTimeoutMs(int ms) { m_feedTimeoutMs = ms; }
    void setMaxDownloadBytes(qint64 bytes) { m_maxDownloadBytes = bytes; }

    // Longest feed accepted, and the read buffer of a download (the network
    // stops reading ahead once this much waits to be hashed and written).
    static constexpr qint64 MaxFeedBytes = 1024 * 1024;
    static constexpr qint64 DownloadBufferBytes = 1024 * 1024;
    // The largest update downloaded: a larger declared size is refused
    // before anything is written, a longer body stops the download.
    static constexpr qint64 MaxDownloadBytes = qint64(1024) * 1024 * 1024;

signals:
    void checkStarted();
    void updateAvailable(const QString& newVersion, const QString& releaseNotes);
    void noUpdateFound();
    void progressUpdated(int percentage);
    void downloadFinished(const QString& filePath);
    void errorOccurred(const QString& error);

private slots:
    void onFeedFetched();
    void onDownloadReadyRead();
    void onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void onDownloadFinished();

private:
    // Hashes and writes one piece; false (with the reason set) when the
    // download must stop.
    bool consume(const QByteArray& chunk);
    // Ends the download: removes what was written, forgets the reply.
    void discardDownload();
    // Removes the cache's other "update-*" download folders.
    void removeOlderDownloads(const QString& keptFolder);
    void failDownload(const QString& message);
    // "Download failed: the file is larger than …"
    QString tooLargeText() const;

    QNetworkAccessManager* m_network = nullptr;
    QString m_currentVersion;
    Release m_release;
    bool m_beta = false;
    // The download in progress: the release it fetches (a check that runs
    // meanwhile may choose another), its private folder, its ".part" file.
    Release m_downloading;
    QTemporaryDir* m_downloadDir = nullptr;
    QFile* m_file = nullptr;
    QNetworkReply* m_reply = nullptr;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_received = 0;
    int m_lastPercent = -1;
    QString m_abortReason; // set when the download is stopped on purpose
    Launcher m_launcher;
    int m_stallTimeoutMs = 60000;
    int m_feedTimeoutMs = 20000;
    qint64 m_maxDownloadBytes = MaxDownloadBytes;
};
