#pragma once

#include "sermon/sermonfile.h"
#include "sermon/slidesidefile.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QLockFile;
class SermonBuilder;

// Crash recovery of unsaved sermons. While the program runs, every modified
// sermon editor is written every 20 seconds into a folder that belongs to
// this session ("Cache/Recovery/session-<time>-<pid>", held by a lock file);
// an orderly exit deletes that folder. At the next start the folders of
// sessions that died are found and offered back; what the user does not
// recover goes to "Cache/Recovery/Discarded" and is deleted after 30 days.
//
// Several copies may run at once: a copy never reads, moves or deletes a
// session folder whose lock another live copy holds. Nothing that could be
// recovered is ever deleted without the user's choice: unusable snapshot
// files and everything the user decided on go to the discarded folder, and a
// folder whose snapshots could not be moved stays for the next start.
class RecoveryManager : public QObject
{
    Q_OBJECT
public:
    using EditorList = std::function<QList<SermonBuilder*>()>;

    // One snapshot left behind by a session that did not end in order.
    struct Item {
        QString path;       // the snapshot file's absolute path
        QDateTime savedAt;  // invalid when missing or unreadable
        QJsonObject sermon; // SermonBuilder::recoverySnapshot() as it was written

        // The file the sermon was saved to, when the snapshot is older than
        // it: the file exists and was modified after "savedAt" (within the
        // same second too), or "savedAt" could not be read. Restoring such a
        // snapshot under the file's name would put older text over what the
        // user saved. `fileSaved` receives the file's modification time.
        bool isOlderThanFile(QDateTime* fileSaved = nullptr) const;
        // How the offer, its row and the restore treat the snapshot, the
        // first that matches: no file named, or the file gone: restored
        // under its path; the files it recorded ("fileStamp",
        // "slidesStamp") still hold them as a save checks them: under the
        // file's name, with the record; either file changed since: as a
        // copy beside it, `changedElsewhere` set and `fileSaved` the later
        // modification time of the two; no record and older than the file
        // (isOlderThanFile): as a copy, `fileSaved` the file's time; else
        // under the file's name, stamped as found. True for a copy.
        bool restoresAsCopy(QDateTime* fileSaved = nullptr, bool* changedElsewhere = nullptr) const;
    };

    static constexpr int kSnapshotIntervalMs = 20000;
    static constexpr int kDiscardedKeepDays = 30;
    static constexpr const char* kLockName = "session.lock";
    static constexpr const char* kSnapshotPrefix = "sermon-";
    // The own folder's name, then "-2", "-3", ... up to this many tries.
    static constexpr int kSessionNameTries = 5;
    // The largest snapshot read: a sermon's data member, its deck (a JSON
    // text escaped once more, so up to twice its size) and room for the
    // rest. A larger file, or anything but a regular file, is never opened:
    // it is set aside like an unreadable snapshot, and said so at start-up.
    static constexpr qint64 kMaxSnapshotBytes =
        SermonFile::kMaxDataMemberBytes + 2 * SlideSideFile::kMaxFileBytes + qint64(1024) * 1024;

    RecoveryManager(EditorList editors, QObject* parent = nullptr);
    // Releases every lock still held; deletes nothing, so a session that was
    // not ended is found by the next start.
    ~RecoveryManager() override;

    // Finds leftovers, prunes the discarded folder, opens this session and
    // starts the snapshot timer. Runs once.
    void start();
    // Snapshots found at start, newest first (an unknown time last).
    QList<Item> leftoverItems() const { return m_leftovers; }
    // The user decided: `recoveredPaths` are the items restored into editors
    // (empty when everything is discarded), `keptPaths` those that could not
    // be restored. The open editors are written first; then every other
    // leftover goes to the discarded folder and the old session folders are
    // removed. A kept item stays where it is, its folder unlocked, and is
    // offered again at the next start.
    void resolveLeftovers(const QStringList& recoveredPaths,
                          const QStringList& keptPaths = QStringList());
    // The user decides later: the files stay and the locks are released.
    void deferLeftovers();
    // Orderly exit: the timer stops and this session's folder is deleted.
    void endSession();
    // The timer's work: writes each modified editor whose edit revision
    // changed, deletes the files of editors saved or closed since.
    void snapshotNow();
    // The editor was saved: an unmodified editor's snapshot goes at once
    // (the tick would remove it only 20 s later, and a crash meanwhile would
    // offer the text from before the save). A modified one keeps it.
    void editorSaved(SermonBuilder* editor);

    QString recoveryRoot() const;
    QString discardedDir() const;
    // What start() set aside without reading (too large, or no regular
    // file), for the user, once: empty when nothing was or it was taken.
    QString takeStartupNotice();
    bool hasStartupNotice() const { return !m_startupNotices.isEmpty(); }
    // This session's folder; empty before start() and after endSession().
    QString sessionDir() const { return m_sessionDir; }
    // Whether this session holds the lock of its folder.
    bool isSessionLocked() const;

    // Test seams: the clock that names the session and stamps files, and
    // the snapshot interval.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void setSnapshotInterval(int ms) { m_snapshotTimer.setInterval(ms); }

private:
    QDateTime now() const;
    void findLeftovers();
    void pruneDiscarded();
    // Creates and locks the session folder, trying the next names when the
    // lock cannot be taken; false when the session goes on unlocked.
    bool openSessionFolder(int firstTry);
    // Makes sure the folder and its lock are still there before a write
    // (another program may have removed them); false when no folder can be
    // written to now.
    bool ensureSessionFolder();
    bool writeSnapshot(SermonBuilder* editor, const QString& path);
    // This session's snapshot file of an editor, and its lock file.
    QString snapshotPath(const QString& recoveryId) const;
    QString sessionLockPath() const;
    // Moves a snapshot file into the discarded folder under a free name,
    // stamped with the time of the move; false when it could not be moved.
    bool moveToDiscarded(const QString& path, const QString& stamp);

    EditorList m_openBuilders;
    QString m_sessionDir;
    std::unique_ptr<QLockFile> m_sessionLock;
    QTimer m_snapshotTimer;
    QHash<QString, int> m_writtenRevisions;
    // Editors whose sermon is past the reader's budget, logged once.
    QSet<QString> m_overBudget;
    QList<Item> m_leftovers;
    QStringList m_leftoverDirs;
    std::vector<std::unique_ptr<QLockFile>> m_leftoverLocks;

    std::function<QDateTime()> m_clock;
    QString m_sessionBase; // the folder name of the first try
    int m_sessionTry = 0;  // which name m_sessionDir is (0: the base)
    bool m_started = false;
    // A failing run of writes, or of locking, is logged once.
    bool m_writeFailing = false;
    bool m_lockWarned = false;
    QStringList m_startupNotices;
};
