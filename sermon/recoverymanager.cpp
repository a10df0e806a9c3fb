#include "recoverymanager.h"

#include "core/apppaths.h"
#include "core/storebudget.h"
#include "core/wholefile.h"
#include "sermon/sermonbuilder.h"
#include "sermon/sermonsnapshot.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLockFile>
#include <QSet>

#include <algorithm>

namespace {

const QString kSavedAtFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss");
const QString kSessionTimeFormat = QStringLiteral("yyyyMMdd-HHmmss");
const QString kDiscardStampFormat = QStringLiteral("yyyy-MM-dd HH.mm.ss");

QString lockErrorText(QLockFile::LockError error)
{
    switch (error) {
    case QLockFile::NoError:
        return QStringLiteral("no error");
    case QLockFile::LockFailedError:
        return QStringLiteral("held by another running copy");
    case QLockFile::PermissionError:
        return QStringLiteral("permission denied");
    case QLockFile::UnknownError:
        break;
    }
    return QStringLiteral("unknown error");
}

// A lock that is never stale by age: only a dead owner gives it up. (A large
// stale time would not do: QLockFile keeps it in an int of milliseconds.)
std::unique_ptr<QLockFile> makeLock(const QString& dir)
{
    auto lock = std::make_unique<QLockFile>(dir + QLatin1Char('/')
                                            + QLatin1String(RecoveryManager::kLockName));
    lock->setStaleLockTime(0);
    return lock;
}

// The snapshot files of a session folder, by name.
QStringList snapshotFiles(const QString& dir)
{
    const QString pattern =
        QLatin1String(RecoveryManager::kSnapshotPrefix) + QStringLiteral("*.json");
    QStringList paths;
    const QFileInfoList files =
        QDir(dir).entryInfoList({pattern}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& file : files)
        paths.append(file.absoluteFilePath());
    return paths;
}

// Removes a session folder while its lock is still held, so no other copy
// finds it unlocked and half deleted: everything but the lock, then the lock,
// then the folder, which is only removed when nothing came back meanwhile.
void removeSessionFolder(const QString& dir, std::unique_ptr<QLockFile> lock)
{
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot
                                                          | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName() == QLatin1String(RecoveryManager::kLockName))
            continue;
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
    lock.reset();
    QDir().rmdir(dir);
}

// The path for `name` in `dir` that no file takes yet: " 2", " 3", ... go
// before ".json".
QString freePath(const QString& dir, const QString& name)
{
    const auto taken = [](const QString& path) {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    };
    QString path = dir + QLatin1Char('/') + name;
    if (!taken(path))
        return path;
    const QString suffix =
        name.endsWith(QLatin1String(".json")) ? QStringLiteral(".json") : QString();
    const QString base = name.chopped(suffix.size());
    for (int n = 2;; ++n) {
        path = dir + QLatin1Char('/') + base + QLatin1Char(' ') + QString::number(n) + suffix;
        if (!taken(path))
            return path;
    }
}

enum class SnapshotRead {
    Read,
    Unusable, // cannot be opened, is no JSON object or has no "sermon"
    TooLarge, // over kMaxSnapshotBytes: never opened
    NotAFile, // a FIFO, device, socket or dangling link: never opened
};

