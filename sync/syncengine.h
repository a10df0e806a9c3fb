#pragma once

#include "core/recordmerge.h"
#include "core/wholefile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <utility>

class QJsonValue;
class QNetworkAccessManager;

// A copy a sync run kept so that nothing was lost: its path relative to the
// data root, and the message that names it.
struct SyncKeptCopy {
    QString path;
    QString message;
};

// Everything one sync run needs. Built by the sync manager and passed by value.
struct SyncJob {
    QString server;       // validated base URL, no trailing slash
    QString token;        // the account's session token
    QByteArray dataKey;   // 32 bytes; the engine wipes its copy when the run ends
    QString root;         // absolute data root, "/" separators, no trailing slash
    QString statePath;    // this account's state file on this computer
    QString deviceLabel;  // host name, or "this computer"; names conflict copies
    // The first run after a sign-in: the kept state is used only when it was
    // made with this key and this folder, and then the whole feed is merged
    // again.
    bool afterSignIn = false;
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
        qint64 gen = 0;     // uploads behind this version; 0 when unknown
    };

    // The result of one request; status 0 when no complete HTTP reply arrived.
    struct Reply {
        int status = 0;
        QByteArray body;
        QByteArray contentSha256;
        bool tooLarge = false; // the body passed its budget and was not read
        bool tooSlow = false;  // too little moved for too long: ended by the request deadline
    };

    using HeaderList = QList<QPair<QByteArray, QByteArray>>;
    using Clock = std::function<QDateTime()>;

    static constexpr int MaxRounds = 3;
    static constexpr qint64 MaxFileBytes = 103809024;  // 99 MiB, uploaded; one byte more is not
    // What a reply may hold before it is aborted: a payload header, a sealed
    // blob (length, header, the largest file and the sealing overhead) and
    // one page of the change feed.
    static constexpr qint64 MaxPayloadHeaderBytes = 65536;
    static constexpr qint64 MaxBlobBytes = MaxFileBytes + 4 + MaxPayloadHeaderBytes + 40;
    static constexpr qint64 MaxFeedPageBytes = 8 * 1024 * 1024;
    // Feed pages one run reads. The cursor is saved after each page, so a
    // longer feed goes on from there at the next run.
    static constexpr int MaxFeedPagesPerRun = 500;
    // The marker file in the data root that ties it to the state.
    static constexpr const char* RootMarkerName = ".qly-sync-root";
    // The payload path of the file that tells other computers the server
    // was restored from a backup. It is hidden and excluded: never walked,
    // written to a folder or given an entry.
    static constexpr const char* RestoreMarkerPath = ".qly-restore";
    // Files the program writes at start-up when they are missing: their
    // presence says nothing about the folder, and a namesake from the
    // server simply replaces them (the old bytes are kept in the cache).
    static constexpr const char* FilesMadeAtStartup[] = {"Settings/settings.ini"};
    // Where a run keeps the bytes its downloads replace, one folder per run,
    // and the marker that tells the folders sync made from older ones.
    static constexpr const char* ReplacedCopiesFolder = "Cache/replaced-by-sync";
    static constexpr const char* ReplacedCopiesMarker = ".replaced-copies";
    static constexpr int ReplacedCopiesKeepDays = 30;
    // What the marked folders of replaced copies may hold in all; past it
    // the oldest copies go first.
    static constexpr qint64 ReplacedCopiesMaxBytes = qint64(512) * 1024 * 1024;
    // Tombs kept at most (names deleted with no entry here).
    static constexpr int MaxTombs = 10000;
    // A state file larger than this is never read.
    static constexpr qint64 MaxStateBytes = qint64(64) * 1024 * 1024;
    // The least time between two resets the server may ask for.
    static constexpr qint64 ResetGapMs = qint64(24) * 60 * 60 * 1000;
    // The largest file a pull downloads again only to learn whether the
    // server still holds it.
    static constexpr qint64 MaxCheckedFileBytes = qint64(1024) * 1024;
    // Names that may wait at once for a download the server can't serve;
    // past them such a reply ends the run.
    static constexpr int MaxServerWaits = 1000;
    // Run messages one run writes to the log; the rest are counted.
    static constexpr int MaxLoggedRunMessages = 100;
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

    // Everything the state file holds.
    struct StoredState {
        qint64 cursor = 0;
        QMap<QString, Entry> files;
        QString rootId;                      // empty in an older state
        QMap<QString, qint64> retry;         // server name -> version waiting to be written
        QSet<QString> retryDeletions;        // names in retry whose waiting change is a deletion
        QMap<QString, QString> retryTooLong; // server name -> path too long for this computer
        QMap<QString, qint64> tombs;         // server name -> last gen before its deletion
        QMap<QString, qint64> olderKept;     // server name -> highest gen kept as an older copy
        QMap<QString, QString> removed;      // server name -> sha256Hex of the text removed here
        QString removedLast;                 // the name last written to `removed`; empty none
        qint64 resetAt = 0;                  // ms since the epoch of the last reset taken; 0 none
        qint64 genFloor = 0;                 // the highest gen any tomb here has held
        QString keyId;                       // which key made the state; empty in an older state
        QString restoreId;                   // the restore marker this computer holds; empty none
        qint64 announceRestore = -1;         // the marker's base to announce a restore on; -1 none
        bool fromStart = false;              // a read of the feed from its start is under way
    };

    // The state file's content: compact JSON {"cursor": n, "files": {name: entry}},
    // and with the full form also "rootId" (when known), "retry" {name: version}
    // (a deletion's version negative), "retryTooLong" {name: path}, "tombs"
    // {name: gen}, "olderKept" {name: gen} and "removed" {name: hash}, each
    // only when not empty, and "removedLast",
    // "resetAt", "genFloor", "keyId", "restoreId", "announceRestore" and
    // "fromStart" when set.
    static QByteArray stateJson(qint64 cursor, const QMap<QString, Entry>& files);
    static QByteArray stateJson(qint64 cursor, const QMap<QString, Entry>& files,
                                const QString& rootId, const QMap<QString, qint64>& retry);
    static QByteArray stateJson(const StoredState& state);
    // The state file read back; what sync could never have written (a
    // foreign name, a path leading out of the data root) is dropped, and
    // anything unreadable reads as empty.
    static StoredState parseState(const QByteArray& json);

    // Test seams: the local time used for conflict names and moved-aside
    // folders, the time a request may go without any data moving (which
    // also sets its whole-request deadline), and the feed pages a run reads.
    void setClock(Clock clock);
    void setTransferTimeout(int ms);
    void setFeedPageBudget(int pages);
    // The largest state file a run reads, and what the replaced copies may
    // hold in all.
    void setStateBudget(qint64 bytes);
    void setReplacedCopiesBudget(qint64 bytes);
    // How many names may wait for a download the server can't serve.
    void setServerWaitBudget(int names);
    // Called with the relative path right before sync checks that a local
    // file is still as it read it, so a test can save over it at that moment.
    using LocalCheckHook = std::function<void(const QString& relativePath)>;
    void setBeforeLocalCheck(LocalCheckHook hook);
    // The local steps of a record store merged in sync, in their order.
    enum class MergeStep { Copy, Replaced, Merged, Base };
    // Called right after each step of such a merge took place, so a test
    // can stop the run there.
    using MergeStepHook = std::function<void(const QString& relativePath, MergeStep step)>;
    void setAfterMergeStep(MergeStepHook hook);

    // Where the state at `statePath` keeps the last text both computers
    // agreed on of each record store: "sync-state-<id>.bases" beside it.
    static QString basesFolder(const QString& statePath);
    // Removes such a folder without following a link: a link standing there
    // goes, never what it names.
    static bool removeBasesFolder(const QString& folder);

