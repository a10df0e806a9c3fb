#pragma once

#include <QObject>
#include <QString>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

// Fetches one local AI model file at a time into the models folder
// (AiFolders::current().modelsDir()), writing it to disk chunk by chunk as it
// arrives.
//
// The file is written as NAME.part and replaces NAME in one rename only when
// every byte arrived and every write succeeded, so a failed or interrupted
// download never harms a model that was already there (nor a server reading
// it). Nothing downloaded is ever run.
class ModelDownloader : public QObject
{
    Q_OBJECT
public:
    explicit ModelDownloader(QObject* parent = nullptr);
    ~ModelDownloader() override;

    // Starts a download; ignored while one runs. A name that is empty or
    // holds "/", "\\" or ".." is refused before any request.
    void downloadModel(const QString& fileName, const QString& url);

    bool isDownloading() const { return m_reply != nullptr; }
    QString fileName() const { return m_fileName; }

    // received of total as a rounded percentage; -1 when total is unknown
    // (0 or -1).
    static int percentOf(qint64 received, qint64 total);
    static bool isAcceptableFileName(const QString& fileName);

public slots:
    void onDownloadProgress(qint64 received, qint64 total);
    void onDownloadFinished();

signals:
    void progressUpdated(int percent);
    void downloadFinished(const QString& fileName);
    void errorOccurred(const QString& message);

private:
    void onReadyRead();
    // The reply's error text with its addresses shown without user, password
    // or query.
    QString redactedErrorText() const;
    QString failureOfFinishedReply();
    void discardPartFile();

    QNetworkAccessManager* m_manager = nullptr;
    QNetworkReply* m_reply = nullptr;
    QFile* m_file = nullptr; // the ".part" file while a download runs
    QString m_fileName;
    QString m_targetPath; // models folder + "/" + m_fileName
    QString m_writeError; // set when a write failed and the transfer was aborted
    qint64 m_written = 0;
};
