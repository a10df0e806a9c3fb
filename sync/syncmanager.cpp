// The sync manager's life, its account file and its status. The account flows
// are in syncmanager_account.cpp, the scheduling of runs in
// syncmanager_schedule.cpp.

#include "syncmanager.h"

#include "core/apppaths.h"
#include "core/logger.h"
#include "core/settingsstore.h"
#include "sync/synccrypto.h"
#include "sync/syncengine.h"
#include "sync/syncworkerthread.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QTimer>

#ifndef QLY_DEFAULT_SYNC_SERVER
#define QLY_DEFAULT_SYNC_SERVER "https://sync.quillory.invalid"
#endif

namespace {

const char* const AccountFileName = "sync-account.ini";

// Captured by the singleton constructor. Once that has run, setInstanceIntervals only warns, so
// intervals must be set before the first instance() call.
SyncManager::Intervals g_instanceIntervals;
bool g_instanceBuilt = false;

// Strips every trailing slash but keeps a lone "/", so "/data//" becomes "/data" and "/" stays
// "/". An empty string comes back empty.
QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

// ---------------------------------------------------------------- life

SyncManager* SyncManager::instance()
{
    // Built on the first call and kept until static destruction, which comes after the application
    // object is gone. The post routine registered by the constructor tears the threads down before
    // that.
    static SyncManager manager;
    return &manager;
}

void SyncManager::setInstanceIntervals(const Intervals& intervals)
{
    if (g_instanceBuilt)
        qWarning() << "Sync intervals set after the sync manager was built; ignored";
    else
        g_instanceIntervals = intervals;
}

// The singleton's constructor. It takes its intervals from g_instanceIntervals; the other
// constructor takes them as an argument.
SyncManager::SyncManager()
    : m_accountDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
    , m_dataRoot(AppPaths::root())
    , m_intervals(g_instanceIntervals)
{
    // Set before construct() runs, so a setInstanceIntervals call made from anything construct()
    // triggers is already refused.
    g_instanceBuilt = true;
    construct();
    // The one manager outlives the application object; its worker thread and
    // network manager must not. The post routine runs while the application
    // object is being destroyed, also where aboutToQuit never comes (tests).
    qAddPostRoutine([] {
        SyncManager* manager = instance();
        manager->shutdown();
        // The network manager is a child of the manager. Deleting it here also removes it from the
        // children list, so static destruction later does not delete it twice.
        delete manager->m_network;
        manager->m_network = nullptr;
    });
}

// This constructor registers no post routine and leaves g_instanceBuilt alone, so its owner (or
// parent) decides when it ends.
SyncManager::SyncManager(const QString& accountDir, const QString& dataRoot, Clock clock,
                         const Intervals& intervals, QObject* parent)
    : QObject(parent)
    , m_accountDir(accountDir)
    , m_dataRoot(dataRoot)
    , m_clock(std::move(clock))
    , m_intervals(intervals)
{
    construct();
}

void SyncManager::construct()
{
    // Registered by name so values of these types can travel through queued connections between
    // the worker thread and this object.
    qRegisterMetaType<SyncDevice>("SyncDevice");
    qRegisterMetaType<QList<SyncDevice>>("QList<SyncDevice>");
    // Normalised before load(), because storagePath() and syncStatePath() join onto m_accountDir.
    // For example, "C:\Users\x\" becomes "C:/Users/x".
    m_accountDir = withoutTrailingSlash(QDir::fromNativeSeparators(m_accountDir));
    m_dataRoot = withoutTrailingSlash(QDir::fromNativeSeparators(m_dataRoot));

    // Its requests leave through RequestGate, which refuses redirects: one
    // could carry the password proof or the token to another host.
    m_network = new QNetworkAccessManager(this);

    load();

    m_workerThread = new SyncWorkerThread(this);
    // Made without a parent, since QObject::moveToThread refuses objects that have one. It is
    // freed by deleteLater once the worker thread finishes.
    m_engine = new SyncEngine;
    if (m_clock)
        m_engine->setClock(m_clock);
    if (m_intervals.syncTransferTimeoutMs > 0)
        m_engine->setTransferTimeout(m_intervals.syncTransferTimeoutMs);
    m_engine->moveToThread(m_workerThread);
    connect(m_workerThread, &QThread::finished, m_engine, &QObject::deleteLater);
    // The lambdas have this as their context, so they run on the manager's thread even though the
    // engine emits from the worker.
    connect(m_engine, &SyncEngine::progress, this, [this](const QString& message) {
        m_lastProgress = message;
        emit syncProgress(message);
    });
    connect(m_engine, &SyncEngine::afterSignInSaved, this, [this] {
        // Only a job started under the current generation clears the flag. An account cleared or
        // replaced since then has bumped m_generation, so a late signal from the old job is
        // ignored.
        if (m_jobGeneration == m_generation)
            m_afterSignIn = false;
    });
    connect(m_engine, &SyncEngine::finished, this, &SyncManager::onSyncFinished);
    // Started only after every connection is made, so no signal from the engine can be missed.
    m_workerThread->start();

    m_periodicTimer = new QTimer(this);
    m_periodicTimer->setInterval(m_intervals.periodicIntervalMs);
    connect(m_periodicTimer, &QTimer::timeout, this, &SyncManager::syncNow);
    m_afterSaveTimer = new QTimer(this);
    m_afterSaveTimer->setSingleShot(true);
    m_afterSaveTimer->setInterval(m_intervals.afterSaveDelayMs);
    connect(m_afterSaveTimer, &QTimer::timeout, this, &SyncManager::syncNow);

    // Connected only when an application object already exists. Without one, shutdown comes from
    // the post routine or the destructor.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SyncManager::shutdown);

    scheduleSyncs();
}

SyncManager::~SyncManager()
{
    // shutdown() returns early if it already ran, so calling it here after aboutToQuit or the post
    // routine is harmless.
    shutdown();
    SyncCrypto::wipe(m_dataKey);
}

// An injected clock replaces wall time for agoText and anything else that asks now().
QDateTime SyncManager::now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

// ---------------------------------------------------------------- account file

QString SyncManager::storagePath() const
{
    return m_accountDir + QLatin1Char('/') + QLatin1String(AccountFileName);
}

QString SyncManager::syncStatePath() const
{
    // The state file depends on both server and email: the SHA-256 of "server|email" is
    // hex-encoded and its first 16 hex digits become part of the name. Changing either value
    // selects a different state file.
    const QByteArray digest =
        QCryptographicHash::hash((m_server + QLatin1Char('|') + m_email).toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex();
    return m_accountDir + QStringLiteral("/sync-state-") + QString::fromLatin1(digest.left(16))
        + QStringLiteral(".json");
}

void SyncManager::load()
{
    SettingsStore settings(storagePath(), SettingsStore::Access::OwnerOnly);
    // Defaults for a missing file or missing keys: the default server, device id 0, an empty data
    // key, auto-sync on, and no sign-in pending.
    m_server = settings->value(QStringLiteral("server"), defaultServer()).toString();
    m_email = settings->value(QStringLiteral("email")).toString();
    m_token = settings->value(QStringLiteral("token")).toString();
    m_deviceId = settings->value(QStringLiteral("deviceId"), 0).toInt();
    QByteArray stored = settings->value(QStringLiteral("dataKey")).toByteArray();
    m_dataKey = QByteArray::fromBase64(stored);
    // The base64 copy is wiped as soon as it is decoded, leaving m_dataKey as the only copy of the
    // key.
    SyncCrypto::wipe(stored);
    m_autoSync = settings->value(QStringLiteral("autoSync"), true).toBool();
    m_lastSync = settings->value(QStringLiteral("lastSync")).toDateTime();
    m_afterSignIn = settings->value(QStringLiteral("afterSignIn"), false).toBool();

    // The file may have been edited by hand: an address that would not be
    // accepted when typed is never contacted.
    QString error;
    // An empty result from validatedServer means the address is rejected. m_serverError keeps the
    // reason.
    if (validatedServer(m_server, &error).isEmpty()) {
        m_serverError = error;
        qWarning() << "The stored sync server address is not usable; sync is held back";
        // Only a signed-in account shows the error as its last error, which makes status() report
        // a problem rather than Off.
        if (isSignedIn())
            m_lastError = error;
    } else {
        m_serverError.clear();
    }
}

bool SyncManager::save()
{
    const QString path = storagePath();
    const QString folder = QFileInfo(path).absolutePath();
    // Owner-only from the start: the file holds the token and the data key,
    // and Qt's settings writer keeps the permissions of a file that exists.
    // The folder is made private at every save, also when made by hand.
    QDir().mkpath(folder);
    // Owner-only read, write and list access, so no other user can enter the folder.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (QFileInfo::exists(path)) {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    } else {
        QFile file(path);
        // NewOnly fails if the file already exists, so a file some other step created in the
        // meantime is never truncated here.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                      QFile::ReadOwner | QFile::WriteOwner))
            file.close();
    }

    // The encoded key is wiped on both the failure and the success path.
    QByteArray encodedKey = m_dataKey.toBase64();
    {
        SettingsStore settings(path, SettingsStore::Access::OwnerOnly);
        settings->setValue(QStringLiteral("server"), m_server);
        settings->setValue(QStringLiteral("email"), m_email);
        settings->setValue(QStringLiteral("token"), m_token);
        settings->setValue(QStringLiteral("deviceId"), m_deviceId);
        settings->setValue(QStringLiteral("dataKey"), encodedKey);
        settings->setValue(QStringLiteral("autoSync"), m_autoSync);
        settings->setValue(QStringLiteral("lastSync"), m_lastSync);
        settings->setValue(QStringLiteral("afterSignIn"), m_afterSignIn);
        if (!settings.save()) {
            qWarning() << "Couldn't save the sync account file" << path;
            SyncCrypto::wipe(encodedKey);
            return false;
        }
    }
    SyncCrypto::wipe(encodedKey);
    // Applied again after the writer is done, since it may have replaced the file.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

void SyncManager::setBusy(bool on)
{
    // Emits only on a real change, so listeners never see repeated identical values.
    if (m_busy == on)
        return;
    m_busy = on;
    emit busyChanged(on);
}

void SyncManager::clearLocalAccount()
{
    if (m_engine)
        m_engine->cancel();
    m_periodicTimer->stop();
    m_afterSaveTimer->stop();
    // The state stays: what this computer deleted must not come back when
    // it signs in again, and the next sign-in decides whether it fits.
    ++m_generation;
    m_afterSignIn = false;
    m_lastSync = QDateTime();
    m_lastError.clear();
    m_token.clear();
    m_email.clear();
    m_deviceId = 0;
    SyncCrypto::wipe(m_dataKey);
    save();
}

void SyncManager::signOutAfterRejection()
{
    if (!isSignedIn())
        return;
    qInfo() << "The sync server no longer accepts this computer; signing out";
    clearLocalAccount();
    Logger::setMilestone(QStringLiteral("Sync: signed out by the server"));
    emit signedOut(QStringLiteral("This computer was signed out of sync. Please sign in again."));
    emit syncStatusChanged();
}

// ---------------------------------------------------------------- shutdown

void SyncManager::shutdown()
{
    // Runs at most once, whichever of aboutToQuit, the post routine or the destructor reaches it
    // first.
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_periodicTimer->stop();
    m_afterSaveTimer->stop();

    // A derivation cannot be interrupted; it ends within a few seconds at most.
    for (const QPointer<QThread>& thread : qAsConst(m_derivations)) {
        // A QPointer is null once its thread object is gone, so finished derivations are skipped.
        if (thread)
            thread->wait();
    }

    if (m_workerThread && m_workerThread->isRunning()) {
        if (m_engine)
            m_engine->cancel();
        m_workerThread->quit();
        // Waits for at most WorkerStopTimeoutMs, then terminates the worker and waits for it
        // without a limit.
        if (m_workerThread->wait(WorkerStopTimeoutMs)) {
            m_engine = nullptr; // deleted on the worker thread as it finished
        } else {
            qWarning() << "The sync worker did not stop in time; terminating it";
            m_workerThread->terminate();
            m_workerThread->wait();
            m_engine = nullptr;
        }
    }
}

// ---------------------------------------------------------------- status

int SyncManager::status() const
{
    // Checks run in a fixed order of precedence. For example, a signed-in account with a last
    // error and auto-sync off reports Problem (or Offline), not Paused.
    if (!isSignedIn())
        return SyncStatus::Off;
    if (m_syncing)
        return SyncStatus::Syncing;
    if (!m_lastError.isEmpty())
        return m_offline ? SyncStatus::Offline : SyncStatus::Problem;
    if (!m_autoSync)
        return SyncStatus::Paused;
    if (m_lastSync.isValid())
        return SyncStatus::Synced;
    return SyncStatus::NotSyncedYet;
}

QString SyncManager::statusText() const
{
    // Computed only for a valid time. Paused and Offline drop their "last synced" part when it is
    // empty; Synced needs a valid time, so its text always has one.
    const QString ago = m_lastSync.isValid() ? agoText(m_lastSync, now()) : QString();
    switch (status()) {
    case SyncStatus::Off:
        return QStringLiteral("Sync off");
    case SyncStatus::Paused:
        return ago.isEmpty() ? QStringLiteral("Sync paused")
                             : QStringLiteral("Sync paused \u00b7 last synced ") + ago;
    case SyncStatus::NotSyncedYet:
        return QStringLiteral("Not synced yet");
    case SyncStatus::Syncing:
        return QStringLiteral("Syncing...");
    case SyncStatus::Synced:
        return QStringLiteral("Synced \u00b7 ") + ago;
    case SyncStatus::Offline:
        return ago.isEmpty() ? QStringLiteral("Offline")
                             : QStringLiteral("Offline \u00b7 last synced ") + ago;
    // The remaining status is Problem.
    default:
        return QStringLiteral("Sync problem");
    }
}

QString SyncManager::statusDetail() const
{
    switch (status()) {
    case SyncStatus::Off:
        return QStringLiteral("Not signed in to sync. Click to set up sync in Settings.");
    case SyncStatus::Paused:
        return QStringLiteral(
            "Automatic sync is turned off. Click to sync or change this in Settings.");
    case SyncStatus::Syncing:
        return m_lastProgress.isEmpty() ? QStringLiteral("Syncing with %1").arg(m_server)
                                        : m_lastProgress;
    case SyncStatus::Offline:
    case SyncStatus::Problem:
        return m_lastError + QStringLiteral("\nClick for sync settings.");
    // Reached for Synced and NotSyncedYet.
    default:
        return QStringLiteral(
                   "Signed in as %1.\nChanges sync automatically. Click for sync settings.")
            .arg(m_email);
    }
}

QString SyncManager::agoText(const QDateTime& time, const QDateTime& now)
{
    // A time in the future gives a negative count and reads "just now". For example, 150 seconds
    // gives "2 min ago" and 3599 seconds gives "59 min ago".
    const qint64 seconds = time.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return QStringLiteral("%1 min ago").arg(seconds / 60);
    const QDateTime local = time.toLocalTime();
    // Compared by local calendar date, so an hour-old sync from this morning reads "today 9:05
    // AM", while one from yesterday shows its month and day.
    if (local.date() == now.toLocalTime().date())
        return QStringLiteral("today ") + local.toString(QStringLiteral("h:mm AP"));
    return local.toString(QStringLiteral("MMM d, h:mm AP"));
}

// When the build defines QLY_DEFAULT_SYNC_SERVER, its value is used here. load() falls back to it
// when the account file names no server, and then checks it like any stored address.
QString SyncManager::defaultServer() { return QStringLiteral(QLY_DEFAULT_SYNC_SERVER); }
