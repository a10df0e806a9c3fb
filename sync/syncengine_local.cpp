// The engine's state file and what it does to local files.

#include "syncengine.h"

#include "sync/synccrypto.h"
#include "sync/syncpathrules.h"
#include "sync/syncpayload.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <limits>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

const char* const RootUnreadableText = "Your data folder can't be read, so nothing was synced.";
const char* const RootRefusedText =
    "Your data folder isn't the one this computer synced before (it may have been moved, or its "
    "disk isn't connected), so nothing was synced. If you moved it, move it back or connect its "
    "disk. To sync this folder instead, sign out and sign in again; files that differ are kept as "
    "conflict copies.";
constexpr int RootIdBytes = 16;

bool isLowerHex(const QString& text, qsizetype size)
{
    if (text.size() != size)
        return false;
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
              || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

bool isRootId(const QString& text) { return isLowerHex(text, RootIdBytes * 2); }

bool isSha256Hex(const QString& text) { return isLowerHex(text, 64); }

// All or nothing like WholeFile::write, but without waiting for the disk: a temporary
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
    return WholeFile::write(path, bytes);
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

// The index of the first component of the path that does not exist under
// the root (the number of components when all do).
int firstMissingComponent(const QString& root, const QStringList& parts)
{
    QString current = root;
    for (int i = 0; i < parts.size(); ++i) {
        current += QLatin1Char('/') + parts.at(i);
        if (!existsOrIsLink(current))
            return i;
    }
    return int(parts.size());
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
    StoredState state;
    state.cursor = cursor;
    state.files = files;
    state.rootId = rootId;
    state.retry = retry;
    return stateJson(state);
}

namespace {

template <typename Value, typename Append>
void appendJsonMap(QByteArray& out, const char* key, const QMap<QString, Value>& map,
                   Append appendValue)
{
    if (map.isEmpty())
        return;
    out.append(",\"");
    out.append(key);
    out.append("\":{");
    bool first = true;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (!first)
            out.append(',');
        first = false;
        appendJsonString(out, it.key());
        out.append(':');
        appendValue(out, it.value());
    }
    out.append('}');
}

void appendNumber(QByteArray& out, qint64 value) { out.append(QByteArray::number(value)); }

} // namespace

