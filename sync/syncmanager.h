#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QNetworkAccessManager;
class QThread;
class QTimer;
class SyncEngine;
class SyncWorkerThread;

// One computer signed in to the account, as the server lists it.
struct SyncDevice {
    int id = 0;
    QString name;
    qint64 lastSeen = 0;  // seconds since the epoch
    bool current = false; // the computer that asked
};
Q_DECLARE_METATYPE(SyncDevice)

// What status() returns.
struct SyncStatus {
    enum Value {
        Off = 0,          // not signed in
        Paused = 1,       // signed in, automatic sync off
        NotSyncedYet = 2, // signed in, never synced successfully
        Syncing = 3,      // a run is under way
        Synced = 4,       // the last run succeeded
        Offline = 5,      // the last run could not reach the server
        Problem = 6       // the last run failed for another reason
    };
};

// The process-wide sync service, on the GUI thread. It holds this computer's
// sync account (server, e-mail, token, device id, data key) in
// "sync-account.ini", creates accounts and signs in and out against the
// server, lists and removes signed-in computers, decides when the sync engine
// runs on its worker thread, and publishes all of it through signals.
//
// Every failure of an account flow is reported once through failed() as a
// finished sentence. Secrets (password, keys, token) never reach the log, a
// signal or an error text.
class SyncManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int AutoSyncIntervalMs = 300000;
    static constexpr int FirstSyncDelayMs = 15000;
    static constexpr int AfterSaveDelayMs = 5000;
    static constexpr int ActivationGapSecs = 30;
    static constexpr int ExitFlushTimeoutMs = 15000;
    static constexpr int AccountRequestTimeoutMs = 30000;
    static constexpr int LogoutTimeoutMs = 10000;
    // An account reply larger than this is cut off while it arrives.
    static constexpr qint64 MaxAccountReplyBytes = 1024 * 1024;
    static constexpr int WorkerStopTimeoutMs = 10000;

    using Clock = std::function<QDateTime()>;

    // The waits of scheduling and of the account requests. The program uses
    // the defaults; tests shorten them.
    struct Intervals {
        int firstSyncDelayMs = FirstSyncDelayMs;
        int afterSaveDelayMs = AfterSaveDelayMs;
        int activationGapSecs = ActivationGapSecs;
        int exitFlushTimeoutMs = ExitFlushTimeoutMs;
        int periodicIntervalMs = AutoSyncIntervalMs;
        int accountRequestTimeoutMs = AccountRequestTimeoutMs;
        // The sync run's time-out without data moving; 0 keeps the engine's own.
        int syncTransferTimeoutMs = 0;
    };

    // The program's one manager, built on first use.
    static SyncManager* instance();
    // Test seam: the intervals instance() will be built with. Only has an
    // effect before the first call of instance().
    static void setInstanceIntervals(const Intervals& intervals);

    // A manager of its own: the account file and state files live in
    // `accountDir`, the synced files in `dataRoot`. Tests use it to hold two
    // computers in one process. An empty clock is the system time; a given one
    // is also read by the engine on the worker thread (conflict names), so it
    // must be safe to call from there.
    SyncManager(const QString& accountDir, const QString& dataRoot, Clock clock,
                const Intervals& intervals, QObject* parent = nullptr);
    ~SyncManager() override;

    // --- server conventions
    static QString defaultServer();
    // "host (operating system)", or the operating system alone without a host name.
    static QString deviceName();
    static QString deviceName(const QString& hostName, const QString& osName);
    // The address to use (trimmed, no trailing "/"), or empty with the reason in *error.
    QString validatedServer(const QString& text, QString* error = nullptr) const;

    // --- account
    bool isSignedIn() const { return !m_token.isEmpty(); }
    QString email() const { return m_email; }
    QString server() const { return m_server; }
    bool isBusy() const { return m_busy; }
    bool autoSync() const { return m_autoSync; }
    bool isSyncing() const { return m_syncing; }
    QDateTime lastSyncTime() const { return m_lastSync; }
    QString lastSyncError() const { return m_lastError; }
    // sync-account.ini
    QString storagePath() const;
    // This account's state file on this computer (empty name parts when signed out).
    QString syncStatePath() const;

    // The account flows; results come as signals. `email` comes trimmed,
    // `server` as typed.
    void createAccount(const QString& server, const QString& email, const QString& password);
    void signIn(const QString& server, const QString& email, const QString& password);
    void signOut();
    // How a refresh reports a server it can't reach (no answer, 502-504):
    // through failed(), or only through accountUnreachable() (a refresh the
    // user did not ask for, such as the sync page's when it opens).
    enum class Refresh { Reported, QuietWhenUnreachable };
    void refreshAccount(Refresh how = Refresh::Reported);
    // The same after a run: while the last run ended offline, a failure to
    // reach the server is not reported again (the run has said so).
    void refreshAccountAfterRun();
    void refreshDevices(Refresh how = Refresh::Reported);
    void removeDevice(int id);

    // --- scheduling
    // A synced file was written locally. Counted always; signed in with
    // automatic sync on, it (re)starts the after-save wait.
    void localChangeMade();
    // Calls of localChangeMade() in this manager's life.
    int localChangeCount() const { return m_localChanges; }
    // Starts a run now, or queues one behind the run under way.
    void syncNow();
    // The main window became active.
    void appActivated();
    void setAutoSync(bool on);
    // Called while the program closes, after all saves: syncs what waits and
    // returns when done or after the exit time-out.
    void flushBeforeExit();
    // Stops the worker and waits for key derivations. Runs on the
    // application's aboutToQuit and again from the destructor.
    void shutdown();

    // --- status
    int status() const;
    QString statusText() const;
    QString statusDetail() const;
    // "just now", "%1 min ago", "today h:mm AP" or "MMM d, h:mm AP".
    static QString agoText(const QDateTime& time, const QDateTime& now);