// A snapshot file as an item. Its type and size are checked before it is
// opened, and no more than the budget is read should it grow meanwhile.
SnapshotRead readSnapshot(const QString& path, RecoveryManager::Item* item)
{
    switch (StoreBudget::check(path, RecoveryManager::kMaxSnapshotBytes)) {
    case StoreBudget::Result::Fits:
        break;
    case StoreBudget::Result::TooLarge:
        return SnapshotRead::TooLarge;
    case StoreBudget::Result::Missing:
    case StoreBudget::Result::NotAFile:
        return SnapshotRead::NotAFile;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return SnapshotRead::Unusable;
    const QByteArray bytes = file.read(RecoveryManager::kMaxSnapshotBytes + 1);
    if (bytes.size() > RecoveryManager::kMaxSnapshotBytes)
        return SnapshotRead::TooLarge;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return SnapshotRead::Unusable;
    const QJsonObject object = document.object();
    const QJsonValue sermon = object.value(QLatin1String("sermon"));
    if (!sermon.isObject())
        return SnapshotRead::Unusable;
    item->path = QFileInfo(path).absoluteFilePath();
    item->savedAt =
        QDateTime::fromString(object.value(QLatin1String("savedAt")).toString(), Qt::ISODate);
    item->sermon = sermon.toObject();
    return SnapshotRead::Read;
}

// Why the reader would refuse a snapshot of the sermon, `bytes` long: the
// file over its size, or the sermon over the budget a restore measures.
QString overReadersBudget(const QJsonObject& sermon, qint64 bytes)
{
    if (bytes > RecoveryManager::kMaxSnapshotBytes) {
        return QStringLiteral("the snapshot would take more than %1")
            .arg(StoreBudget::sizeText(RecoveryManager::kMaxSnapshotBytes));
    }
    // The very count a restore makes of it.
    const SermonSnapshot snapshot = SermonSnapshot::fromJson(sermon);
    return SermonFile::measureWrittenSermon(snapshot.sermon).refusal();
}

} // namespace

bool RecoveryManager::Item::isOlderThanFile(QDateTime* fileSaved) const
{
    const QString filePath = sermon.value(QLatin1String("filePath")).toString();
    if (filePath.isEmpty())
        return false;
    const QFileInfo file(filePath);
    if (!file.exists() || !file.isFile())
        return false;
    const QDateTime modified = file.lastModified();
    if (fileSaved)
        *fileSaved = modified;
    if (!savedAt.isValid())
        return true;
    // "savedAt" holds whole seconds: a save in the same second may have come
    // after the snapshot.
    QDateTime second = modified;
    second.setTime(
        QTime(modified.time().hour(), modified.time().minute(), modified.time().second()));
    return second >= savedAt;
}

bool RecoveryManager::Item::restoresAsCopy(QDateTime* fileSaved, bool* changedElsewhere) const
{
    if (changedElsewhere)
        *changedElsewhere = false;
    const SermonSnapshot snapshot = SermonSnapshot::fromJson(sermon);
    if (snapshot.filePath.isEmpty() || !QFileInfo(snapshot.filePath).isFile())
        return false;
    const QString absolute = QFileInfo(snapshot.filePath).absoluteFilePath();
    if (!snapshot.fileStamp.isSet() || snapshot.fileStamp.path != absolute)
        return isOlderThanFile(fileSaved);
    if (DiskStamp::bothHold(snapshot.fileStamp, snapshot.slidesStamp))
        return false;
    if (changedElsewhere)
        *changedElsewhere = true;
    if (fileSaved) {
        QDateTime latest = QFileInfo(absolute).lastModified();
        const QFileInfo slides(snapshot.slidesStamp.isSet()
                                   ? snapshot.slidesStamp.path
                                   : SermonFile::slidesSidecarPath(absolute));
        if (slides.isFile() && slides.lastModified() > latest)
            latest = slides.lastModified();
        *fileSaved = latest;
    }
    return true;
}

RecoveryManager::RecoveryManager(EditorList editors, QObject* parent)
    : QObject(parent)
    , m_openBuilders(std::move(editors))
{
    m_snapshotTimer.setInterval(kSnapshotIntervalMs);
    connect(&m_snapshotTimer, &QTimer::timeout, this, &RecoveryManager::snapshotNow);
}

RecoveryManager::~RecoveryManager() = default;

QDateTime RecoveryManager::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

QString RecoveryManager::recoveryRoot() const
{
    return AppPaths::dir(QStringLiteral("Cache/Recovery"));
}

QString RecoveryManager::discardedDir() const
{
    return AppPaths::dir(QStringLiteral("Cache/Recovery/Discarded"));
}

bool RecoveryManager::isSessionLocked() const { return m_sessionLock && m_sessionLock->isLocked(); }

void RecoveryManager::start()
{
    if (m_started)
        return;
    m_started = true;
    findLeftovers();
    pruneDiscarded();
    m_sessionBase = QStringLiteral("session-") + now().toString(kSessionTimeFormat)
        + QLatin1Char('-') + QString::number(QCoreApplication::applicationPid());
    openSessionFolder(0);
    m_snapshotTimer.start();
}