QByteArray SyncEngine::stateJson(const StoredState& state)
{
    QByteArray out;
    out.reserve(64 + state.files.size() * 200);
    out.append("{\"cursor\":");
    out.append(QByteArray::number(state.cursor));
    out.append(",\"files\":{");
    bool first = true;
    for (auto it = state.files.constBegin(); it != state.files.constEnd(); ++it) {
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
    if (!state.rootId.isEmpty()) {
        out.append(",\"rootId\":");
        appendJsonString(out, state.rootId);
    }
    appendJsonMap(out, "retry", state.retry, appendNumber);
    appendJsonMap(out, "retryTooLong", state.retryTooLong, appendJsonString);
    appendJsonMap(out, "tombs", state.tombs, appendNumber);
    appendJsonMap(out, "olderKept", state.olderKept, appendNumber);
    appendJsonMap(out, "removed", state.removed, appendJsonString);
    if (!state.removedLast.isEmpty()) {
        out.append(",\"removedLast\":");
        appendJsonString(out, state.removedLast);
    }
    if (state.resetAt > 0) {
        out.append(",\"resetAt\":");
        out.append(QByteArray::number(state.resetAt));
    }
    if (state.genFloor > 0) {
        out.append(",\"genFloor\":");
        out.append(QByteArray::number(state.genFloor));
    }
    if (!state.keyId.isEmpty()) {
        out.append(",\"keyId\":");
        appendJsonString(out, state.keyId);
    }
    if (!state.restoreId.isEmpty()) {
        out.append(",\"restoreId\":");
        appendJsonString(out, state.restoreId);
    }
    if (state.announceRestore >= 0) {
        out.append(",\"announceRestore\":");
        out.append(QByteArray::number(state.announceRestore));
    }
    if (state.fromStart)
        out.append(",\"fromStart\":true");
    out.append('}');
    return out;
}

SyncEngine::StoredState SyncEngine::parseState(const QByteArray& json)
{
    StoredState result;
    const QJsonObject state = QJsonDocument::fromJson(json).object();
    result.cursor = qMax<qint64>(0, integerOr(state.value(QStringLiteral("cursor")), 0));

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
        result.files.insert(it.key(), entry);
    }

    const QString rootId = state.value(QStringLiteral("rootId")).toString();
    if (isRootId(rootId))
        result.rootId = rootId;
    const QJsonObject retry = state.value(QStringLiteral("retry")).toObject();
    for (auto it = retry.constBegin(); it != retry.constEnd(); ++it) {
        const qint64 version = integerOr(it.value(), 0);
        if (isServerFileName(it.key()) && version > 0)
            result.retry.insert(it.key(), version);
    }
    // A name waits for its path to fit only while it waits at all.
    const QJsonObject tooLong = state.value(QStringLiteral("retryTooLong")).toObject();
    for (auto it = tooLong.constBegin(); it != tooLong.constEnd(); ++it) {
        const QString path = it.value().toString();
        if (result.retry.contains(it.key()) && isSafeRelativePath(path))
            result.retryTooLong.insert(it.key(), path);
    }
    const QJsonObject tombs = state.value(QStringLiteral("tombs")).toObject();
    for (auto it = tombs.constBegin(); it != tombs.constEnd(); ++it) {
        const qint64 gen = integerOr(it.value(), 0);
        if (isServerFileName(it.key()) && gen > 0 && !result.files.contains(it.key()))
            result.tombs.insert(it.key(), gen);
    }
    // Kept with the entry it belongs to, and dropped with it.
    const QJsonObject olderKept = state.value(QStringLiteral("olderKept")).toObject();
    for (auto it = olderKept.constBegin(); it != olderKept.constEnd(); ++it) {
        const qint64 gen = integerOr(it.value(), 0);
        if (gen > 0 && result.files.contains(it.key()))
            result.olderKept.insert(it.key(), gen);
    }
    // The text removed at a name is known only beside its tomb.
    const QJsonObject removed = state.value(QStringLiteral("removed")).toObject();
    for (auto it = removed.constBegin(); it != removed.constEnd(); ++it) {
        const QString hash = it.value().toString();
        if (result.tombs.contains(it.key()) && isSha256Hex(hash))
            result.removed.insert(it.key(), hash);
    }
    const QString removedLast = state.value(QStringLiteral("removedLast")).toString();
    if (isServerFileName(removedLast))
        result.removedLast = removedLast;
    result.resetAt = qMax<qint64>(0, integerOr(state.value(QStringLiteral("resetAt")), 0));
    // Never below a tomb it holds, whatever the file says.
    result.genFloor = qMax<qint64>(0, integerOr(state.value(QStringLiteral("genFloor")), 0));
    for (const qint64 gen : qAsConst(result.tombs))
        result.genFloor = qMax(result.genFloor, gen);
    const QString keyId = state.value(QStringLiteral("keyId")).toString();
    if (isServerFileName(keyId))
        result.keyId = keyId;
    const QString restoreId = state.value(QStringLiteral("restoreId")).toString();
    if (isRootId(restoreId))
        result.restoreId = restoreId;
    result.announceRestore = integerOr(state.value(QStringLiteral("announceRestore")), -1);
    if (result.announceRestore < 0)
        result.announceRestore = -1;
    result.fromStart = state.value(QStringLiteral("fromStart")).toBool();
    return result;
}

