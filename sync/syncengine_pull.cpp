// The first half of a run: the change feed and the downloads.

#include "syncengine.h"

#include "sync/synccrypto.h"
#include "sync/syncpathrules.h"
#include "sync/syncpayload.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace {

const char* const UndecryptableText = "Skipped a file that couldn't be decrypted.";
const char* const RefusedText =
    "A file from another computer couldn't be read here, so it wasn't downloaded.";
const char* const FeedTooLargeText =
    "The server sent a list of changes too large for this computer to read.";
const char* const ResetTakenText =
    "The sync server said it lost its records (restored from a backup?); every file was compared "
    "again and nothing newer was replaced.";
const char* const ResetTooSoonText =
    "The sync server said again that it lost its records, less than a day after the last time, "
    "so nothing was synced. Sync will try again tomorrow.";
const char* const CorruptedText =
    "A download was corrupted in transit; it will be retried next sync.";
const char* const FeedTooLongText = "The server's list of changes is longer than one sync reads; "
                                    "the rest follows at the next sync.";

bool isRestoreId(const QString& text)
{
    static const QRegularExpression id(QStringLiteral("^[0-9a-f]{32}$"));
    return id.match(text).hasMatch();
}

QString quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

QString cannotSaveText(const QString& path)
{
    return QStringLiteral("Couldn't save %1 here (is it open in another program?).").arg(quoted(path));
}

QString cannotKeepBothText(const QString& path)
{
    return QStringLiteral("Couldn't save both versions of %1.").arg(quoted(path));
}

QString cannotTrashText(const QString& path)
{
    return QStringLiteral("Couldn't move %1 to the sync trash.").arg(quoted(path));
}

QString olderCopyText(const QString& path, const QString& copy)
{
    return QStringLiteral("An older copy of %1 came from the server; it was kept as %2.")
        .arg(quoted(path), quoted(copy));
}

QString deletedCopyText(const QString& path)
{
    return QStringLiteral(
               "An old copy of %1, deleted since, came from the server; it was not restored.")
        .arg(quoted(path));
}

QString deletedHereKeptText(const QString& path)
{
    return QStringLiteral("%1 was deleted here, but the server holds another text of it (an older "
                          "one, or one written on another computer), so that text was kept.")
        .arg(quoted(path));
}

QString changedHereText(const QString& path)
{
    return QStringLiteral("%1 changed here while sync was updating it; both versions are kept at "
                          "the next sync.")
        .arg(quoted(path));
}

} // namespace

bool SyncEngine::deferChange(const QString& name, qint64 version, const QString& message,
                             bool deletion)
{
    addRunMessage(message);
    m_retry.insert(name, qMax(version, m_retry.value(name, 0)));
    if (deletion)
        m_retryDeletions.insert(name);
    else
        m_retryDeletions.remove(name);
    return true;
}

bool SyncEngine::deferWrite(const QString& name, qint64 version, const QString& failedPath,
                            const QString& fallback)
{
    if (nameTooLongHere(failedPath))
        m_retryTooLong.insert(name, failedPath);
    else
        m_retryTooLong.remove(name);
    return deferChange(name, version, saveFailedText(failedPath, fallback));
}

bool SyncEngine::waitForServer(const QString& name, qint64 version, const Reply& reply,
                               QString* error)
{
    const bool corrupted = reply.status == 200;
    if (!m_serverWaits.contains(name) && m_serverWaits.size() >= m_serverWaitBudget) {
        if (corrupted) {
            *error = QString::fromLatin1(CorruptedText);
            return false;
        }
        return failRequest(reply, QStringLiteral("Downloading a file"), error);
    }
    m_serverWaits.insert(name);
    const auto entry = m_files.constFind(name);
    QString message;
    if (entry == m_files.constEnd()) {
        message = corrupted ? QString::fromLatin1(CorruptedText)
                            : QStringLiteral("Downloading a new file failed (HTTP %1); it will be "
                                             "tried again at the next sync.")
                                  .arg(reply.status);
    } else if (corrupted) {
        message = QStringLiteral("The download of %1 was corrupted in transit; it, and any change "
                                 "made here to it, waits for the next sync.")
                      .arg(quoted(entry->path));
    } else {
        message = QStringLiteral("Downloading %1 failed (HTTP %2); it, and any change made here to "
                                 "it, waits for the next sync.")
                      .arg(quoted(entry->path), QString::number(reply.status));
    }
    return deferChange(name, version, message);
}