void RecoveryManager::findLeftovers()
{
    const QFileInfoList folders =
        QDir(recoveryRoot())
            .entryInfoList({QStringLiteral("session-*")},
                           QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden);
    QString stamp;
    for (const QFileInfo& folder : folders) {
        const QString dir = folder.absoluteFilePath();
        std::unique_ptr<QLockFile> lock = makeLock(dir);
        // Held by a running copy (or not lockable at all): not ours to touch.
        if (!lock->tryLock(0))
            continue;

        QList<Item> items;
        for (const QString& path : snapshotFiles(dir)) {
            Item item;
            const SnapshotRead read = readSnapshot(path, &item);
            if (read == SnapshotRead::Read) {
                items.append(item);
                continue;
            }
            // Never offered, but not deleted either: it may still hold text
            // someone can read by hand.
            if (stamp.isEmpty())
                stamp = now().toString(kDiscardStampFormat);
            QString notice;
            switch (read) {
            case SnapshotRead::TooLarge:
                qWarning() << "Recovery: snapshot larger than"
                           << StoreBudget::sizeText(kMaxSnapshotBytes)
                           << "set aside unread:" << path;
                notice = QStringLiteral("A recovery snapshot was too large to read; it was kept "
                                        "in Cache/Recovery/Discarded.");
                break;
            case SnapshotRead::NotAFile:
                qWarning() << "Recovery: snapshot that is not a regular file set aside unread:"
                           << path;
                notice = QStringLiteral("A recovery snapshot was not a regular file, so it was "
                                        "not read; it was kept in Cache/Recovery/Discarded.");
                break;
            default:
                qWarning() << "Recovery: unusable snapshot set aside:" << path;
                break;
            }
            if (moveToDiscarded(path, stamp) && !notice.isEmpty()
                && !m_startupNotices.contains(notice))
                m_startupNotices.append(notice);
        }

        if (items.isEmpty()) {
            // Only a folder with no snapshot left in it goes; one whose
            // unusable file could not be moved stays for the next start.
            if (snapshotFiles(dir).isEmpty())
                removeSessionFolder(dir, std::move(lock));
            continue;
        }
        m_leftovers.append(items);
        m_leftoverDirs.append(dir);
        m_leftoverLocks.push_back(std::move(lock));
    }

    std::stable_sort(m_leftovers.begin(), m_leftovers.end(), [](const Item& a, const Item& b) {
        if (a.savedAt.isValid() != b.savedAt.isValid())
            return a.savedAt.isValid();
        return a.savedAt > b.savedAt;
    });
    if (!m_leftovers.isEmpty())
        qInfo() << "Recovery: found" << m_leftovers.size()
                << "unsaved sermon(s) from a session that didn't close normally";
}

void RecoveryManager::pruneDiscarded()
{
    const QDateTime limit = now().addDays(-kDiscardedKeepDays);
    const QFileInfoList files =
        QDir(discardedDir()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& file : files)
        if (file.lastModified() < limit)
            QFile::remove(file.absoluteFilePath());
}

bool RecoveryManager::openSessionFolder(int firstTry)
{
    const QString root = recoveryRoot();
    const auto name = [this, &root](int attempt) {
        return root + QLatin1Char('/') + m_sessionBase
            + (attempt > 0 ? QLatin1Char('-') + QString::number(attempt + 1) : QString());
    };
    QString failedDir;
    QString error;
    for (int attempt = firstTry; attempt < kSessionNameTries; ++attempt) {
        const QString dir = name(attempt);
        if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir()) {
            if (failedDir.isEmpty()) {
                failedDir = dir;
                error = QStringLiteral("the folder cannot be created");
            }
            continue;
        }
        std::unique_ptr<QLockFile> lock = makeLock(dir);
        if (lock->tryLock(0)) {
            m_sessionDir = dir;
            m_sessionTry = attempt;
            m_sessionLock = std::move(lock);
            m_lockWarned = false;
            return true;
        }
        if (failedDir.isEmpty()) {
            failedDir = dir;
            error = lockErrorText(lock->error());
        }
    }
    // Snapshots are still written; another starting copy may then take the
    // folder for a leftover.
    if (!m_lockWarned) {
        qWarning() << "Recovery: couldn't lock session folder" << failedDir << error;
        m_lockWarned = true;
    }
    if (m_sessionDir.isEmpty())
        m_sessionDir = name(0);
    m_sessionLock.reset();
    return false;
}

