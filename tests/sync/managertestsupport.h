#pragma once

// What the sync manager tests share: "computers" (a manager with its own
// account folder and data root), accounts made cheaply on the test server,
// hand-written account files, and waits.

#include "sync/syncmanager.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <memory>

class TestSyncServer;

namespace ManagerTest {

// Short waits for tests: no first or periodic run unless a test asks.
SyncManager::Intervals testIntervals();

// One computer: a manager whose account folder and data root lie in a
// folder of their own under the sandbox.
struct Computer {
    QString folder;
    QString accountDir;
    QString dataRoot;
    std::unique_ptr<SyncManager> manager;
    SyncManager* operator->() const { return manager.get(); }
    // Rebuilds the manager over the same folders (a restart).
    void restart(const SyncManager::Intervals& intervals, SyncManager::Clock clock = {});
};

Computer newComputer(const SyncManager::Intervals& intervals = testIntervals(),
                     SyncManager::Clock clock = {});

// An account made on the server directly, with keys from a cheap key
// derivation (one pass over 8 MiB), so sign-ins against it are fast.
struct Account {
    QString email;
    QString password;
    QByteArray dataKey;
    QByteArray authKey;
};
Account newFastAccount(TestSyncServer& server, const QString& email,
                       const QString& password = QStringLiteral("correct horse battery"));

// The seven keys as "sync-account.ini" holds them.
struct AccountFile {
    QString server;
    QString email;
    QString token;
    int deviceId = 0;
    QByteArray dataKey;
    bool autoSync = true;
    QDateTime lastSync;
};
bool writeAccountFile(const QString& path, const AccountFile& account);
// Every key of the file with its value as read back ("dataKey" base64-decoded).
QVariantMap readAccountFile(const QString& path);

// A computer signed in by a hand-written account file, with its own session.
Computer signedInComputer(TestSyncServer& server, const QString& email, const QByteArray& dataKey,
                          const SyncManager::Intervals& intervals = testIntervals(),
                          SyncManager::Clock clock = {}, int* deviceId = nullptr);

// Waits until no run and no account request is under way.
bool waitIdle(SyncManager& manager, int timeoutMs = 20000);

// GET requests of the change feed in the server's log: one per run that
// finds nothing to do.
int feedGets(const TestSyncServer& server);

} // namespace ManagerTest
