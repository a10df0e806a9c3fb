// The engine's state file and what it does to local files.

#include "syncengine.h"

#include "sync/syncpathrules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cstdio>

namespace {

const char* const RootUnreadableText = "Your data folder can't be read, so nothing was synced.";

// All or nothing, and on disk before it returns.
bool saveAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// All or nothing like QSaveFile, but without waiting for the disk: a temporary
// file beside the target, renamed over it. The progress saves of a run use
// it; should the machine lose power, the state is at worst older or empty,
// and an older or empty state loses nothing (every file is merged again).
bool replaceWithoutSync(const QString& path, const QByteArray& bytes)
{
#ifdef Q_OS_UNIX
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    file.setAutoRemove(false);
    return true;
#else
    return saveAtomically(path, bytes);
#endif
}

void appendJsonString(QByteArray& out, const QString& text)
{
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.append('\\');
            out.append(c);
        } else if (u < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out.append("\\u00");
            out.append(hex[u >> 4]);
            out.append(hex[u & 0xf]);
        } else {
            out.append(c);
        }
    }
    out.append('"');
}

bool existsOrIsLink(const QString& absolutePath)
{
    const QFileInfo info(absolutePath);
    return info.exists() || info.isSymLink();
}

} // namespace

qint64 SyncEngine::integerOr(const QJsonValue& value, qint64 fallback)
{
    return value.isDouble() ? value.toInteger(fallback) : fallback;
}

bool SyncEngine::readWhole(const QString& absolutePath, QByteArray& out)
{
    QFile file(absolutePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    out = bytes;
    return true;
}

// The state is written often during a run (every feed page and every few
// uploads), so it is put together directly rather than through a JSON tree;
// loadState() reads it back with QJsonDocument.
QByteArray SyncEngine::stateJson(qint64 cursor, const QMap<QString, Entry>& files)
{
    QByteArray out;
    out.reserve(64 + files.size() * 200);
    out.append("{\"cursor\":");
    out.append(QByteArray::number(cursor));
    out.append(",\"files\":{");
    bool first = true;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        if (!first)
            out.append(',');
        first = false;
        appendJsonString(out, it.key());
        out.append(":{\"path\":");
        appendJsonString(out, it->path);
        out.append(",\"version\":");
        out.append(QByteArray::number(it->version));
        out.append(",\"hash\":");
        appendJsonString(out, it->hash);
        out.append(",\"mtime\":");
        out.append(QByteArray::number(it->mtime));
        out.append(",\"size\":");
        out.append(QByteArray::number(it->size));
        out.append('}');
    }
    out.append("}}");
    return out;
}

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
    return writeState(true);
}

bool SyncEngine::saveProgress()
{
    return writeState(false);
}

bool SyncEngine::writeState(bool durable)
{
    const QByteArray json = stateJson(m_cursor, m_files);
    if (m_job.statePath.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(m_job.statePath).absolutePath());
    return durable ? saveAtomically(m_job.statePath, json)
                   : replaceWithoutSync(m_job.statePath, json);
}

QString SyncEngine::absolute(const QString& relativePath) const
{
    return m_job.root + QLatin1Char('/') + relativePath;
}

bool SyncEngine::rootIsReadable(QString* error) const
{
    const QFileInfo root(m_job.root);
    if (root.isDir() && root.isReadable() && root.isExecutable())
        return true;
    *error = QString::fromLatin1(RootUnreadableText);
    return false;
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
    return saveAtomically(abs, bytes);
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
