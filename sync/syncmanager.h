#pragma once

#include <QObject>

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

private:
    SyncManager() = default;
    int m_localChanges = 0;
};

// Called right after a record store, the notes, the window's settings or the
// personal library have written their files.
void notifySyncLocalChange();