bool SyncEngine::refuseDownload(const QString& name, qint64 version, const char* why)
{
    skipUnreadable(why);
    addRunMessage(QString::fromLatin1(RefusedText));
    const auto entry = m_files.find(name);
    if (entry != m_files.end() && entry->version < version)
        entry->version = version;
    return true;
}

void SyncEngine::skipUnreadable(const char* why)
{
    // A hostile server can list any number of these: the run says so once,
    // and the log gets one line per reason when the run ends.
    if (!m_unreadableAnnounced) {
        m_unreadableAnnounced = true;
        emit progress(QString::fromLatin1(UndecryptableText));
    }
    ++m_unreadableCounts[QString::fromLatin1(why)];
}

void SyncEngine::logSkippedCounts()
{
    for (auto it = m_unreadableCounts.constBegin(); it != m_unreadableCounts.constEnd(); ++it)
        qWarning().noquote() << QStringLiteral("Sync skipped %1 server file(s) %2.")
                                    .arg(QString::number(it.value()), it.key());
    m_unreadableCounts.clear();
}

void SyncEngine::applyDeletion(const QString& name, qint64 version)
{
    const auto entry = m_files.find(name);
    if (entry == m_files.end()) {
        // Nothing here, but the name's lineage goes on above the deletion, so
        // a replayed older version is refused and a new file continues from it.
        setTomb(name, version);
        return;
    }
    // Deleted before the text here was uploaded (a reset replays the whole
    // feed): the text is newer, and the file and its entry stay. An entry
    // that holds a server version takes the deletion's, as a kept edit
    // does, so the next upload goes on the tombstone rather than on a
    // version the server no longer has; one the server has not confirmed
    // since a reset stays unconfirmed.
    if (version < entry->gen) {
        if (entry->version > 0)
            entry->version = qMax(entry->version, version);
        return;
    }
    const QString path = entry->path;
    const QString abs = absolute(path);
    const QFileInfo info(abs);
    if (!info.exists() && !info.isSymLink()) {
        dropDeletedEntry(name, version);
        return;
    }
    LocalRead read;
    read.exists = true;
    read.mtime = info.lastModified().toMSecsSinceEpoch();
    read.size = info.size();
    QByteArray local;
    const bool readable = info.isFile() && isLinkFree(path) && readWhole(abs, local);
    if (readable)
        read.hash = sha256Hex(local);
    bool changed = false;
    if (readable && read.hash == entry->hash) {
        if (moveAside(path, QStringLiteral("sync-trash"), &read, &changed)) {
            m_changedPaths.append(path);
            dropDeletedEntry(name, version);
            return;
        }
        if (!changed) {
            deferChange(name, version, trashFailedText(path, cannotTrashText(path)), true);
            return;
        }
    }
    // Edited here since the last sync (also while it was being moved): the
    // file stays, and its next upload, based on the deletion, brings it back.
    const auto kept = m_files.find(name);
    if (kept != m_files.end())
        kept->version = qMax(kept->version, version);
}

bool SyncEngine::takeReset(ResetCause cause, const QString& markerId)
{
    // A server that forgets at every run would cost a full comparison (and
    // a copy per old text) each time.
    if (!resetAllowed())
        return false;
    m_resetAt = now().toMSecsSinceEpoch();
    forgetFeedPosition();
    m_refusedNames.clear();
    if (cause == ResetCause::Marker) {
        // Another computer announced this restore: nothing to announce.
        m_restoreId = markerId;
        m_announceRestore = -1;
    } else {
        // The computers whose cursors lie below the head learn of it only
        // from a marker above the uploads of this run. Its base is set when
        // the re-read lists the marker this computer holds.
        m_announceRestore = 0;
    }
    const QString line = QString::fromLatin1(ResetTakenText);
    emit progress(line);
    qInfo().noquote() << "Sync:" << line;
    return true;
}

