#pragma once

#include <QObject>
#include <QStringList>

// The process-wide sync service. Until an account is signed in it only counts
// the local changes that writers of synced files report.
class SyncManager : public QObject
{
    Q_OBJECT
public:
    static SyncManager* instance();

    // True while a sync session token is stored.
    bool isSignedIn() const { return false; }

    // A synced file was written locally.
    void localChangeMade();

    // Local changes reported in this run.
    int localChangeCount() const { return m_localChanges; }

    // Starts a sync run when the window becomes active (signed in only).
    void appActivated() {}
    // Runs a last sync before the program closes (signed in only).
    void flushBeforeExit() {}

signals:
    // Absolute paths of the files a sync run wrote under the data root.
    void filesChangedBySync(const QStringList& absolutePaths);

private:
    SyncManager() = default;
    int m_localChanges = 0;
};

// Called right after a record store, the notes, the window's settings or the
// personal library have written their files.
void notifySyncLocalChange();
