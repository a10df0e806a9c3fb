#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// A throw-away sync server for tests, the benchmark and qly-sync-testserver.
// It keeps the sync server contract (accounts, sessions, devices, the change
// feed and sealed blobs) in memory, speaks HTTP/1.1 on 127.0.0.1 from a thread
// of its own, and has knobs for every failure a client must survive.
//
// A feed request past the head (or after resetOnNextFeed) is answered with
// "reset": true and the first page from the beginning.
//
// Every public function may be called from any thread.
class TestSyncServer : public QObject
{
    Q_OBJECT
public:
    using HeaderList = QList<QPair<QByteArray, QByteArray>>;

    static constexpr qint64 DefaultMaxBlobBytes = 103809024 + 64 * 1024;
    static constexpr qint64 DefaultQuotaBytes = qint64(1) << 30;
    static constexpr int DefaultPageSize = 500;
    static constexpr int DefaultLoginFailuresPerMinute = 10;

    struct Options {
        quint16 port = 0;       // 0: a free port
        QString prefix;         // put before "/api/v1/", e.g. "/sync"; no trailing slash
        qint64 quotaBytes = DefaultQuotaBytes;
        int pageSize = DefaultPageSize;
        qint64 maxBlobBytes = DefaultMaxBlobBytes;
    };

    // One request as the server saw it. Bodies over 1 MiB are cut there.
    struct LoggedRequest {
        int index = 0;          // 1-based, in order of arrival
        QByteArray method;
        QString path;           // after the prefix, with the query
        QString account;        // the e-mail of the session or the request; empty when none
        HeaderList headers;     // as sent, names as spelled by the client
        QByteArray body;
        qint64 bodySize = 0;
        int status = 0;         // what was answered; 0 while held or when dropped
        QByteArray header(const QByteArray& name) const;
    };

    enum class FaultKind {
        Status,          // answer `status` with `body`; the request is not carried out
        Garbage,         // answer `status` (200 unless set) with random bytes; not carried out
        Drop,            // close the connection without an answer; not carried out
        DropAfterApply,  // carry the request out, then close without an answer
        Delay,           // wait `delayMs`, then carry it out and answer
        Hold,            // keep it until releaseHeld(), then carry it out and answer
        WrongDigest,     // GET of a file: the right blob with a wrong X-Content-SHA256
        OtherNameBlob,   // GET of a file: another live file's blob of the same account
        OtherAccountBlob // GET of a file: a live blob of another account
    };

    // Applies to the nth, (nth+1)th, ... request whose method and path match,
    // `times` of them (-1: every one from the nth on). A dropped request is
    // dropped again when the HTTP client resends it at once, so the client
    // sees a failed request and not a lucky second try.
    struct Fault {
        FaultKind kind = FaultKind::Status;
        QByteArray method;      // empty: any method
        QString pathPattern;    // regular expression searched in the path with its query; empty: any
        int nth = 1;
        int times = 1;
        int status = 0;         // 0: 500 for Status, 200 for Garbage
        QByteArray body;
        HeaderList headers;     // extra answer headers for Status and Garbage
        int delayMs = 0;

        // A fault of `kind` on the requests with that method whose path matches.
        static Fault on(FaultKind kind, const QByteArray& method, const QString& pathPattern,
                        int status = 0, const QByteArray& body = {}, int times = 1)
        {
            Fault fault;
            fault.kind = kind;
            fault.method = method;
            fault.pathPattern = pathPattern;
            fault.status = status;
            fault.body = body;
            fault.times = times;
            return fault;
        }
    };

    enum class BundleTrick { None, Foreign, Garbled };

    struct NewAccount {
        QString email;
        QByteArray authKey;     // 32 bytes; random when empty
        QByteArray salt;        // 16 bytes; random when empty
        int t = 3;
        int m = 65536;
        QByteArray keyBundle;   // 151 bytes; random when empty
        QString deviceName = QStringLiteral("test device");
    };

    // Runs on the server thread; must not block for long.
    using Hook = std::function<void(const LoggedRequest&)>;

    explicit TestSyncServer(QObject* parent = nullptr);
    explicit TestSyncServer(const Options& options, QObject* parent = nullptr);
    ~TestSyncServer() override;

    bool start(QString* error = nullptr);
    void stop();
    bool isRunning() const;
    quint16 port() const;
    // "http://127.0.0.1:PORT" followed by the prefix.
    QString baseUrl() const;

    // Knobs.
    void setPageSize(int size);
    void setQuota(qint64 bytes);
    void setMaxBlobSize(qint64 bytes);
    void setSignupEnabled(bool enabled);
    void setAccountDisabled(const QString& email, bool disabled);
    void setLoginRateLimit(int failuresPerMinute);  // 0: no limit
    void revokeDevice(int deviceId);
    void resetOnNextFeed();
    void setNextLoginBundle(BundleTrick trick);
    int addFault(const Fault& fault);
    void clearFaults();
    void releaseHeld();
    // Requests waiting on a Hold or a Delay fault.
    int heldCount() const;
    void setPreReplyHook(Hook hook);
    // Called on the server thread after each answer (or drop).
    void setRequestObserver(Hook observer);

    QList<LoggedRequest> requestLog() const;
    int requestCount() const;
    void clearRequestLog();

    // Accounts made directly; each returns a new session token (and device id).
    QString createAccount(const NewAccount& details, int* deviceId = nullptr);
    QString createAccount(const QString& email, int* deviceId = nullptr);
    QString addSession(const QString& email, const QString& deviceName = QStringLiteral("test device"),
                       int* deviceId = nullptr);

    // Inspection and direct changes of an account's files.
    QStringList liveNames(const QString& email) const;
    QByteArray blob(const QString& email, const QString& name) const;
    qint64 fileVersion(const QString& email, const QString& name) const;  // -1 when unknown
    bool isTombstone(const QString& email, const QString& name) const;
    qint64 head(const QString& email) const;
    qint64 usedBytes(const QString& email) const;
    // Stores a blob as a new version without any check.
    qint64 putBlob(const QString& email, const QString& name, const QByteArray& blob);
    // The account's files and feed as they are now, kept under the returned
    // id (0 when there is no such account); restoring sets them back to it,
    // head included, as a server restored from a backup would be.
    int takeSnapshot(const QString& email);
    bool restoreSnapshot(const QString& email, int id);

    struct Shared;
    class Core;

private:
    std::unique_ptr<Shared> m_shared;
    class Thread;
    Thread* m_thread = nullptr;
    Core* m_core = nullptr;
    quint16 m_port = 0;
    QString m_prefix;
};