bool SyncEngine::readRestoreMarker(qint64 version, bool* restart, QString* error)
{
    *restart = false;
    const Reply reply = call("GET", QStringLiteral("/api/v1/files/") + m_markerName, MaxBlobBytes);
    if (reply.tooLarge && !m_cancelRequested) {
        skipUnreadable("(a restore marker larger than any marker)");
        return true;
    }
    if (reply.status == 404)
        return true;
    // A marker the server can't serve is passed over: a refused upload
    // still tells this computer of the restore.
    if (downloadReplyWaits(reply)) {
        skipUnreadable("(a restore marker the server could not serve)");
        return true;
    }
    if (reply.status != 200)
        return failRequest(reply, QStringLiteral("Downloading a file"), error);
    QByteArray payload;
    QString path;
    QByteArray bytes;
    if (!SyncCrypto::open(reply.body, m_contentKey, payload, m_markerName.toLatin1())
        || !unpackPayload(payload, path, bytes) || path != QLatin1String(RestoreMarkerPath)
        || !isRestoreId(QString::fromLatin1(bytes))) {
        skipUnreadable("(not a restore marker)");
        return true;
    }
    const QString id = QString::fromLatin1(bytes);
    if (m_fromStart) {
        // A read from the start lists the marker of every restore before:
        // held, never taken. After a reset of this computer's own, the
        // marker it already held says the backup kept it: the new one goes
        // on its version. Any other means another computer announced.
        if (m_announceRestore >= 0 && id == m_restoreId) {
            m_announceRestore = version;
        } else {
            m_restoreId = id;
            m_announceRestore = -1;
        }
        return true;
    }
    if (id == m_restoreId)
        return true;
    // Waiting to announce: another computer did so first.
    if (m_announceRestore >= 0) {
        m_restoreId = id;
        m_announceRestore = -1;
        return true;
    }
    if (!takeReset(ResetCause::Marker, id)) {
        m_restoreId = id;
        return true;
    }
    *restart = true;
    return true;
}