QByteArray SyncEngine::readStateFile(bool* unusable)
{
    *unusable = false;
    const QString path = m_job.statePath;
    const QFileInfo info(path);
    if (path.isEmpty() || (!info.exists() && !info.isSymLink()))
        return {};
    // Checked before it is opened: a FIFO would block the run, a folder or
    // a huge file would never make a state worth reading.
    if (info.isFile() && info.size() <= m_stateBudget) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Grown since the look: still never more than the budget.
        const QByteArray json = file.read(m_stateBudget + 1);
        if (json.size() <= m_stateBudget)
            return json;
    }
    *unusable = true;
    const QString aside = path + QStringLiteral(".set-aside");
    const QFileInfo earlier(aside);
    if (earlier.isDir() && !earlier.isSymLink())
        QDir(aside).removeRecursively();
    else if (earlier.exists() || earlier.isSymLink())
        QFile::remove(aside);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0)
        qWarning().noquote() << "Sync set its unreadable records aside as" << aside;
    else
        qWarning().noquote() << "Sync couldn't read or set aside its records at" << path;
    // The texts kept for those records go with them.
    const QString bases = basesFolder(path);
    const QString basesAside = bases + QStringLiteral(".set-aside");
    removeBasesFolder(basesAside);
    if (QFileInfo(bases).exists() || QFileInfo(bases).isSymLink())
        ::rename(QFile::encodeName(bases).constData(), QFile::encodeName(basesAside).constData());
    return {};
}

void SyncEngine::loadState()
{
    bool unusable = false;
    const QByteArray json = readStateFile(&unusable);
    StoredState state = parseState(json);
    m_signInStateKept = false;
    // Without keys nothing is synced and nothing of the kept state is judged.
    if (m_job.afterSignIn && !unusable && !m_keyId.isEmpty()) {
        // Kept over a sign-out: used only when made with this key for this
        // folder (not moved, not another account's), and then merged again
        // from the start of the feed as after a reset.
        QString markerId;
        const bool same = !state.keyId.isEmpty() && state.keyId == m_keyId
            && !state.rootId.isEmpty() && readRootMarker(&markerId) && markerId == state.rootId;
        if (!same)
            state = StoredState();
        m_signInStateKept = same && !state.files.isEmpty();
    }
    m_cursor = state.cursor;
    m_files = std::move(state.files);
    m_rootId = state.rootId;
    m_retry = std::move(state.retry);
    m_retryTooLong = std::move(state.retryTooLong);
    m_olderKept = std::move(state.olderKept);
    m_resetAt = state.resetAt;
    m_genFloor = state.genFloor;
    m_restoreId = state.restoreId;
    m_announceRestore = state.announceRestore;
    m_fromStart = state.fromStart;
    m_tombs.clear();
    m_tombOrder.clear();
    // Before the tombs: one dropped past their bound takes its record along.
    m_removed = std::move(state.removed);
    m_removedLast = state.removedLast;
    for (auto it = state.tombs.constBegin(); it != state.tombs.constEnd(); ++it)
        setTomb(it.key(), it.value());
    // Those found by an earlier run go with the other deletions.
    m_deleteAgain.clear();
    if (m_signInStateKept)
        forgetFeedPosition();
    if (unusable) {
        const QString line = QStringLiteral(
            "This computer's sync records could not be read, so every file was compared again.");
        emit progress(line);
        qWarning().noquote() << "Sync:" << line;
    }
}

void SyncEngine::forgetFeedPosition()
{
    m_cursor = 0;
    for (Entry& entry : m_files)
        entry.version = 0;
    m_retry.clear();
    m_retryTooLong.clear();
}

void SyncEngine::setTomb(const QString& name, qint64 gen)
{
    const auto found = m_tombs.find(name);
    if (found != m_tombs.end()) {
        if (found.value() >= gen)
            return;
        m_tombOrder.erase({found.value(), name});
        found.value() = gen;
    } else {
        m_tombs.insert(name, gen);
    }
    m_tombOrder.insert({gen, name});
    m_genFloor = qMax(m_genFloor, gen);
    // Past the bound the lowest go: only a replay at such a name loses its
    // refusal, and a new file there still goes above it through the floor.
    while (m_tombs.size() > MaxTombs) {
        const auto lowest = m_tombOrder.begin();
        m_tombs.remove(lowest->second);
        m_removed.remove(lowest->second);
        m_tombOrder.erase(lowest);
    }
}

