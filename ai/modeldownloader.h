#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QObject>
#include <QString>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// What a model file is known to be. A zero size or an empty digest pins
// nothing; the file is then checked only by its "GGUF" start and the length
// the server announced.
struct ModelExpectation {
    qint64 bytes = 0;
    QByteArray sha256; // hex, either case
};
Q_DECLARE_METATYPE(ModelExpectation)

// Fetches one local AI model file at a time into the models folder
// (AiFolders::current().modelsDir()), writing it to disk chunk by chunk as it
// arrives.
//
// The file is written as NAME.part and replaces NAME in one rename only when
// every byte arrived and every write succeeded, so a failed or interrupted
// download never harms a model that was already there (nor a server reading
// it). Nothing downloaded is ever run. Only a file that begins with "GGUF"
// (and matches what was pinned) replaces anything, so a sign-in page or an
// error page served as 200 is refused. Complete means a known end: the
// announced Content-Length met, or a chunked body's last chunk; a body that
// would end only with the connection's close is refused at its headers, since
// a cut could not be told from the end. Downloads ask for HTTP/1.1 (on every
// redirect too): the network layer reports an HTTP/2 stream reset with
// NO_ERROR exactly as the stream's end, so over HTTP/2 only a met length
// would tell. A transfer that brings no data for TransferTimeoutMs, or less
// than MinBytesPerWindow in any SlowWindowMs, ends with an error. NAME.part
// is opened without following a link, so a link standing there is never
// written through.
class ModelDownloader : public QObject
{
    Q_OBJECT
public:
    // A transfer that brings no byte for this long is given up.
    static constexpr int TransferTimeoutMs = 60000;
    // The first bytes of every model file.
    static constexpr char ModelMagic[] = "GGUF";
    // The lowest rate a download may run at: at least this many bytes in
    // every window of this length, so a server that trickles bytes cannot
    // hold a download (and the model's part file) for days.
    static constexpr qint64 MinBytesPerWindow = 1024 * 1024;
    static constexpr int SlowWindowMs = 120000;

    explicit ModelDownloader(QObject* parent = nullptr);
    ~ModelDownloader() override;

    // Starts a download; ignored while one runs. A name that is empty or
    // holds "/", "\\" or ".." is refused before any request.
    void downloadModel(const QString& fileName, const QString& url,
                       const ModelExpectation& expected = {});
    // Ends the running download, if any: its part file goes, the earlier
    // model stays, and downloadCancelled follows.
    void cancel();

    // Shortens the silence after which a transfer is given up (tests).
    void setTransferTimeoutMs(int ms) { m_transferTimeoutMs = ms; }
    int transferTimeoutMs() const { return m_transferTimeoutMs; }
    // Changes the lowest rate (tests).
    void setMinimumRate(qint64 bytesPerWindow, int windowMs)
    {
        m_minBytesPerWindow = bytesPerWindow;
        m_slowWindowMs = windowMs;
    }

    bool isDownloading() const { return m_reply != nullptr; }
    QString fileName() const { return m_fileName; }

    // received of total as a rounded percentage; -1 when total is unknown
    // (0 or -1).
    static int percentOf(qint64 received, qint64 total);
    static bool isAcceptableFileName(const QString& fileName);
    // Whether the end of a body can be told from a connection cut short: a
    // body of announced length ends with its last byte, a chunked HTTP/1.1
    // body with its last chunk. The end of an HTTP/2 stream tells nothing,
    // since a reset with NO_ERROR is reported the same way.
    static bool endIsKnown(bool http2, bool hasLength, bool chunked);

public slots:
    void onDownloadProgress(qint64 received, qint64 total);
    void onDownloadFinished();

signals:
    void progressUpdated(int percent);
    void downloadFinished(const QString& fileName);
    void errorOccurred(const QString& message);
    void downloadCancelled(const QString& fileName);

private:
    void onReadyRead();
    void onMetaDataChanged();
    void onRateWindowEnded();
    // Ends the transfer with this failure; finished() follows and cleans up.
    void refuse(const QString& failure);
    bool replyIsSuccess() const;
    // The reply's error text with its addresses shown without user, password
    // or query.
    QString redactedErrorText() const;
    QString failureOfFinishedReply();
    // The part file, truncated, opened for writing without following a link;
    // null when it cannot be opened, with *failure set when a link stands
    // there (left empty for any other reason).
    QFile* openPartFile(const QString& path, QString* failure);
    void discardPartFile();

    QNetworkAccessManager* m_manager = nullptr;
    QNetworkReply* m_reply = nullptr;
    QFile* m_file = nullptr; // the ".part" file while a download runs
    QString m_fileName;
    QString m_targetPath; // models folder + "/" + m_fileName
    QString m_writeError; // set when a write failed and the transfer was aborted
    QString m_refusal;    // set when the content was refused and the transfer aborted
    qint64 m_written = 0;
    QByteArray m_head; // the first bytes, up to the magic's length
    ModelExpectation m_expected;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    int m_transferTimeoutMs = TransferTimeoutMs;
    qint64 m_minBytesPerWindow = MinBytesPerWindow;
    int m_slowWindowMs = SlowWindowMs;
    QTimer* m_rateTimer = nullptr;
    qint64 m_windowStartBytes = 0; // bytes received when the current window began
    qint64 m_received = 0;         // bytes of the body received so far
};