bool SyncEngine::pull(QString* error)
{
    bool resetTaken = false;
    // Names the feed listed in this pull: a refused upload's file it does
    // not list means the server forgot.
    QSet<QString> listed;
    // Those listed at a version other than their entry's, and whether the
    // feed listed any file at all: what the pull left as it was is checked
    // against the server after the last page.
    QSet<QString> changed;
    bool listedChange = false;
    // What failed before this pull is tried again after the feed; what fails
    // during it has just been tried.
    const QMap<QString, qint64> waitingBefore = m_retry;
    while (!m_cancelRequested) {
        emit progress(QStringLiteral("Checking for changes..."));
        const qint64 sentCursor = m_cursor;
        if (sentCursor == 0)
            m_fromStart = true;
        const Reply reply =
            call("GET", QStringLiteral("/api/v1/changes?since=") + QString::number(sentCursor),
                 MaxFeedPageBytes);
        if (reply.tooLarge && !m_cancelRequested) {
            *error = QString::fromLatin1(FeedTooLargeText);
            return false;
        }
        if (reply.status != 200)
            return failRequest(reply, QStringLiteral("Checking for changes"), error);
        ++m_feedPagesRead;

        const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
        if (!doc.isObject())
            return malformedFeed(error);
        const QJsonObject page = doc.object();

        // The server answered: before anything is applied (a reset forgets
        // the known files, so it waits too), the folder must be the right one.
        if (!m_rootChecked && !checkRoot(error))
            return false;

        if (page.value(QStringLiteral("reset")).toBool()) {
            // One full re-read per pull; a server that keeps resetting would
            // otherwise keep this run going for ever.
            if (resetTaken)
                return malformedFeed(error);
            if (!takeReset(ResetCause::Server)) {
                m_keepStateAsIs = true;
                *error = QString::fromLatin1(ResetTooSoonText);
                return false;
            }
            resetTaken = true;
            continue;
        }

        const qint64 pageCursor = integerOr(page.value(QStringLiteral("cursor")), -1);
        const QJsonValue changesValue = page.value(QStringLiteral("changes"));
        const bool more = page.value(QStringLiteral("more")).toBool();
        if (pageCursor < 0 || !(changesValue.isArray() || changesValue.isUndefined()))
            return malformedFeed(error);
        const QJsonArray changes = changesValue.toArray();
        // A page that promises more must bring something and move on.
        if (more && (pageCursor <= sentCursor || changes.isEmpty()))
            return malformedFeed(error);

        int count = 0;
        bool restart = false;
        for (const QJsonValue& item : changes) {
            ++count;
            if (m_cancelRequested)
                return true;

            const QJsonObject change = item.toObject();
            const QString name = change.value(QStringLiteral("name")).toString();
            if (!isServerFileName(name)) {
                skipUnreadable("(not a server file name)");
                continue;
            }
            const qint64 version = integerOr(change.value(QStringLiteral("version")), 0);
            const bool deleted = change.value(QStringLiteral("deleted")).toBool();
            listed.insert(name);
            if (name == m_markerName) {
                if (deleted)
                    continue;
                if (!readRestoreMarker(version, &restart, error))
                    return false;
                if (restart)
                    break;
                continue;
            }
            listedChange = true;
            const auto known = m_files.constFind(name);
            if (known == m_files.constEnd() || known->version != version)
                changed.insert(name);
            // Versions only grow: a known file listed below the version this
            // computer synced means the server lost that version.
            if (known != m_files.constEnd() && version < known->version && !m_fromStart
                && !resetTaken && takeReset(ResetCause::Forgotten)) {
                restart = true;
                break;
            }
            // A newer change takes the place of one waiting to be tried
            // again; should it fail too, it waits in its turn.
            const auto waiting = m_retry.find(name);
            if (waiting != m_retry.end() && waiting.value() <= version) {
                m_retry.erase(waiting);
                m_retryDeletions.remove(name);
                m_retryTooLong.remove(name);
            }

            if (deleted) {
                applyDeletion(name, version);
                continue;
            }

            const auto entry = m_files.constFind(name);
            if (entry != m_files.constEnd() && entry->version >= version)
                continue;

            emit progress(QStringLiteral("Downloading changes (%1 of %2)...")
                              .arg(QString::number(count), QString::number(changes.size())));
            if (!applyRemote(name, version, error))
                return false;
        }

        if (restart) {
            // One reset per pull: the re-read starts at 0 and holds every
            // marker it lists.
            if (resetTaken)
                return malformedFeed(error);
            resetTaken = true;
            saveProgress();
            continue;
        }

        m_cursor = pageCursor;
        const bool readFromStart = m_fromStart;
        if (!more)
            m_fromStart = false;
        // A refused upload of a file the whole feed since the last pull does
        // not list: its version is one the server no longer knows.
        if (!more && !m_refusedNames.isEmpty()) {
            bool forgotten = false;
            for (const QString& name : qAsConst(m_refusedNames))
                forgotten = forgotten || (!listed.contains(name) && m_files.contains(name));
            m_refusedNames.clear();
            if (forgotten && !resetTaken && takeReset(ResetCause::Refused)) {
                resetTaken = true;
                saveProgress();
                continue;
            }
        }
        if (!more && !readFromStart && !resetTaken) {
            bool forgotten = false;
            if (!forgottenAfterFeed(listed, changed, listedChange, &forgotten, error))
                return false;
            if (m_cancelRequested)
                return true;
            if (forgotten && takeReset(ResetCause::Forgotten)) {
                resetTaken = true;
                saveProgress();
                continue;
            }
        }
        saveProgress();
        if (!more)
            return retryDeferred(waitingBefore, error);
        // The saved cursor lets the next run go on from here.
        if (m_feedPagesRead >= m_feedPageBudget) {
            *error = QString::fromLatin1(FeedTooLongText);
            return false;
        }
    }
    return true;
}

