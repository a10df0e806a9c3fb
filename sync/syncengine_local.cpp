// The engine's state file and what it does to local files.

#include "syncengine.h"

#include "sync/syncpathrules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

qint64 integerOr(const QJsonValue& value, qint64 fallback)
{
    return value.isDouble() ? value.toInteger(fallback) : fallback;
}

bool existsOrIsLink(const QString& absolutePath)
{
    const QFileInfo info(absolutePath);
    return info.exists() || info.isSymLink();
}

} // namespace

void SyncEngine::loadState()
{
    m_files.clear();
    m_cursor = 0;

    QFile file(m_job.statePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    m_cursor = qMax<qint64>(0, integerOr(state.value(QStringLiteral("cursor")), 0));

    const QJsonObject files = state.value(QStringLiteral("files")).toObject();
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        const QJsonObject value = it.value().toObject();
        Entry entry;
        entry.path = value.value(QStringLiteral("path")).toString();
        entry.version = integerOr(value.value(QStringLiteral("version")), 0);
        entry.hash = value.value(QStringLiteral("hash")).toString();
        entry.mtime = integerOr(value.value(QStringLiteral("mtime")), 0);
        entry.size = integerOr(value.value(QStringLiteral("size")), -1);
        // An entry sync could never have written (a foreign name, a path
        // leading out of the data root) would only steer deletions astray.
        if (entry.path.isEmpty() || !isServerFileName(it.key()) || !isSafeRelativePath(entry.path))
            continue;
        m_files.insert(it.key(), entry);
    }
}

bool SyncEngine::saveState()
{
    QJsonObject files;
    for (auto it = m_files.constBegin(); it != m_files.constEnd(); ++it) {
        QJsonObject value;
        value.insert(QStringLiteral("path"), it->path);
        value.insert(QStringLiteral("version"), it->version);
        value.insert(QStringLiteral("hash"), it->hash);
        value.insert(QStringLiteral("mtime"), it->mtime);
        value.insert(QStringLiteral("size"), it->size);
        files.insert(it.key(), value);
    }
    QJsonObject state;
    state.insert(QStringLiteral("cursor"), m_cursor);
    state.insert(QStringLiteral("files"), files);

    if (m_job.statePath.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(m_job.statePath).absolutePath());
    QSaveFile file(m_job.statePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray json = QJsonDocument(state).toJson(QJsonDocument::Compact);
    if (file.write(json) != json.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString SyncEngine::absolute(const QString& relativePath) const
{
    return m_job.root + QLatin1Char('/') + relativePath;
}

bool SyncEngine::rootIsReadable() const
{
    const QFileInfo root(m_job.root);
    return root.isDir() && root.isReadable() && root.isExecutable();
}

// No component from the data root down to the file is a symbolic link, so
// nothing read or written here reaches outside the data root. Components
// that do not exist yet are fine: they are created as real folders.
bool SyncEngine::isLinkFree(const QString& relativePath) const
{
    QString current = m_job.root;
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        const QFileInfo info(current);
        if (info.isSymLink())
            return false;
        if (!info.exists())
            return true;
    }
    return true;
}

// The file is not there, and the folder that would list it could be read:
// a file hidden by an unreadable folder is not taken for deleted.
bool SyncEngine::isGoneLocally(const QString& relativePath) const
{
    const QString abs = absolute(relativePath);
    if (existsOrIsLink(abs))
        return false;
    QString folder = QFileInfo(abs).path();
    while (folder.size() > m_job.root.size() && !existsOrIsLink(folder))
        folder = QFileInfo(folder).path();
    const QFileInfo info(folder);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

bool SyncEngine::writeLocal(const QString& relativePath, const QByteArray& bytes)
{
    if (!isLinkFree(relativePath))
        return false;
    const QString abs = absolute(relativePath);
    const QFileInfo info(abs);
    if (info.isDir())
        return false;
    if (!QDir().mkpath(info.path()))
        return false;
    QSaveFile file(abs);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool SyncEngine::moveAside(const QString& relativePath, const QString& folder)
{
    const QString source = absolute(relativePath);
    if (!isLinkFree(relativePath) || !QFileInfo(source).isFile())
        return false;

    const QString stamp = now().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    QString target;
    for (int n = 1; n < 10000; ++n) {
        const QString dir = n == 1 ? stamp : stamp + QLatin1Char(' ') + QString::number(n);
        const QString candidate = QStringLiteral("Cache/%1/%2/%3").arg(folder, dir, relativePath);
        if (!existsOrIsLink(absolute(candidate))) {
            target = candidate;
            break;
        }
    }
    if (target.isEmpty() || !isLinkFree(target))
        return false;

    const QString destination = absolute(target);
    if (!QDir().mkpath(QFileInfo(destination).path()))
        return false;
    if (QFile::rename(source, destination))
        return true;
    // Across volumes: copy, and only then remove the original.
    if (QFile::copy(source, destination)) {
        if (QFile::remove(source))
            return true;
        QFile::remove(destination);
    }
    return false;
}

QString SyncEngine::conflictCopyPath(const QString& relativePath) const
{
    const QDateTime time = now();
    for (int counter = 1;; ++counter) {
        const QString candidate = conflictCopyCandidate(relativePath, m_job.deviceLabel, time, counter);
        if (!existsOrIsLink(absolute(candidate)))
            return candidate;
    }
}

void SyncEngine::recordEntry(const QString& name, const QString& relativePath, qint64 version,
                             const QString& hash)
{
    const QFileInfo info(absolute(relativePath));
    recordEntry(name, relativePath, version, hash, info.lastModified().toMSecsSinceEpoch(),
                info.size());
}

void SyncEngine::recordEntry(const QString& name, const QString& relativePath, qint64 version,
                             const QString& hash, qint64 mtime, qint64 size)
{
    Entry entry;
    entry.path = relativePath;
    entry.version = version;
    entry.hash = hash;
    entry.mtime = mtime;
    entry.size = size;
    m_files.insert(name, entry);
}