signals:
    // Anything status() and its texts depend on changed; also right after
    // signedIn() and signedOut().
    void syncStatusChanged();
    void syncProgress(const QString& message);
    // Absolute paths of the files a sync run wrote under the data root.
    void filesChangedBySync(const QStringList& absolutePaths);
    void busyChanged(bool busy);
    // The recovery key text, shown once; comes after signedIn().
    void accountCreated(const QString& recoveryKey);
    void signedIn();
    // Empty reason when the user signed out.
    void signedOut(const QString& reason);
    void accountInfoChanged(qint64 usedBytes, qint64 quotaBytes);
    // A refresh of the account's storage could not reach the server.
    void accountUnreachable();
    void devicesChanged(const QList<SyncDevice>& devices);
    void failed(const QString& message);

private:
    struct Result;
    struct SignInKeys;

    // One account request. Its reply is handled only while `generation` is
    // still current; a stale one just turns busy off.
    struct Request {
        QByteArray method;
        QString server;
        QString path;
        QJsonObject body;
        QString token;             // sent as the bearer token when not empty
        bool reportFailure = true; // false: failures are neither reported nor sign out
        bool quietWhenUnreachable = false; // no answer, 502-504: not reported
        std::function<void()> onUnreachable; // no answer, 502-504, reported or not
        std::function<void(const QJsonObject&)> onSuccess;
        std::function<void()> onDone; // after the reply, whatever it was (also when stale)
    };

    SyncManager(); // instance()
    void construct();

    // Account file.
    void load();
    bool save();
    void clearLocalAccount();
    void setBusy(bool on);
    void finishSignIn(const QString& server, const QString& email, const QJsonObject& reply,
                      const QByteArray& dataKey);
    void signOutAfterRejection();
    QDateTime now() const;

    // Requests (the token is the account's when `authed`).
    void request(const QByteArray& method, const QString& path, const QJsonObject& body,
                 bool authed, std::function<void(const QJsonObject&)> onSuccess);
    void send(const Request& request);
    void sendLogout(const QString& server, const QString& token);
    bool storedServerUsable();
    // The address typed for a sign-up or sign-in, or empty once failed() has
    // said why it is not usable.
    QString takeTypedServer(const QString& serverText);
    void startDerivation(std::function<void()> work, std::function<void()> done);

    // Scheduling.
    void scheduleSyncs();
    void onSyncFinished(bool ok, const QString& error, const QStringList& changedPaths,
                        bool unauthorized, bool offline);

    QNetworkAccessManager* m_network = nullptr;
    bool m_busy = false;
    QString m_server;
    QString m_email;
    QString m_token;
    int m_deviceId = 0;
    QByteArray m_dataKey;
    SyncWorkerThread* m_workerThread = nullptr;
    SyncEngine* m_engine = nullptr;
    QTimer* m_periodicTimer = nullptr;
    bool m_syncing = false;
    bool m_syncPending = false;
    int m_generation = 0;
    int m_jobGeneration = -1;
    // The next run is the first since a sign-in (see SyncJob::afterSignIn).
    bool m_afterSignIn = false;
    bool m_autoSync = true;
    QDateTime m_lastSync;
    QString m_lastError;
    bool m_offline = false;
    QDateTime m_lastSyncStart;
    QTimer* m_afterSaveTimer = nullptr;
    QString m_lastProgress;

    // Why the stored server address may not be used; empty when it may.
    QString m_serverError;
    QString m_accountDir;
    QString m_dataRoot;
    Clock m_clock;
    Intervals m_intervals;
    int m_localChanges = 0;
    bool m_shutDown = false;
    QList<QPointer<QThread>> m_derivations;
};

// Called right after a record store, the notes, the window's settings or the
// personal library have written their files.
void notifySyncLocalChange();