bool SyncEngine::forgottenAfterFeed(const QSet<QString>& listed, const QSet<QString>& changed,
                                    bool listedChange, bool* forgotten, QString* error)
{
    *forgotten = false;
    // Form a: this computer's last uploads lie above everything the
    // restored server numbered since.
    for (const Entry& entry : qAsConst(m_files)) {
        if (entry.version > m_cursor) {
            *forgotten = true;
            return true;
        }
    }
    // Form b: another computer's change took the number of a forgotten
    // upload or deletion. An unchanged folder with an empty feed costs
    // nothing more.
    if (!listedChange)
        return true;
    // The newest entry the server should still hold as recorded here, and
    // whose file is as synced: a file changed here, waiting or too large
    // to fetch again is told by its upload, its retry or not at all.
    QList<QPair<qint64, QString>> candidates;
    for (auto it = m_files.constBegin(); it != m_files.constEnd(); ++it) {
        const Entry& entry = it.value();
        if (entry.gen <= 0 || entry.version <= 0 || entry.mtime <= 0 || entry.size < 0
            || entry.size > MaxCheckedFileBytes || changed.contains(it.key())
            || m_retry.contains(it.key()))
            continue;
        candidates.append({entry.version, it.key()});
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const auto& left, const auto& right) { return left.first > right.first; });
    for (const auto& candidate : qAsConst(candidates)) {
        const Entry entry = m_files.value(candidate.second);
        const QFileInfo info(absolute(entry.path));
        if (!info.isFile() || info.isSymLink() || !isLinkFree(entry.path)
            || info.lastModified().toMSecsSinceEpoch() != entry.mtime || info.size() != entry.size)
            continue;
        qint64 gen = 0;
        QString hash;
        const Served served = fetchServed(candidate.second, &gen, &hash, error);
        if (served == Served::Failed)
            return false;
        if (served == Served::Gone
            || (served == Served::Text
                && (gen < entry.gen || (gen == entry.gen && hash != entry.hash))))
            return feedListsOrFails(candidate.second, forgotten, error);
        break;
    }
    // A computer that only deleted: the text it removed last is served
    // again.
    const QString name = m_removedLast;
    if (m_cancelRequested || name.isEmpty() || listed.contains(name) || m_files.contains(name)
        || !m_removed.contains(name) || !m_tombs.contains(name))
        return true;
    qint64 gen = 0;
    QString hash;
    const Served served = fetchServed(name, &gen, &hash, error);
    if (served == Served::Failed)
        return false;
    if (served == Served::Text && gen <= m_tombs.value(name))
        return feedListsOrFails(name, forgotten, error);
    return true;
}

SyncEngine::Served SyncEngine::fetchServed(const QString& name, qint64* gen, QString* hash,
                                           QString* error)
{
    const Reply reply = call("GET", QStringLiteral("/api/v1/files/") + name,
                             MaxCheckedFileBytes + 4 + MaxPayloadHeaderBytes + 40);
    if (reply.tooLarge && !m_cancelRequested)
        return Served::Unknown;
    if (reply.status == 404)
        return Served::Gone;
    // What the server says of this file alone proves nothing; a failure of
    // the connection or the session ends the run as any request's does.
    if (downloadReplyWaits(reply))
        return Served::Unknown;
    if (reply.status != 200) {
        failRequest(reply, QStringLiteral("Checking for changes"), error);
        return Served::Failed;
    }
    QByteArray payload;
    QString path;
    QByteArray bytes;
    PayloadLineage lineage;
    if (!SyncCrypto::open(reply.body, m_contentKey, payload, name.toLatin1())
        || !unpackPayload(payload, path, bytes, &lineage)
        || SyncCrypto::serverFileName(m_nameKey, path) != name)
        return Served::Unknown;
    *gen = lineage.gen;
    *hash = sha256Hex(bytes);
    return Served::Text;
}

bool SyncEngine::feedListsOrFails(const QString& name, bool* forgotten, QString* error)
{
    // A change made meanwhile by another computer (a save or a deletion of
    // the name just fetched) is listed here; it is applied by the next pull.
    qint64 since = m_cursor;
    while (!m_cancelRequested && m_feedPagesRead < m_feedPageBudget) {
        const Reply reply =
            call("GET", QStringLiteral("/api/v1/changes?since=") + QString::number(since),
                 MaxFeedPageBytes);
        if (reply.status != 200)
            return m_cancelRequested
                || failRequest(reply, QStringLiteral("Checking for changes"), error);
        ++m_feedPagesRead;
        // A page that can't be read proves nothing.
        const QJsonObject page = QJsonDocument::fromJson(reply.body).object();
        if (page.value(QStringLiteral("reset")).toBool())
            return true;
        const QJsonArray changes = page.value(QStringLiteral("changes")).toArray();
        for (const QJsonValue& item : changes) {
            if (item.toObject().value(QStringLiteral("name")).toString() == name)
                return true;
        }
        const qint64 pageCursor = integerOr(page.value(QStringLiteral("cursor")), -1);
        if (!page.value(QStringLiteral("more")).toBool()) {
            *forgotten = pageCursor >= 0;
            return true;
        }
        if (pageCursor <= since || changes.isEmpty())
            return true;
        since = pageCursor;
    }
    return true;
}