void SyncEngine::removeTomb(const QString& name)
{
    const auto found = m_tombs.find(name);
    if (found == m_tombs.end())
        return;
    m_tombOrder.erase({found.value(), name});
    m_tombs.erase(found);
    m_removed.remove(name);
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
    StoredState state;
    state.cursor = m_cursor;
    state.files = m_files;
    state.rootId = m_rootId;
    state.retry = m_retry;
    state.retryTooLong = m_retryTooLong;
    state.tombs = m_tombs;
    state.olderKept = m_olderKept;
    state.removed = m_removed;
    state.removedLast = m_removedLast;
    state.resetAt = m_resetAt;
    state.genFloor = m_genFloor;
    state.keyId = m_keyId;
    state.restoreId = m_restoreId;
    state.announceRestore = m_announceRestore;
    state.fromStart = m_fromStart;
    const QByteArray json = stateJson(state);
    if (m_job.statePath.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(m_job.statePath).absolutePath());
    const bool written = durable ? WholeFile::write(m_job.statePath, json)
                                 : replaceWithoutSync(m_job.statePath, json);
    if (written)
        removeUnnamedBases();
    return written;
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
    return firstLinkOn(relativePath).isEmpty();
}

QString SyncEngine::firstLinkOn(const QString& relativePath) const
{
    QString current = m_job.root;
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    for (int i = 0; i < parts.size(); ++i) {
        current += QLatin1Char('/') + parts.at(i);
        const QFileInfo info(current);
        if (info.isSymLink())
            return parts.mid(0, i + 1).join(QLatin1Char('/'));
        if (!info.exists())
            return {};
    }
    return {};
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

bool SyncEngine::writeLocal(const QString& relativePath, const QByteArray& bytes,
                            const WholeFile::Options& options)
{
    if (!isLinkFree(relativePath))
        return false;
    const QString abs = absolute(relativePath);
    const QFileInfo info(abs);
    if (info.isDir())
        return false;
    if (!QDir().mkpath(info.path()))
        return false;
    return WholeFile::write(abs, bytes, nullptr, options);
}

bool SyncEngine::writeLocal(const QString& relativePath, const QByteArray& bytes,
                            const LocalRead& read, bool* changed)
{
    *changed = false;
    WholeFile::Options options;
    options.beforeReplace = [this, &relativePath, &read, changed](QString* reason) {
        if (stillAsRead(relativePath, read))
            return true;
        *changed = true;
        *reason = QStringLiteral("the file changed while sync was updating it");
        return false;
    };
    return writeLocal(relativePath, bytes, options);
}

bool SyncEngine::stillAsRead(const QString& relativePath, const LocalRead& read) const
{
    if (m_beforeLocalCheck)
        m_beforeLocalCheck(relativePath);
    const QString abs = absolute(relativePath);
    if (!read.exists)
        return !existsOrIsLink(abs);
    // The content first, then time and size: a save while the file is read
    // moves at least one of them.
    QByteArray bytes;
    if (!QFileInfo(abs).isFile() || !readWhole(abs, bytes) || sha256Hex(bytes) != read.hash)
        return false;
    const QFileInfo info(abs);
    return info.size() == read.size && info.lastModified().toMSecsSinceEpoch() == read.mtime;
}

bool SyncEngine::moveAside(const QString& relativePath, const QString& folder,
                           const LocalRead* read, bool* changed)
{
    if (changed)
        *changed = false;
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

    // The last look before the move, without leaving folders behind when
    // the file stays.
    if (read && !stillAsRead(relativePath, *read)) {
        if (changed)
            *changed = true;
        return false;
    }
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
    return ::conflictCopyPath(m_job.root, relativePath, m_job.deviceLabel, now());
}

namespace {

// The names a conflict copy of the file may have, whichever computer made
// it, in whichever minute, with any counter. The base name and suffix are
// split as the copy's own name splits them; a name shortened to fit the
// file system is not recognised, and another copy is then made.
QRegularExpression conflictCopyPattern(const QString& relativePath)
{
    const QString marker = QStringLiteral("LABEL");
    const QString sample =
        conflictCopyCandidate(relativePath, marker, QDateTime(QDate(2000, 1, 1), QTime(0, 0)), 1,
                              std::numeric_limits<int>::max() / 4);
    const QString fileName = sample.mid(sample.lastIndexOf(QLatin1Char('/')) + 1);
    const QString part = QStringLiteral(" (conflict from %1 2000-01-01 00.00)").arg(marker);
    const int at = fileName.lastIndexOf(part);
    if (at < 0)
        return QRegularExpression();
    return QRegularExpression(
        QLatin1Char('^') + QRegularExpression::escape(fileName.left(at))
        + QStringLiteral(R"( \(conflict from .+ \d{4}-\d\d-\d\d \d\d\.\d\d(?: \d+)?\))")
        + QRegularExpression::escape(fileName.mid(at + part.size())) + QLatin1Char('$'));
}

} // namespace

bool SyncEngine::keepCopy(const QString& relativePath, const QByteArray& bytes, QString* copy,
                          bool* changed)
{
    *changed = false;
    const int slash = relativePath.lastIndexOf(QLatin1Char('/'));
    const QString folder = relativePath.left(slash + 1);
    const QRegularExpression pattern = conflictCopyPattern(relativePath);
    const QFileInfo folderInfo(absolute(folder));
    if (pattern.isValid() && !pattern.pattern().isEmpty() && folderInfo.isDir()
        && isLinkFree(relativePath)) {
        const QFileInfoList beside =
            QDir(folderInfo.filePath()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo& info : beside) {
            // Only same-size ones are read.
            if (info.isSymLink() || info.size() != bytes.size()
                || !pattern.match(info.fileName()).hasMatch())
                continue;
            QByteArray held;
            if (readWhole(info.filePath(), held) && held == bytes) {
                *copy = folder + info.fileName();
                return true;
            }
        }
    }
    *copy = conflictCopyPath(relativePath);
    const LocalRead absent;
    return writeLocal(*copy, bytes, absent, changed);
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
    removeTomb(name);
}

void SyncEngine::dropDeletedEntry(const QString& name, qint64 version)
{
    const auto entry = m_files.constFind(name);
    if (entry == m_files.constEnd())
        return;
    // The text removed, kept beside the tomb: a restored server that lists
    // it again gets the deletion again.
    if (isSha256Hex(entry->hash)) {
        m_removed.insert(name, entry->hash);
        m_removedLast = name;
    }
    setTomb(name, qMax(entry->gen, version));
    forgetEntry(name);
}

void SyncEngine::forgetEntry(const QString& name)
{
    m_files.remove(name);
    m_olderKept.remove(name);
}

bool SyncEngine::isMadeAtStartup(const QString& relativePath)
{
    for (const char* path : FilesMadeAtStartup) {
        if (relativePath == QLatin1String(path))
            return true;
    }
    return false;
}

bool SyncEngine::keepReplacedCopy(const QString& relativePath, const QByteArray& bytes)
{
    m_copyStoppedByLink = {};
    // A link on the way to the copy (a linked "Cache") is never written
    // through; the failed save names it.
    const auto stopped = [this, &relativePath](const QString& copy) {
        const QString link = firstLinkOn(copy);
        if (!link.isEmpty())
            m_copyStoppedByLink = {relativePath, link};
        return false;
    };
    const QString folder = QString::fromLatin1(ReplacedCopiesFolder);
    if (m_replacedFolder.isEmpty()) {
        const QString stamp = now().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
        QString chosen;
        for (int n = 1; n < 10000 && chosen.isEmpty(); ++n) {
            const QString candidate = folder + QLatin1Char('/') + stamp
                + (n == 1 ? QString() : QStringLiteral(" %1").arg(n));
            if (!existsOrIsLink(absolute(candidate)))
                chosen = candidate;
        }
        // The marker comes first: a folder holding copies always says that
        // this program made it, and may remove it when it is old.
        if (chosen.isEmpty())
            return stopped(folder);
        const QString marker = chosen + QLatin1Char('/') + QString::fromLatin1(ReplacedCopiesMarker);
        if (!writeLocal(marker, QByteArray()))
            return stopped(marker);
        m_replacedFolder = chosen;
        m_replacedAnnounced = false;
    }

    const int slash = relativePath.lastIndexOf(QLatin1Char('/'));
    const QString dir = relativePath.left(slash + 1);
    const QString fileName = relativePath.mid(slash + 1);
    const int dot = fileName.indexOf(QLatin1Char('.'), 1);
    const QString base = dot < 0 ? fileName : fileName.left(dot);
    const QString suffix = dot < 0 ? QString() : fileName.mid(dot);
    QString target;
    for (int n = 1; n < 10000 && target.isEmpty(); ++n) {
        const QString candidate = m_replacedFolder + QLatin1Char('/') + dir + base
            + (n == 1 ? QString() : QStringLiteral(" %1").arg(n)) + suffix;
        if (!existsOrIsLink(absolute(candidate)))
            target = candidate;
    }
    if (target.isEmpty())
        return stopped(m_replacedFolder + QLatin1Char('/') + relativePath);
    if (!writeLocal(target, bytes))
        return stopped(target);
    if (!m_replacedAnnounced) {
        m_replacedAnnounced = true;
        const QString line =
            QStringLiteral("Replaced files were kept in \"%1\".").arg(m_replacedFolder);
        emit progress(line);
        qInfo().noquote() << "Sync:" << line;
    }
    return true;
}

void SyncEngine::removeOldReplacedCopies()
{
    const QString folder = QString::fromLatin1(ReplacedCopiesFolder);
    const QFileInfo top(absolute(folder));
    if (!top.isDir() || !isLinkFree(folder))
        return;
    const QDateTime limit = now().addDays(-ReplacedCopiesKeepDays);
    const QFileInfoList runs =
        QDir(top.filePath()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& run : runs) {
        if (run.isSymLink())
            continue;
        // Folders without the marker were set aside by earlier versions
        // and may hold the only copy of a file: they stay.
        const QFileInfo marker(run.filePath() + QLatin1Char('/')
                               + QString::fromLatin1(ReplacedCopiesMarker));
        if (marker.isSymLink() || !marker.isFile() || marker.lastModified() >= limit)
            continue;
        if (!QDir(run.filePath()).removeRecursively())
            qWarning().noquote() << "Sync couldn't remove the old replaced files in"
                                 << run.filePath();
    }
}

namespace {

// Run folders are named by the time of their run, with " 2", " 3", ... for
// more in the same second: ordered by that time, then that number.
bool runFolderBefore(const QString& a, const QString& b)
{
    const auto split = [](const QString& name) {
        const int space = name.indexOf(QLatin1Char(' '), 11);
        bool isNumber = false;
        const int n = space < 0 ? 1 : name.mid(space + 1).toInt(&isNumber);
        return space < 0 || !isNumber ? qMakePair(name, 1) : qMakePair(name.left(space), n);
    };
    return split(a) < split(b);
}

} // namespace

void SyncEngine::trimReplacedCopies()
{
    const QString folder = QString::fromLatin1(ReplacedCopiesFolder);
    const QFileInfo top(absolute(folder));
    if (!top.isDir() || !isLinkFree(folder))
        return;
    struct Copy {
        QString absolutePath;
        QString path; // relative to its run folder
        qint64 size = 0;
    };
    struct RunFolder {
        QString name;
        QString absolutePath;
        QList<Copy> copies;
    };
    QList<RunFolder> runs;
    qint64 total = 0;
    const QString marker = QString::fromLatin1(ReplacedCopiesMarker);
    const QFileInfoList entries =
        QDir(top.filePath()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        // Only what this program made, and never the folder of this run.
        const QFileInfo markerInfo(entry.filePath() + QLatin1Char('/') + marker);
        if (entry.isSymLink() || markerInfo.isSymLink() || !markerInfo.isFile()
            || folder + QLatin1Char('/') + entry.fileName() == m_replacedFolder)
            continue;
        RunFolder run;
        run.name = entry.fileName();
        run.absolutePath = entry.filePath();
        const QString prefix = run.absolutePath + QLatin1Char('/');
        // Sizes only: nothing is read.
        QDirIterator it(run.absolutePath, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            Copy copy;
            copy.absolutePath = info.filePath();
            copy.path = copy.absolutePath.mid(prefix.size());
            if (copy.path == marker)
                continue;
            copy.size = info.isSymLink() ? 0 : info.size();
            total += copy.size;
            run.copies.append(copy);
        }
        runs.append(run);
    }
    if (total <= m_replacedBudget)
        return;
    std::sort(runs.begin(), runs.end(), [](const RunFolder& a, const RunFolder& b) {
        return runFolderBefore(a.name, b.name);
    });
    // The newest copy of each path is in the latest run folder holding it.
    QHash<QString, int> newest;
    for (int i = 0; i < runs.size(); ++i) {
        for (const Copy& copy : qAsConst(runs.at(i).copies))
            newest.insert(copy.path, i);
    }
    for (int i = 0; i < runs.size() && total > m_replacedBudget; ++i) {
        const RunFolder& run = runs.at(i);
        bool kept = false;
        for (const Copy& copy : run.copies) {
            if (total <= m_replacedBudget || newest.value(copy.path) == i
                || isMadeAtStartup(copy.path)) {
                kept = true;
                continue;
            }
            if (QFile::remove(copy.absolutePath))
                total -= copy.size;
            else
                kept = true;
        }
        // A folder left with only its marker goes.
        if (!kept && !QDir(run.absolutePath).removeRecursively())
            qWarning().noquote() << "Sync couldn't remove the replaced files in"
                                 << run.absolutePath;
    }
}

bool SyncEngine::nameTooLongHere(const QString& relativePath) const
{
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    const int missing = firstMissingComponent(m_job.root, parts);
    if (missing >= parts.size())
        return false;
    QString parent = m_job.root;
    for (int i = 0; i < missing; ++i)
        parent += QLatin1Char('/') + parts.at(i);
    // From here on nothing exists: the names are checked against the file
    // system of the last folder that does.
    const qint64 max = fileNameMaxBytes(parent);
    for (int j = missing; j < parts.size(); ++j) {
        if (QFile::encodeName(parts.at(j)).size() > max)
            return true;
    }
    return false;
}

namespace {

QString linkReason(const QString& link)
{
    return QStringLiteral("\"%1\" is a symbolic link, and sync never writes through links.")
        .arg(link);
}

} // namespace

QString SyncEngine::trashFailedText(const QString& relativePath, const QString& fallback) const
{
    QString link = firstLinkOn(relativePath);
    if (link.isEmpty())
        link = firstLinkOn(QStringLiteral("Cache/sync-trash"));
    if (link.isEmpty())
        return fallback;
    return QStringLiteral("Couldn't move \"%1\" to the sync trash: ").arg(relativePath)
        + linkReason(link);
}

QString SyncEngine::saveFailedText(const QString& relativePath, const QString& fallback) const
{
    const QString quotedPath = QLatin1Char('"') + relativePath + QLatin1Char('"');
    const auto throughLink = [&quotedPath](const QString& link) {
        return QStringLiteral("Couldn't save %1 here: ").arg(quotedPath) + linkReason(link);
    };
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    QString current = m_job.root;
    for (int i = 0; i < parts.size(); ++i) {
        current += QLatin1Char('/') + parts.at(i);
        const QFileInfo info(current);
        if (!info.exists() && !info.isSymLink()) {
            if (nameTooLongHere(relativePath))
                return QStringLiteral(
                           "Couldn't save %1 here: its name is too long for this computer.")
                    .arg(quotedPath);
            return fallback;
        }
        if (info.isSymLink())
            return throughLink(parts.mid(0, i + 1).join(QLatin1Char('/')));
        const bool last = i == parts.size() - 1;
        if (last ? info.isDir() : !info.isDir())
            return QStringLiteral(
                       "Couldn't save %1 here: something else with that name is in the way.")
                .arg(quotedPath);
    }
    // The path itself is fine; the copy of what it held could not be kept.
    if (m_copyStoppedByLink.first == relativePath)
        return throughLink(m_copyStoppedByLink.second);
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
    return WholeFile::write(absolute(name), id.toLatin1() + '\n');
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
        // The files the program recreates at start-up prove nothing.
        qint64 known = 0;
        qint64 present = 0;
        for (const Entry& entry : qAsConst(m_files)) {
            if (isMadeAtStartup(entry.path))
                continue;
            ++known;
            if (existsOrIsLink(absolute(entry.path)))
                ++present;
        }
        adopt = 2 * present >= known;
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
