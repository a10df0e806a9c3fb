// The engine's state file and what it does to local files.

#include "syncengine.h"

#include "sync/synccrypto.h"
#include "sync/syncpathrules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

const char* const RootUnreadableText = "Your data folder can't be read, so nothing was synced.";
const char* const RootRefusedText =
    "Your data folder isn't the one this computer synced before (it may have been moved, or its "
    "disk isn't connected), so nothing was synced. To sync this folder from now on, sign out and "
    "sign in again.";
constexpr int RootIdBytes = 16;

bool isRootId(const QString& text)
{
    if (text.size() != RootIdBytes * 2)
        return false;
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
              || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

// The longest file name the folder's file system takes, in bytes.
qint64 nameMax(const QString& folder)
{
#ifdef Q_OS_UNIX
    const long max = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    if (max > 0)
        return max;
#else
    Q_UNUSED(folder)
#endif
    return 255;
}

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
    return stateJson(cursor, files, QString(), {});
}

QByteArray SyncEngine::stateJson(qint64 cursor, const QMap<QString, Entry>& files,
                                 const QString& rootId, const QMap<QString, qint64>& retry)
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
        if (it->gen > 0) {
            out.append(",\"gen\":");
            out.append(QByteArray::number(it->gen));
        }
        out.append('}');
    }
    out.append('}');
    if (!rootId.isEmpty()) {
        out.append(",\"rootId\":");
        appendJsonString(out, rootId);
    }
    if (!retry.isEmpty()) {
        out.append(",\"retry\":{");
        first = true;
        for (auto it = retry.constBegin(); it != retry.constEnd(); ++it) {
            if (!first)
                out.append(',');
            first = false;
            appendJsonString(out, it.key());
            out.append(':');
            out.append(QByteArray::number(it.value()));
        }
        out.append('}');
    }
    out.append('}');
    return out;
}

void SyncEngine::loadState()
{
    m_files.clear();
    m_cursor = 0;
    m_rootId.clear();
    m_retry.clear();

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
        entry.gen = qMax<qint64>(0, integerOr(value.value(QStringLiteral("gen")), 0));
        // An entry sync could never have written (a foreign name, a path
        // leading out of the data root) would only steer deletions astray.
        if (entry.path.isEmpty() || !isServerFileName(it.key()) || !isSafeRelativePath(entry.path))
            continue;
        m_files.insert(it.key(), entry);
    }

    const QString rootId = state.value(QStringLiteral("rootId")).toString();
    if (isRootId(rootId))
        m_rootId = rootId;
    const QJsonObject retry = state.value(QStringLiteral("retry")).toObject();
    for (auto it = retry.constBegin(); it != retry.constEnd(); ++it) {
        const qint64 version = integerOr(it.value(), 0);
        if (isServerFileName(it.key()) && version > 0)
            m_retry.insert(it.key(), version);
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
    const QByteArray json = stateJson(m_cursor, m_files, m_rootId, m_retry);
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
                             const QString& hash, qint64 gen)
{
    const QFileInfo info(absolute(relativePath));
    recordEntry(name, relativePath, version, hash, gen, info.lastModified().toMSecsSinceEpoch(),
                info.size());
}

void SyncEngine::recordEntry(const QString& name, const QString& relativePath, qint64 version,
                             const QString& hash, qint64 gen, qint64 mtime, qint64 size)
{
    Entry entry;
    entry.path = relativePath;
    entry.version = version;
    entry.hash = hash;
    entry.mtime = mtime;
    entry.size = size;
    entry.gen = gen;
    m_files.insert(name, entry);
}

QString SyncEngine::saveFailedText(const QString& relativePath, const QString& fallback) const
{
    const QString quotedPath = QLatin1Char('"') + relativePath + QLatin1Char('"');
    const QString tooLong =
        QStringLiteral("Couldn't save %1 here: its name is too long for this computer.")
            .arg(quotedPath);
    const QString inTheWay =
        QStringLiteral("Couldn't save %1 here: something else with that name is in the way.")
            .arg(quotedPath);

    const QStringList parts = relativePath.split(QLatin1Char('/'));
    QString current = m_job.root;
    for (int i = 0; i < parts.size(); ++i) {
        const QString parent = current;
        current += QLatin1Char('/') + parts.at(i);
        const QFileInfo info(current);
        if (!info.exists() && !info.isSymLink()) {
            // From here on nothing exists: the names are checked against the
            // file system of the last folder that does.
            const qint64 max = nameMax(parent);
            for (int j = i; j < parts.size(); ++j) {
                if (QFile::encodeName(parts.at(j)).size() > max)
                    return tooLong;
            }
            return fallback;
        }
        if (info.isSymLink())
            return fallback;
        const bool last = i == parts.size() - 1;
        if (last ? info.isDir() : !info.isDir())
            return inTheWay;
    }
    return fallback;
}

bool SyncEngine::readRootMarker(QString* id) const
{
    const QString path = absolute(QString::fromLatin1(RootMarkerName));
    if (!QFileInfo(path).isFile() || !isLinkFree(QString::fromLatin1(RootMarkerName)))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromLatin1(file.read(256)).trimmed();
    if (!isRootId(text))
        return false;
    *id = text;
    return true;
}

bool SyncEngine::writeRootMarker(const QString& id)
{
    const QString name = QString::fromLatin1(RootMarkerName);
    if (!QDir().mkpath(m_job.root) || !isLinkFree(name) || QFileInfo(absolute(name)).isDir())
        return false;
    return saveAtomically(absolute(name), id.toLatin1() + '\n');
}

bool SyncEngine::checkRoot(QString* error)
{
    m_rootChecked = true;
    QString markerId;
    const bool marked = readRootMarker(&markerId);

    bool adopt = false;
    if (m_files.isEmpty()) {
        // Nothing known here, so nothing can be taken for deleted.
        adopt = true;
    } else if (!m_rootId.isEmpty()) {
        if (marked && markerId == m_rootId)
            return true;
    } else {
        // A state from before the marker: the folder is the one it was made
        // with when at least half of the files it knows are still there.
        qint64 present = 0;
        for (const Entry& entry : qAsConst(m_files)) {
            if (existsOrIsLink(absolute(entry.path)))
                ++present;
        }
        adopt = 2 * present >= m_files.size();
    }

    if (!adopt) {
        *error = QString::fromLatin1(RootRefusedText);
        m_rootRefused = true;
        return false;
    }
    if (marked) {
        m_rootId = markerId;
        return true;
    }
    const QString id = QString::fromLatin1(SyncCrypto::randomBytes(RootIdBytes).toHex());
    if (id.size() != RootIdBytes * 2 || !writeRootMarker(id)) {
        *error = QString::fromLatin1(RootUnreadableText);
        m_rootRefused = true;
        return false;
    }
    m_rootId = id;
    return true;
}