bool SyncEngine::retryDeferred(const QMap<QString, qint64>& waiting, QString* error)
{
    for (auto it = waiting.constBegin(); it != waiting.constEnd(); ++it) {
        if (m_cancelRequested)
            return true;
        const QString& name = it.key();
        const qint64 version = it.value();
        // Replaced by a newer change of the feed, or already taken.
        if (m_retry.value(name, -1) != version)
            continue;
        // A name too long for this computer is not downloaded again until
        // its path fits (a shorter folder, another file system).
        const auto tooLong = m_retryTooLong.constFind(name);
        if (tooLong != m_retryTooLong.constEnd()) {
            if (nameTooLongHere(tooLong.value())) {
                addRunMessage(saveFailedText(tooLong.value(), QString()));
                continue;
            }
            m_retryTooLong.erase(tooLong);
        }
        m_retry.remove(name);
        const bool deletion = m_retryDeletions.remove(name);
        const auto entry = m_files.constFind(name);
        if (entry != m_files.constEnd() && entry->version >= version)
            continue;
        if (deletion) {
            applyDeletion(name, version);
            continue;
        }
        // A file the server still can't serve waits again; only a listed
        // deletion deletes.
        if (!applyRemote(name, version, error)) {
            m_retry.insert(name, version);
            return false;
        }
    }
    saveProgress();
    return true;
}

