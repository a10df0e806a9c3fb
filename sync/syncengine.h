#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QJsonValue;
class QNetworkAccessManager;

// Everything one sync run needs. Built by the sync manager and passed by value.
struct SyncJob {
    QString server;       // validated base URL, no trailing slash
    QString token;        // the account's session token
    QByteArray dataKey;   // 32 bytes; the engine wipes its copy when the run ends
    QString root;         // absolute data root, "/" separators, no trailing slash
    QString statePath;    // this account's state file on this computer
    QString deviceLabel;  // host name, or "this computer"; names conflict copies
};

// Moves the user's files between the data root and the sync server. Lives on
// the sync worker thread; the manager queues run() there and reads the result
// from finished(). Every request blocks that thread in a local event loop, so
// the only value other threads may touch is the cancel flag.
class SyncEngine : public QObject
{
    Q_OBJECT
public:
    // What this computer knows of one server file.
    struct Entry {
        QString path;       // relative to the data root
        qint64 version = 0; // server version the local file corresponds to
        QString hash;       // sha256Hex of the plain content as last synced
        qint64 mtime = 0;   // local modification time (ms since the epoch) when recorded
        qint64 size = -1;   // local size when recorded
    };

    // The result of one request; status 0 when no complete HTTP reply arrived.
    struct Reply {
        int status = 0;
        QByteArray body;
        QByteArray contentSha256;
    };

    using HeaderList = QList<QPair<QByteArray, QByteArray>>;
    using Clock = std::function<QDateTime()>;

    static constexpr int MaxRounds = 3;
    static constexpr qint64 MaxFileBytes = 103809024;  // 99 MiB, uploaded; one byte more is not
    static constexpr int TransferTimeoutMs = 180000;
    // How often a waiting request looks at the cancel flag.
    static constexpr int CancelCheckMs = 50;
    // The state is saved after this many uploads of one pass.
    static constexpr int UploadsPerStateSave = 20;

    explicit SyncEngine(QObject* parent = nullptr);
    ~SyncEngine() override;

    // Any thread, also between runs: the run under way stops at its next
    // check, and a request in flight is aborted within CancelCheckMs.
    void cancel();

    // The whole run; emits finished() exactly once. Runs on the thread that
    // calls it (the worker thread in the program; tests may call it directly).
    void run(const SyncJob& job);

    // The state file's content: compact JSON {"cursor": n, "files": {name: entry}}.
    static QByteArray stateJson(qint64 cursor, const QMap<QString, Entry>& files);

    // Test seams: the local time used for conflict names and moved-aside
    // folders, and the time a request may go without any data moving.
    void setClock(Clock clock);
    void setTransferTimeout(int ms);

signals:
    void progress(const QString& message);
    void finished(bool ok, const QString& error, const QStringList& changedPaths,
                  bool unauthorized, bool offline);

private:
    // Server.
    Reply call(const QByteArray& method, const QString& path, const QByteArray& body = {},
               const HeaderList& headers = {});
    bool failRequest(const Reply& reply, const QString& what, QString* error);
    bool malformedFeed(QString* error);

    // The run.
    bool pull(QString* error);
    bool applyRemote(const QString& name, qint64 version, QString* error);
    bool push(bool* again, QString* error);
    void skipUnreadable(const QString& name, const char* why);
    // A change of the feed page could not be written here: the message is
    // reported, and the page's cursor is not taken. Returns true, the run
    // goes on.
    bool holdPage(const QString& message);

    // State and local files.
    void loadState();
    // The end-of-run save, all or nothing and on disk before it returns.
    bool saveState();
    // The saves along the way (each feed page, every few uploads): all or
    // nothing, without waiting for the disk.
    bool saveProgress();
    bool writeState(bool durable);
    QString absolute(const QString& relativePath) const;
    // False, with the reason in *error, when the data root can't be listed.
    bool rootIsReadable(QString* error) const;
    bool isLinkFree(const QString& relativePath) const;
    bool isGoneLocally(const QString& relativePath) const;
    bool writeLocal(const QString& relativePath, const QByteArray& bytes);
    bool moveAside(const QString& relativePath, const QString& folder);
    QString conflictCopyPath(const QString& relativePath) const;
    void recordEntry(const QString& name, const QString& relativePath, qint64 version,
                     const QString& hash);
    void recordEntry(const QString& name, const QString& relativePath, qint64 version,
                     const QString& hash, qint64 mtime, qint64 size);
    QDateTime now() const;
    // A JSON number as a whole number; `fallback` for anything else.
    static qint64 integerOr(const QJsonValue& value, qint64 fallback);
    // The whole file, or false when it could not be read to its end.
    static bool readWhole(const QString& absolutePath, QByteArray& out);

    SyncJob m_job;
    QByteArray m_nameKey;
    QByteArray m_contentKey;
    QNetworkAccessManager* m_networkManager = nullptr;
    qint64 m_cursor = 0;
    QMap<QString, Entry> m_files;
    QStringList m_changedPaths;
    QStringList m_skippedMessages;
    bool m_unauthorized = false;
    bool m_offline = false;
    std::atomic_bool m_cancelRequested{false};

    // A local write of the current feed page failed: its cursor is not taken.
    bool m_pageWriteFailed = false;
    Clock m_clock;
    int m_transferTimeoutMs = TransferTimeoutMs;
};