signals:
    void progress(const QString& message);
    void finished(bool ok, const QString& error, const QStringList& changedPaths,
                  bool unauthorized, bool offline);
    // A run with SyncJob::afterSignIn saved the state: the runs after it
    // read the state as usual. Comes before finished().
    void afterSignInSaved();

private:
    // Server.
    // A reply body past `budget` bytes (declared or received) aborts the
    // request; the reply then has tooLarge set and status 0.
    Reply call(const QByteArray& method, const QString& path, qint64 budget,
               const QByteArray& body = {}, const HeaderList& headers = {});
    bool failRequest(const Reply& reply, const QString& what, QString* error);
    bool malformedFeed(QString* error);

    // The run.
    bool pull(QString* error);
    // A file the server can't serve (a 404 too) waits on the retry list.
    bool applyRemote(const QString& name, qint64 version, QString* error);
    // A remote deletion. A file that can't be moved aside stays, and the
    // deletion waits on the retry list.
    void applyDeletion(const QString& name, qint64 version);
    // The changes that could not be written here, tried again after the feed.
    bool retryDeferred(const QMap<QString, qint64>& waiting, QString* error);
    bool push(bool* again, QString* error);
    // The deletions a read from the feed's start found undone (a restored
    // server lists the very text removed here): sent before the uploads.
    // *sent gets every name a DELETE went out for.
    bool deleteAgain(QSet<QString>* sent, bool* again, QString* error);
    // One DELETE based on the entry's version; the entry is dropped when the
    // server took it (200 or 404), kept on a refusal (409). *dropped tells
    // which.
    bool sendDeletion(const QString& name, bool* dropped, bool* again, QString* error);
    // Before anything is applied, uploaded or deleted: the data root is the
    // one the state was made with (or now becomes it).
    bool checkRoot(QString* error);
    // A server file that can't be used: counted per reason, and logged once
    // per reason when the run ends (logSkippedCounts).
    void skipUnreadable(const char* why);
    void logSkippedCounts();
    // A message for the run's error, kept once however often it comes: a
    // file not synced, or a copy the run kept so that nothing was lost
    // (`copy` its path).
    void addRunMessage(const QString& message);
    void addCopyKept(const QString& copy, const QString& message);
    // Every run message once, in full, up to MaxLoggedRunMessages.
    void logRunMessages();
    // A download this computer won't take (doesn't open, unsafe, foreign,
    // over budget): the cursor moves on, an existing entry takes the version
    // so that the next local edit is uploaded over it, and the run says so.
    bool refuseDownload(const QString& name, qint64 version, const char* why);
    // A change that could not be written here: reported, and put on the retry
    // list while the cursor moves on. Returns true, the run goes on. A
    // deletion waits as one: it is made again, never asked of the server.
    bool deferChange(const QString& name, qint64 version, const QString& message,
                     bool deletion = false);
    // The same for a failed write of the change's own path, reported with its
    // reason (`fallback` when none can be told). A name too long for this
    // computer also waits for its path to fit, without being downloaded again.
    bool deferWrite(const QString& name, qint64 version, const QString& failedPath,
                    const QString& fallback);
    // A download the server could not serve (downloadReplyWaits): the name
    // waits on the retry list and is named, the run goes on; past the bound
    // the reply ends the run.
    bool waitForServer(const QString& name, qint64 version, const Reply& reply, QString* error);
    // The message for a local write of `path` that failed: the reason when
    // it can be told (a symbolic link on its way or on the way to its
    // replaced copy is named), else `fallback`.
    QString saveFailedText(const QString& relativePath, const QString& fallback) const;
    // The same for a file that could not be moved to the sync trash.
    QString trashFailedText(const QString& relativePath, const QString& fallback) const;
    // The first component of the path, from the data root down, that is a
    // symbolic link (relative to the root), or an empty string.
    QString firstLinkOn(const QString& relativePath) const;
    // A component of the path that does not exist yet is longer than the
    // file system of its deepest existing folder takes.
    bool nameTooLongHere(const QString& relativePath) const;
    // Drops an entry whose file was deleted, keeping a tomb (the largest of
    // the tomb, its generation and `version`) so that a new file under that
    // name goes on from it, and beside the tomb the hash of the text removed.
    void dropDeletedEntry(const QString& name, qint64 version);
    // Drops an entry that was not deleted (its file waits for the server's
    // version): no tomb.
    void forgetEntry(const QString& name);
    // A local file about to be replaced by a download: its bytes are kept in
    // this run's folder under ReplacedCopiesFolder, announced once per run.
    bool keepReplacedCopy(const QString& relativePath, const QByteArray& bytes);
    // Folders of earlier runs, marked by this program and older than
    // ReplacedCopiesKeepDays, are removed.
    void removeOldReplacedCopies();
    // Then, oldest run folder first, copies until the marked folders hold at
    // most the budget; the newest copy of each path and copies of the files
    // made at start-up stay.
    void trimReplacedCopies();
    // A reset of the feed: where it was is forgotten, what this computer
    // holds is not; every entry waits to be confirmed by the re-read.
    void forgetFeedPosition();
    // What tells this computer that the server forgot: the feed said so, a
    // restore marker it does not hold was listed, an upload based on a
    // version the server should hold was refused and the feed does not
    // list that file, or what the server holds now is older than what this
    // computer synced last (forgottenAfterFeed and the listing of a known
    // file below its entry's version).
    enum class ResetCause { Server, Marker, Refused, Forgotten };
    // Every reset goes through here: false, and nothing changes, when one
    // was taken less than a day ago. A reset of any cause but a marker makes
    // this computer announce it with a new marker.
    bool takeReset(ResetCause cause, const QString& markerId = QString());
    // After the feed's last page of a read that did not begin at cursor 0,
    // in a pull that took no reset: *forgotten is set when the server lost
    // work this computer synced. An entry above the cursor; or, when the
    // pull listed a change, the newest entry the pull left as it was
    // (`changed` holds the names listed at another version) served older
    // or not at all, or the name removed last (not listed, its record
    // kept) served again with a gen not above its tomb; each of the last
    // two only when one more read of the feed does not list the name. A
    // server that keeps its numbering never meets these. False, with the
    // error, when a request failed as any request of the run ends it.
    bool forgottenAfterFeed(const QSet<QString>& listed, const QSet<QString>& changed,
                            bool listedChange, bool* forgotten, QString* error);
    // One GET of a name only to learn what the server holds there: nothing
    // (404), a text that opens for that name (its gen and hash), anything
    // else, which proves nothing, or a failed request (the run ends with
    // *error, as at any request).
    enum class Served { Gone, Text, Unknown, Failed };
    Served fetchServed(const QString& name, qint64* gen, QString* hash, QString* error);
    // One more read of the feed from the cursor, applying nothing:
    // *forgotten is set only when it was read to its end and does not list
    // `name`.
    bool feedListsOrFails(const QString& name, bool* forgotten, QString* error);
    // A listed restore marker: read, and either only held or taken as a
    // reset (*restart is then set: the feed is read again from its start).
    bool readRestoreMarker(qint64 version, bool* restart, QString* error);
    // After the last round: a new marker goes up on the base kept for it.
    bool announceRestore(QString* error);
    // False when a reset came less than a day after the last one taken.
    bool resetAllowed() const;
    // The first run after a sign-in with every known file kept, or most of
    // them gone from the folder (emptied while signed out): then they wait
    // for the server's text rather than being deleted everywhere.
    bool takeMissingAfterSignIn(QString* error);
    // Every change of the tombs goes through here, which keeps them bounded
    // and the floor of new generations above every one.
    void setTomb(const QString& name, qint64 gen);
    void removeTomb(const QString& name);
    // Local files dated before the text they last synced: older copies put
    // back, not edits. Their entries (and those of every known file missing
    // from the folder) are dropped and their names wait for the server's
    // version, on disk, before each file is renamed to a conflict copy and
    // uploaded. False only when the run must end.
    bool putBack(const QList<QPair<QString, QString>>& files, QSet<QString>* seen, int* uploads,
                 QStringList* tooLarge, bool* again, QString* error);
    // One PUT; the content is released once sealed. False only when the run
    // must end.
    bool upload(const QString& name, const QString& path, QByteArray content, const QString& hash,
                qint64 mtime, qint64 size, int* uploads, QStringList* tooLarge, bool* again,
                QString* error);
    static bool isMadeAtStartup(const QString& relativePath);

    // State and local files.
    void loadState();
    // The state file, when it is a regular file within the budget; else it
    // is set aside and *unusable is set.
    QByteArray readStateFile(bool* unusable);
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
    // What sync read of a local file: it must still be so right before sync
    // replaces or moves it.
    struct LocalRead {
        bool exists = false;
        qint64 mtime = 0;
        qint64 size = -1;
        QString hash;
    };
    // The file is still as read: absent, or its hash, then its time and size
    // (last, so a save during the hashing shows) are those read.
    bool stillAsRead(const QString& relativePath, const LocalRead& read) const;
    // All or nothing through WholeFile::write, creating the folders; a
    // symbolic link on the way refuses it. `options` carries the check run
    // right before the new file takes the old one's place.
    bool writeLocal(const QString& relativePath, const QByteArray& bytes,
                    const WholeFile::Options& options = {});
    // The same, written only when the file is still as read right before it
    // is replaced; *changed is set when that is why nothing was written.
    bool writeLocal(const QString& relativePath, const QByteArray& bytes, const LocalRead& read,
                    bool* changed);
    bool moveAside(const QString& relativePath, const QString& folder,
                   const LocalRead* read = nullptr, bool* changed = nullptr);
    QString conflictCopyPath(const QString& relativePath) const;
    // A conflict copy of the file holding `bytes`: one already beside it
    // (left by a run that ended before its state was saved) counts as
    // written; otherwise a new one is written. *copy is its path; *changed
    // is set when the new copy's name was taken while it was written.
    bool keepCopy(const QString& relativePath, const QByteArray& bytes, QString* copy,
                  bool* changed);
    void recordEntry(const QString& name, const QString& relativePath, qint64 version,
                     const QString& hash, qint64 gen);
    void recordEntry(const QString& name, const QString& relativePath, qint64 version,
                     const QString& hash, qint64 gen, qint64 mtime, qint64 size);
    bool readRootMarker(QString* id) const;
    bool writeRootMarker(const QString& id);
    QDateTime now() const;
    // A JSON number as a whole number; `fallback` for anything else.
    static qint64 integerOr(const QJsonValue& value, qint64 fallback);
    // The whole file, or false when it could not be read to its end.
    static bool readWhole(const QString& absolutePath, QByteArray& out);

    // Record stores changed on both sides (or made on both with no entry):
    // merged record by record, the server's text kept in place. Nothing
    // when the merge is refused (the caller then keeps both files whole);
    // else applyRemote's result. Each local step is taken only when the one
    // before worked: the copy of this computer's losing records, its bytes
    // to the replaced copies, the merge at the path. The entry takes the
    // server's version, hash and generation with no time or size, so the
    // upload pass sends the merge above both.
    std::optional<bool> mergeRecordStore(const QString& name, qint64 version, const QString& path,
                                         RecordMerge::Store store, const QByteArray& remote,
                                         const QString& remoteHash, qint64 gen,
                                         const QByteArray& local, const LocalRead& read);
    void afterMergeStep(const QString& relativePath, MergeStep step);
    // The bases: the entry's text of a record store, kept before the state
    // that records its hash is saved, as "<server name>.<hash>".
    QString basesFolder() const;
    void keepBase(const QString& name, const QString& relativePath, const QString& hash,
                  const QByteArray& bytes);
    // The base of an entry: a regular file (no link) within the store's
    // budget whose name and content match the entry's hash; else nothing.
    std::optional<QByteArray> readBase(const QString& name, const QString& hash,
                                       RecordMerge::Store store) const;
    // After each state save: the bases no entry names go.
    void removeUnnamedBases();

    SyncJob m_job;
    QByteArray m_nameKey;
    QByteArray m_contentKey;
    QNetworkAccessManager* m_networkManager = nullptr;
    qint64 m_cursor = 0;
    QMap<QString, Entry> m_files;
    QStringList m_changedPaths;
    QStringList m_skippedMessages;
    QList<SyncKeptCopy> m_copiesKept;
    QSet<QString> m_skippedSet;
    // Both kinds of run message in the order they came, for the log.
    QStringList m_runMessages;
    // Server files this run could not use, per reason.
    QMap<QString, qint64> m_unreadableCounts;
    bool m_unreadableAnnounced = false;
    bool m_missingTakenAnnounced = false;
    // A file put back from a copy was found in this run: nothing is taken
    // for deleted.
    bool m_putBackRun = false;
    LocalCheckHook m_beforeLocalCheck;
    MergeStepHook m_afterMergeStep;
    bool m_unauthorized = false;
    bool m_offline = false;
    std::atomic_bool m_cancelRequested{false};

    // The id of the data root the state belongs to; empty in an older state.
    QString m_rootId;
    // Server name -> version of the changes that could not be written here.
    QMap<QString, qint64> m_retry;
    // The names there whose change is a deletion.
    QSet<QString> m_retryDeletions;
    // Server name -> path of the waiting changes whose name is too long here.
    QMap<QString, QString> m_retryTooLong;
    // Server name -> the last generation of a file deleted since.
    QMap<QString, qint64> m_tombs;
    // Server name -> the highest generation kept here as an older copy.
    QMap<QString, qint64> m_olderKept;
    // Server name -> hash of the text this computer removed there; only
    // beside a tomb, and gone with it.
    QMap<QString, QString> m_removed;
    QString m_removedLast;
    // Names that took an entry again because the server lists the very
    // text removed here: their deletion goes up before this run's uploads.
    QSet<QString> m_deleteAgain;
    // This run's folder for replaced files, relative to the root; empty
    // until the run first needs it.
    QString m_replacedFolder;
    bool m_replacedAnnounced = false;
    // The last path whose replaced copy a symbolic link stopped, and that
    // link: its failed write names the link.
    QPair<QString, QString> m_copyStoppedByLink;
    // The root check of this run has been passed.
    bool m_rootChecked = false;
    // The root check refused: the state on disk stays exactly as it was.
    bool m_rootRefused = false;
    // Paths the last upload pass saw refused with 409.
    QStringList m_conflictedPaths;
    // The server name of the restore marker.
    QString m_markerName;
    QString m_restoreId;
    qint64 m_announceRestore = -1;
    bool m_fromStart = false;
    // Known names whose upload or deletion, based on a version above 0,
    // the last upload pass saw refused.
    QSet<QString> m_refusedNames;
    // The run's rounds ended only because files were too large.
    bool m_endedTooLarge = false;
    // Names this run put on the retry list because the server could not
    // serve them.
    QSet<QString> m_serverWaits;
    int m_serverWaitBudget = MaxServerWaits;
    Clock m_clock;
    int m_transferTimeoutMs = TransferTimeoutMs;
    int m_feedPageBudget = MaxFeedPagesPerRun;
    // Feed pages read in this run, over all its rounds.
    int m_feedPagesRead = 0;
    qint64 m_stateBudget = MaxStateBytes;
    qint64 m_replacedBudget = ReplacedCopiesMaxBytes;
    // The run's start by the engine's clock, ms since the epoch.
    qint64 m_runStartMs = 0;
    qint64 m_resetAt = 0;
    qint64 m_genFloor = 0;
    // Tombs by generation, lowest first: the ones to drop past MaxTombs.
    std::set<std::pair<qint64, QString>> m_tombOrder;
    QString m_keyId;
    // The state must be left as it is on disk (a reset refused).
    bool m_keepStateAsIs = false;
    // The kept state of a sign-in is taken: known files missing from the
    // folder are checked before the first request.
    bool m_signInStateKept = false;
};

// Whether the reply to a file's download leaves the name waiting on the
// retry list while the run goes on: a status the server gives for that file
// alone (not 200, not a network failure, 401, 429 or 502-504; a 404 for a
// file the feed lists included: only a listed deletion deletes), or a 200
// whose body does not match its digest. A body over its budget, a reply too
// slow or a stopped request is not such a reply.
bool downloadReplyWaits(const SyncEngine::Reply& reply);

// The error of a run that kept copies or left files not synced; empty when
// there are neither. Files not synced: the one message, or their number and
// the first. Copies: the one message, or their number and up to ten paths.
// Both: the files first.
QString runErrorText(const QStringList& notSynced, const QList<SyncKeptCopy>& copiesKept);