bool SyncEngine::applyRemote(const QString& name, qint64 version, QString* error)
{
    const Reply reply = call("GET", QStringLiteral("/api/v1/files/") + name, MaxBlobBytes);
    if (reply.tooLarge && !m_cancelRequested)
        return refuseDownload(name, version, "(larger than any file sync uploads)");
    // A file the feed lists and the server can't serve (a 404 too) waits,
    // named, and any edit of it here waits with it.
    if (downloadReplyWaits(reply))
        return waitForServer(name, version, reply, error);
    if (reply.status != 200)
        return failRequest(reply, QStringLiteral("Downloading a file"), error);

    QByteArray payload;
    if (!SyncCrypto::open(reply.body, m_contentKey, payload, name.toLatin1()))
        return refuseDownload(name, version, "(does not open with this account's key)");
    QString path;
    QByteArray remote;
    PayloadLineage lineage;
    if (!unpackPayload(payload, path, remote, &lineage))
        return refuseDownload(name, version, "(no readable payload)");
    payload.clear();
    if (!isSafeRelativePath(path) || isExcludedSyncPath(path))
        return refuseDownload(name, version, "(a path sync must not write)");
    if (SyncCrypto::serverFileName(m_nameKey, path) != name)
        return refuseDownload(name, version, "(stored under another file's name)");
    if (!isPortableName(path)) {
        addRunMessage(QStringLiteral(
            "A file from another computer has a name this computer can't use, so it wasn't downloaded."));
        return true;
    }

    const QString remoteHash = sha256Hex(remote);
    const QString abs = absolute(path);
    const QFileInfo info(abs);
    const bool exists = info.exists() || info.isSymLink();
    const auto entry = m_files.constFind(name);
    const bool known = entry != m_files.constEnd();

    // A deleted file's older version served again: the deletion stands. The
    // tomb takes the version, so the next edit anywhere goes above it.
    // Read from the feed's start (after a reset or a sign-in), a name this
    // computer removed itself, with nothing at its path, is told apart by
    // the text: the very text removed means the server forgot the deletion,
    // which goes up again; another text (the backup's older one, an edit
    // made elsewhere) is kept as a new file and named.
    bool keptDeletedHere = false;
    const auto tomb = m_tombs.constFind(name);
    if (!known && tomb != m_tombs.constEnd() && lineage.gen <= tomb.value()) {
        // Also in a later read than the one from the start, within a day
        // of the reset taken here: once the restored server did not list
        // the name, a computer that held the text, or wrote another there
        // before the restore, sends it up again, and its gen stays below
        // the tomb of the deletion here.
        const auto removed = m_removed.constFind(name);
        if (removed == m_removed.constEnd() || exists || (!m_fromStart && resetAllowed())) {
            setTomb(name, version);
            addRunMessage(deletedCopyText(path));
            return true;
        }
        if (removed.value() == remoteHash) {
            // No time or size: nothing stands at the path. The record goes
            // with the tomb and is written again once the DELETE is taken.
            recordEntry(name, path, version, remoteHash, tomb.value(), 0, -1);
            m_deleteAgain.insert(name);
            return true;
        }
        keptDeletedHere = true;
    }

    // An entry not confirmed by this server (after a reset) whose text is
    // not newer than the one here: the server's copy is the entry's own or
    // older. The entry takes the version, and the upload pass sends the
    // local text (or its deletion) above it.
    if (known && entry->version == 0 && !exists && lineage.gen > 0 && lineage.gen <= entry->gen) {
        Entry& kept = m_files[name];
        kept.version = version;
        return true;
    }
    if (known && remoteHash == entry->hash) {
        const bool sameHere = exists && info.isFile() && isLinkFree(path) && entry->mtime > 0
            && info.lastModified().toMSecsSinceEpoch() == entry->mtime
            && info.size() == entry->size;
        if (!exists || !sameHere) {
            // The entry's own text: nothing to write. A file edited or
            // deleted here since goes up (or away) above this version.
            Entry& kept = m_files[name];
            kept.version = version;
            kept.gen = qMax(kept.gen, lineage.gen);
            keepBase(name, path, remoteHash, remote);
            return true;
        }
    }

    // What was read, time and size first: the file must still be so when
    // it is replaced.
    LocalRead read;
    read.exists = exists;
    if (exists) {
        read.mtime = info.lastModified().toMSecsSinceEpoch();
        read.size = info.size();
    }
    QByteArray local;
    const bool readable = exists && info.isFile() && isLinkFree(path) && readWhole(abs, local);
    const QString localHash = readable ? sha256Hex(local) : QString();
    read.hash = localHash;
    bool olderCopy = false;
    bool changed = false;

    if (readable && localHash == remoteHash) {
        // Case a: this computer already holds these bytes.
    } else if (known && readable
               && isOlderThanLocal(lineage.gen, lineage.base, entry->gen, entry->hash)) {
        // An older copy served again: the newer text stays where it is and
        // the older one becomes a conflict copy, once per generation. The
        // entry takes the served version, so the next upload puts the local
        // text back over it.
        olderCopy = true;
        if (lineage.gen > m_olderKept.value(name, 0)) {
            QString copy;
            if (!keepCopy(path, remote, &copy, &changed))
                return deferChange(name, version,
                                   changed ? changedHereText(path)
                                           : saveFailedText(copy, cannotKeepBothText(path)));
            m_olderKept.insert(name, lineage.gen);
            m_changedPaths.append(copy);
            addCopyKept(copy, olderCopyText(path, copy));
        }
    } else if (!exists || (known && readable && localHash == entry->hash)
               || (!known && readable && isMadeAtStartup(path))) {
        // Case b: nothing here, or unchanged here since the last sync, or a
        // file the program made at start-up before it ever synced. What it
        // held is kept in the cache first.
        if (exists && !keepReplacedCopy(path, local))
            return deferWrite(name, version, path, cannotSaveText(path));
        if (!writeLocal(path, remote, read, &changed)) {
            if (changed)
                return deferChange(name, version, changedHereText(path));
            return deferWrite(name, version, path, cannotSaveText(path));
        }
        m_changedPaths.append(path);
    } else if (!readable) {
        // Something that can't be read (a folder, a link, a locked file) is
        // never written over.
        return deferWrite(name, version, path, cannotSaveText(path));
    } else {
        // A record store: both sides' records, merged at the path.
        if (const auto store = RecordMerge::storeForPath(path)) {
            if (const std::optional<bool> merged = mergeRecordStore(
                    name, version, path, *store, remote, remoteHash, lineage.gen, local, read))
                return *merged;
        }
        // Changed on both sides, or made on both under one name (never
        // synced here): keep both, and the copy goes up in this run.
        QString copy;
        if (!keepCopy(path, local, &copy, &changed))
            return deferChange(name, version,
                               changed ? changedHereText(path)
                                       : saveFailedText(copy, cannotKeepBothText(path)));
        if (!writeLocal(path, remote, read, &changed)) {
            m_changedPaths.append(copy);
            if (changed)
                return deferChange(name, version, changedHereText(path));
            return deferWrite(name, version, path, cannotKeepBothText(path));
        }
        m_changedPaths.append(path);
        m_changedPaths.append(copy);
    }

    if (olderCopy) {
        // The local file is not what the entry now describes, so its time
        // and size must not let the upload pass skip it; its generation
        // stays, and the upload goes above it.
        Entry& kept = m_files[name];
        kept.version = version;
        kept.hash = remoteHash;
        kept.mtime = 0;
        kept.size = -1;
    } else {
        recordEntry(name, path, version, remoteHash, lineage.gen);
    }
    keepBase(name, path, remoteHash, remote);
    if (keptDeletedHere)
        addCopyKept(path, deletedHereKeptText(path));
    return true;
}

