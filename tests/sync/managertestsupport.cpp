/*
 * Builds fixtures for the sync manager tests. Each computer is a numbered folder under the test
 * home that holds an account folder, a data root and a manager built over both. Accounts are
 * created directly on the test server with cheap key-derivation parameters. A signed-in computer
 * comes from an account file written by hand, after which the manager is rebuilt so that it reads
 * the file. waitIdle polls the manager's two busy flags, and feedGets counts change-feed GETs in
 * the server log.
 */
#include "managertestsupport.h"

#include "sync/synccrypto.h"
#include "synctestsupport.h"
#include "testenv.h"
#include "testsyncserver.h"

#include <QDir>
#include <QSettings>
#include <QtTest>

namespace ManagerTest {

SyncManager::Intervals testIntervals()
{
    SyncManager::Intervals intervals;
    // An hour for the first and periodic runs puts them beyond any test's length. Only the 300 ms
    // after-save delay is short enough to fire during a test.
    intervals.firstSyncDelayMs = 3600 * 1000;
    intervals.periodicIntervalMs = 3600 * 1000;
    intervals.afterSaveDelayMs = 300;
    intervals.exitFlushTimeoutMs = 10000;
    intervals.accountRequestTimeoutMs = 10000;
    return intervals;
}

void Computer::restart(const SyncManager::Intervals& intervals, SyncManager::Clock clock)
{
    // The old manager is destroyed before the new one is built, so two managers never work over
    // the same folders at once.
    manager.reset();
    manager = std::make_unique<SyncManager>(accountDir, dataRoot, std::move(clock), intervals);
}

Computer newComputer(const SyncManager::Intervals& intervals, SyncManager::Clock clock)
{
    // Gives each computer a new folder, computer1, computer2 and so on, for the life of the
    // program.
    static int counter = 0;
    Computer computer;
    computer.folder = TestEnv::home() + QStringLiteral("/computer%1").arg(++counter);
    computer.accountDir = computer.folder + QStringLiteral("/appdata");
    computer.dataRoot = computer.folder + QStringLiteral("/Documents/QLY");
    QDir().mkpath(computer.dataRoot);
    computer.manager = std::make_unique<SyncManager>(computer.accountDir, computer.dataRoot,
                                                     std::move(clock), intervals);
    return computer;
}

Account newFastAccount(TestSyncServer& server, const QString& email, const QString& password)
{
    Account account;
    account.email = email;
    account.password = password;
    account.dataKey = SyncCrypto::randomBytes(SyncCrypto::KeyBytes);

    SyncCrypto::KdfParams params;
    params.t = 1;
    // These low costs are stored with the account on the server, so a sign-in derives its keys
    // with the same cheap settings.
    params.m = 8192;
    const QByteArray salt = SyncCrypto::randomBytes(SyncCrypto::SaltBytes);
    SyncCrypto::DerivedKeys keys;
    // Without derived keys no test can go on, so the whole program stops.
    if (!SyncCrypto::deriveKeys(password, salt, params, keys))
        qFatal("Test key derivation failed");
    account.authKey = keys.authKey;

    TestSyncServer::NewAccount details;
    details.email = email;
    details.authKey = keys.authKey;
    details.salt = salt;
    details.t = params.t;
    details.m = params.m;
    details.keyBundle = SyncCrypto::makeKeyBundle(account.dataKey, keys.passwordKey,
                                               SyncCrypto::randomBytes(SyncCrypto::KeyBytes));
    server.createAccount(details);
    return account;
}

bool writeAccountFile(const QString& path, const AccountFile& account)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSettings writes on sync(). The status afterwards tells whether that write succeeded.
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(QStringLiteral("server"), account.server);
    settings.setValue(QStringLiteral("email"), account.email);
    settings.setValue(QStringLiteral("token"), account.token);
    settings.setValue(QStringLiteral("deviceId"), account.deviceId);
    settings.setValue(QStringLiteral("dataKey"), account.dataKey.toBase64());
    settings.setValue(QStringLiteral("autoSync"), account.autoSync);
    settings.setValue(QStringLiteral("lastSync"), account.lastSync);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QVariantMap readAccountFile(const QString& path)
{
    QVariantMap values;
    QSettings settings(path, QSettings::IniFormat);
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys)
        values.insert(key, settings.value(key));
    // The key is stored as base64 text, so it is decoded back to the raw bytes that
    // writeAccountFile was given.
    if (values.contains(QStringLiteral("dataKey")))
        values.insert(
            QStringLiteral("dataKey"),
            QByteArray::fromBase64(values.value(QStringLiteral("dataKey")).toByteArray()));
    return values;
}

Computer signedInComputer(TestSyncServer& server, const QString& email, const QByteArray& dataKey,
                          const SyncManager::Intervals& intervals, SyncManager::Clock clock,
                          int* deviceId)
{
    // This first manager is built only so its storagePath() can be used. It was built before the
    // file existed, so restart() builds the manager that reads it. Only that rebuilt manager
    // receives the clock.
    Computer computer = newComputer(intervals);
    int id = 0;
    AccountFile file;
    file.server = server.baseUrl();
    file.email = email.toLower();
    // addSession fills id with the new device's id. An empty token is taken to mean the server has
    // no such account, and the program stops.
    file.token = server.addSession(email, QStringLiteral("test computer"), &id);
    file.deviceId = id;
    file.dataKey = dataKey;
    if (file.token.isEmpty())
        qFatal("No account %s on the test server", qPrintable(email));
    writeAccountFile(computer.manager->storagePath(), file);
    computer.restart(intervals, std::move(clock));
    if (deviceId)
        *deviceId = id;
    return computer;
}

bool waitIdle(SyncManager& manager, int timeoutMs)
{
    // Polls every 10 ms while the event loop runs, so the manager's replies and timers can make
    // progress. The final check covers a run that finishes during the last wait.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!manager.isSyncing() && !manager.isBusy())
            return true;
        QTest::qWait(10);
    }
    return !manager.isSyncing() && !manager.isBusy();
}

int feedGets(const TestSyncServer& server)
{
    // The prefix match also counts any longer path that begins with the feed path.
    return SyncTest::countRequests(server, "GET", QStringLiteral("/api/v1/changes"));
}

} // namespace ManagerTest