QString RecoveryManager::snapshotPath(const QString& recoveryId) const
{
    return m_sessionDir + QLatin1Char('/') + QLatin1String(kSnapshotPrefix) + recoveryId
        + QStringLiteral(".json");
}

QString RecoveryManager::sessionLockPath() const
{
    return m_sessionDir + QLatin1Char('/') + QLatin1String(kLockName);
}

bool RecoveryManager::ensureSessionFolder()
{
    const bool folderThere = QFileInfo(m_sessionDir).isDir();
    if (folderThere && m_sessionLock && QFileInfo::exists(sessionLockPath()))
        return true;

    // The folder went (and the snapshots in it), or its lock did, or the
    // session never had one: make it again and lock it before writing.
    if (!folderThere)
        m_writtenRevisions.clear();
    if (!QDir().mkpath(m_sessionDir) || !QFileInfo(m_sessionDir).isDir())
        return false;
    m_sessionLock.reset();
    const QString before = m_sessionDir;
    openSessionFolder(m_sessionTry);
    if (m_sessionDir != before)
        m_writtenRevisions.clear();
    return true;
}

void RecoveryManager::snapshotNow()
{
    if (m_sessionDir.isEmpty())
        return;
    const QList<SermonBuilder*> editors =
        m_openBuilders ? m_openBuilders() : QList<SermonBuilder*>();

    // Editors saved since their last snapshot, and editors closed, leave
    // nothing behind.
    QSet<QString> seen;
    bool anyModified = false;
    for (SermonBuilder* editor : editors) {
        const QString id = editor->recoveryId();
        seen.insert(id);
        if (editor->isModified())
            anyModified = true;
        else if (m_writtenRevisions.remove(id))
            QFile::remove(snapshotPath(id));
    }
    for (auto it = m_writtenRevisions.begin(); it != m_writtenRevisions.end();) {
        if (seen.contains(it.key())) {
            ++it;
            continue;
        }
        QFile::remove(snapshotPath(it.key()));
        it = m_writtenRevisions.erase(it);
    }
    if (!anyModified)
        return;

    if (!ensureSessionFolder()) {
        if (!m_writeFailing)
            qWarning() << "Recovery: couldn't write snapshots to" << m_sessionDir
                       << "the folder cannot be created";
        m_writeFailing = true;
        return;
    }
    for (SermonBuilder* editor : editors) {
        if (!editor->isModified())
            continue;
        const QString id = editor->recoveryId();
        const int revision = editor->editRevision();
        const auto written = m_writtenRevisions.constFind(id);
        if (written != m_writtenRevisions.cend() && written.value() == revision)
            continue;
        if (writeSnapshot(editor, snapshotPath(id)))
            m_writtenRevisions.insert(id, revision);
    }
}

void RecoveryManager::editorSaved(SermonBuilder* editor)
{
    if (!editor || editor->isModified() || m_sessionDir.isEmpty())
        return;
    const QString id = editor->recoveryId();
    const QString path = snapshotPath(id);
    if (QFile::exists(path) && !QFile::remove(path)) {
        // Kept in the list: the next tick tries again.
        qWarning() << "Recovery: couldn't delete the snapshot of a saved sermon" << path;
        return;
    }
    m_writtenRevisions.remove(id);
}