std::optional<bool> SyncEngine::mergeRecordStore(const QString& name, qint64 version,
                                                 const QString& path, RecordMerge::Store store,
                                                 const QByteArray& remote,
                                                 const QString& remoteHash, qint64 gen,
                                                 const QByteArray& local, const LocalRead& read)
{
    std::optional<QByteArray> base;
    const auto entry = m_files.constFind(name);
    // An entry a reset left unconfirmed: its text may be one the restored
    // server forgot, so a record missing there was not deleted by anyone.
    // Without the base both sides' records are kept.
    if (entry != m_files.constEnd() && entry->version > 0)
        base = readBase(name, entry->hash, store);
    const RecordMerge::Result merge = RecordMerge::merge(store, base, remote, local);
    if (!merge.ok) {
        qInfo().noquote() << QStringLiteral("Sync: %1 was not merged record by record (%2); both "
                                            "versions are kept whole.")
                                 .arg(path, merge.error);
        return std::nullopt;
    }

    bool changed = false;
    QString copy;
    if (!merge.copy.isEmpty()) {
        if (!keepCopy(path, merge.copy, &copy, &changed))
            return deferChange(name, version,
                               changed ? changedHereText(path)
                                       : saveFailedText(copy, cannotKeepBothText(path)));
        m_changedPaths.append(copy);
        afterMergeStep(path, MergeStep::Copy);
    }
    if (!keepReplacedCopy(path, local))
        return deferWrite(name, version, path, cannotKeepBothText(path));
    afterMergeStep(path, MergeStep::Replaced);
    if (!writeLocal(path, merge.merged, read, &changed)) {
        if (changed)
            return deferChange(name, version, changedHereText(path));
        return deferWrite(name, version, path, cannotKeepBothText(path));
    }
    m_changedPaths.append(path);
    afterMergeStep(path, MergeStep::Merged);

    // No time or size: the upload pass reads the merge and sends it on the
    // server's version, with a generation above both.
    recordEntry(name, path, version, remoteHash, gen, 0, -1);
    keepBase(name, path, remoteHash, remote);
    afterMergeStep(path, MergeStep::Base);

    if (copy.isEmpty()) {
        const QString line =
            QStringLiteral("Merged the changes made here and on another computer to %1.").arg(path);
        emit progress(line);
        qInfo().noquote() << "Sync:" << line;
    } else {
        addCopyKept(copy,
                    QStringLiteral("%1 was changed here and on another computer. Both were "
                                   "merged; where both changed the same entry (%2), the other "
                                   "computer's version was kept and this one's is in \"%3\".")
                        .arg(path, RecordMerge::namesText(merge.names), copy));
    }
    return true;
}
