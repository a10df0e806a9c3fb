// When the sync manager starts a run, how it hands the run to the engine on
// the worker thread and takes the result back, and the wait at exit.

#include "syncmanager.h"

#include "core/logger.h"
#include "core/storefile.h"
#include "sync/synccrypto.h"
#include "sync/syncengine.h"

#include <QEventLoop>
#include <QFile>
#include <QSysInfo>
#include <QTimer>

void SyncManager::scheduleSyncs()
{
    if (isSignedIn() && m_autoSync) {
        m_periodicTimer->start();
        QTimer::singleShot(m_intervals.firstSyncDelayMs, this, [this] {
            if (m_autoSync)
                syncNow();
        });
    } else {
        m_periodicTimer->stop();
    }
}

void SyncManager::localChangeMade()
{
    ++m_localChanges;
    if (isSignedIn() && m_autoSync && !m_shutDown)
        m_afterSaveTimer->start();
}

void notifySyncLocalChange() { SyncManager::instance()->localChangeMade(); }

void SyncManager::syncNow()
{
    if (!isSignedIn() || m_dataKey.isEmpty() || m_shutDown || !m_engine)
        return;
    // The stored address failed its check: nothing is sent there, and the
    // status says why.
    if (!m_serverError.isEmpty()) {
        m_afterSaveTimer->stop();
        m_lastError = m_serverError;
        m_offline = false;
        emit syncStatusChanged();
        return;
    }
    if (m_syncing) {
        m_syncPending = true;
        return;
    }

    // The run reads what the stores handed over.
    StoreFile::waitForWrites();

    SyncJob job;
    job.server = m_server;
    job.token = m_token;
    // A copy of its own, which the run's side wipes when the run is over.
    job.dataKey = QByteArray(m_dataKey.constData(), m_dataKey.size());
    job.root = m_dataRoot;
    job.statePath = syncStatePath();
    job.afterSignIn = m_afterSignIn;
    const QString host = QSysInfo::machineHostName();
    job.deviceLabel = host.isEmpty() ? QStringLiteral("this computer") : host;

    m_syncing = true;
    m_syncPending = false;
    // The run takes the waiting changes with it.
    m_afterSaveTimer->stop();
    m_lastSyncStart = now();
    m_lastProgress.clear();
    m_jobGeneration = m_generation;

    emit syncStatusChanged();
    Logger::setMilestone(QStringLiteral("Sync: syncing files (background)"));

    SyncEngine* engine = m_engine;
    QMetaObject::invokeMethod(
        engine,
        [engine, job = std::move(job)]() mutable {
            engine->run(job);
            SyncCrypto::wipe(job.dataKey);
        },
        Qt::QueuedConnection);
}

void SyncManager::onSyncFinished(bool ok, const QString& error, const QStringList& changedPaths,
                                 bool unauthorized, bool offline)
{
    m_syncing = false;
    Logger::setMilestone(ok ? QStringLiteral("Sync: finished")
                            : QStringLiteral("Sync: finished with error: ") + error.left(80));

    if (m_jobGeneration != m_generation) {
        // The account was signed out or replaced while the run went on: its
        // state stays for a later sign-in to judge, as at any sign-out.
    } else if (unauthorized) {
        signOutAfterRejection();
    } else {
        m_lastError = ok ? QString() : error;
        m_offline = !ok && offline;
        if (ok)
            m_lastSync = now();
        save();
    }

    if (!changedPaths.isEmpty()) {
        QStringList absolutePaths;
        absolutePaths.reserve(changedPaths.size());
        for (const QString& path : changedPaths)
            absolutePaths.append(m_dataRoot + QLatin1Char('/') + path);
        emit filesChangedBySync(absolutePaths);
    }

    emit syncStatusChanged();

    if (m_syncPending) {
        m_syncPending = false;
        if (isSignedIn())
            syncNow();
    }
}

void SyncManager::appActivated()
{
    if (!isSignedIn() || !m_autoSync || m_syncing)
        return;
    if (m_lastSyncStart.isValid() && m_lastSyncStart.secsTo(now()) < m_intervals.activationGapSecs)
        return;
    syncNow();
}

void SyncManager::setAutoSync(bool on)
{
    if (m_autoSync == on)
        return;
    m_autoSync = on;
    save();
    if (on && isSignedIn()) {
        m_periodicTimer->start();
        syncNow();
    } else {
        m_periodicTimer->stop();
        // Changes that wait now wait for "Sync Now".
        m_afterSaveTimer->stop();
    }
    emit syncStatusChanged();
}

void SyncManager::flushBeforeExit()
{
    if (!isSignedIn() || (!m_afterSaveTimer->isActive() && !m_syncing))
        return;
    m_afterSaveTimer->stop();
    if (m_syncing)
        m_syncPending = true;
    else
        syncNow();
    // Nothing could be started (no keys, an unusable address): nothing to wait for.
    if (!m_syncing)
        return;

    QEventLoop loop;
    QTimer::singleShot(m_intervals.exitFlushTimeoutMs, &loop, &QEventLoop::quit);
    const QMetaObject::Connection connection =
        connect(this, &SyncManager::syncStatusChanged, &loop, [this, &loop] {
            const bool queued = m_syncPending && isSignedIn();
            if (!m_syncing && !queued)
                loop.quit();
        });
    loop.exec();
    disconnect(connection);
}