bool RecoveryManager::writeSnapshot(SermonBuilder* editor, const QString& path)
{
    QJsonObject object;
    object.insert(QStringLiteral("savedAt"), now().toString(kSavedAtFormat));
    const QJsonObject sermon = editor->recoverySnapshot();
    object.insert(QStringLiteral("sermon"), sermon);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);

    // A snapshot its reader would refuse is no recovery: the one written
    // before stays, and the next tick tries again.
    QString refusal = overReadersBudget(sermon, bytes.size());
    if (!refusal.isEmpty()) {
        if (!m_overBudget.contains(editor->recoveryId()))
            qWarning() << "Recovery: kept the previous snapshot" << path << ":" << refusal;
        m_overBudget.insert(editor->recoveryId());
        return false;
    }
    m_overBudget.remove(editor->recoveryId());

    QString reason;
    if (WholeFile::write(path, bytes, &reason)) {
        m_writeFailing = false;
        return true;
    }
    // Nothing is recorded, so the next tick tries again; one line per run
    // of failures keeps the log readable.
    if (!m_writeFailing)
        qWarning() << "Recovery: couldn't write snapshot" << path << reason;
    m_writeFailing = true;
    return false;
}

bool RecoveryManager::moveToDiscarded(const QString& path, const QString& stamp)
{
    const QString dir = discardedDir();
    const QString target = freePath(dir, stamp + QLatin1Char(' ') + QFileInfo(path).fileName());
    if (!QFileInfo(dir).isDir() || !QFile::rename(path, target)) {
        qWarning() << "Recovery: couldn't move snapshot" << path << "to" << target;
        return false;
    }
    // Kept for a while counted from now, not from the last autosave. Only a
    // regular file is opened for that: never a FIFO or a device, nor what a
    // link names.
    const QFileInfo movedInfo(target);
    QFile moved(target);
    if (movedInfo.isFile() && !movedInfo.isSymLink() && moved.open(QIODevice::ReadWrite))
        moved.setFileTime(now(), QFileDevice::FileModificationTime);
    return true;
}

QString RecoveryManager::takeStartupNotice()
{
    const QString notice = m_startupNotices.join(QLatin1Char('\n'));
    m_startupNotices.clear();
    return notice;
}

void RecoveryManager::resolveLeftovers(const QStringList& recoveredPaths,
                                       const QStringList& keptPaths)
{
    // The sermons just restored are modified with a new revision: write them
    // into this session before their old copies go.
    snapshotNow();

    const QString stamp = now().toString(kDiscardStampFormat);
    int discarded = 0;
    int kept = 0;
    for (const Item& item : std::as_const(m_leftovers)) {
        if (keptPaths.contains(item.path)) {
            ++kept;
            continue;
        }
        // Restored snapshots go aside too: should the first snapshot of this
        // session have failed, the text is still on disk.
        moveToDiscarded(item.path, stamp);
        if (!recoveredPaths.contains(item.path))
            ++discarded;
    }
    for (size_t i = 0; i < m_leftoverLocks.size(); ++i) {
        const QString& dir = m_leftoverDirs.at(int(i));
        if (snapshotFiles(dir).isEmpty()) {
            removeSessionFolder(dir, std::move(m_leftoverLocks[i]));
        } else {
            qInfo() << "Recovery: kept" << dir
                    << "for the next start: it holds a snapshot not restored or not moved";
            m_leftoverLocks[i].reset();
        }
    }
    qInfo() << "Recovery:" << recoveredPaths.size() << "sermon(s) recovered," << discarded
            << "discarded," << kept << "kept for the next start";
    m_leftoverLocks.clear();
    m_leftoverDirs.clear();
    m_leftovers.clear();
}

void RecoveryManager::deferLeftovers()
{
    m_leftoverLocks.clear();
    m_leftoverDirs.clear();
    m_leftovers.clear();
}

void RecoveryManager::endSession()
{
    m_snapshotTimer.stop();
    if (m_sessionDir.isEmpty())
        return;
    if (m_sessionLock && QFileInfo::exists(sessionLockPath())) {
        removeSessionFolder(m_sessionDir, std::move(m_sessionLock));
    } else {
        // Without the lock the folder may not be ours alone: only our own
        // snapshots go, and the folder when nothing else is left in it.
        for (auto it = m_writtenRevisions.cbegin(); it != m_writtenRevisions.cend(); ++it)
            QFile::remove(snapshotPath(it.key()));
        m_sessionLock.reset();
        QDir().rmdir(m_sessionDir);
    }
    m_writtenRevisions.clear();
    m_sessionDir.clear();
}
