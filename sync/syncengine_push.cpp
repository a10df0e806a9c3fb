// The second half of a run: uploads and deletions.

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
#include <QSet>

namespace {

QString notPortableText(const QString& path)
{
    return QLatin1Char('"') + shownSyncPath(path) + QLatin1Char('"')
           + QStringLiteral(" has a name other computers can't use (e.g. a line break or one of "
                            "< > : \" | ? *). Rename it to sync it.");
}

QString cannotSaveText(const QString& path)
{
    return QStringLiteral("Couldn't save \"%1\" here (is it open in another program?).").arg(path);
}

QString sameNameText(const QString& left, const QString& synced)
{
    return QStringLiteral("\"%1\" and \"%2\" are the same name on other computers; rename one to "
                          "sync it.")
        .arg(left, synced);
}

bool isNfc(const QString& path) { return path.normalized(QString::NormalizationForm_C) == path; }

QString fileNameOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

bool SyncEngine::push(bool* again, QString* error)
{
    QSet<QString> seen;
    QStringList tooLarge;
    QList<QPair<QString, QString>> putBackFiles;  // server name, path
    int uploads = 0;
    m_conflictedPaths.clear();
    // Nothing goes up or away before the data root has been checked.
    if (!m_rootChecked)
        return true;
    // Sent before any upload, so the deletion takes a version below the
    // generation of every text written elsewhere after it: those stay.
    QSet<QString> deletedFirst;
    if (!deleteAgain(&deletedFirst, again, error))
        return false;

    const QString prefix = m_job.root + QLatin1Char('/');
    // Files only; hidden files and folders are left out and links to folders
    // are not followed.
    // The walk first keeps each name's path: two paths that differ only in
    // how an accent is encoded are two files here but one name on the
    // server, and which of them syncs must be known before either goes up.
    struct Walked {
        QFileInfo info;
        QString path;
        QString name;
    };
    QList<Walked> walked;
    QHash<QString, qsizetype> byName;
    QDirIterator it(m_job.root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (!m_cancelRequested && it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue;
        const QString filePath = info.filePath();
        if (!filePath.startsWith(prefix))
            continue;
        const QString path = filePath.mid(prefix.size());
        if (isExcludedSyncPath(path) || !isSafeRelativePath(path))
            continue;
        if (!isPortableName(path)) {
            addRunMessage(notPortableText(path));
            continue;
        }
        const QString name = SyncCrypto::serverFileName(m_nameKey, path);
        if (name.isEmpty())
            continue;
        const auto other = byName.constFind(name);
        if (other == byName.constEnd()) {
            byName.insert(name, walked.size());
            walked.append({info, path, name});
            continue;
        }
        Walked& kept = walked[other.value()];
        const auto entry = m_files.constFind(name);
        const bool newWins = entry != m_files.constEnd()
            ? path == entry->path && kept.path != entry->path
            : isNfc(path) && !isNfc(kept.path);
        const QString left = newWins ? kept.path : path;
        if (newWins)
            kept = {info, path, name};
        addRunMessage(sameNameText(left, kept.path));
    }

    for (const Walked& file : qAsConst(walked)) {
        if (m_cancelRequested)
            break;
        const QFileInfo& info = file.info;
        const QString filePath = info.filePath();
        const QString& path = file.path;
        const QString& name = file.name;
        seen.insert(name);
        // A newer version waits to be written here: an upload would only be
        // refused, and the file is merged once that version can be saved.
        if (m_retry.contains(name))
            continue;
        // Time and size are taken before the file is read, so an edit made
        // while it uploads still looks changed to the next run.
        const qint64 mtime = info.lastModified().toMSecsSinceEpoch();
        const qint64 size = info.size();
        const auto found = m_files.find(name);
        const bool known = found != m_files.end();
        // An entry the server has not confirmed since a reset goes up again
        // whatever its time and size: the restored server may lack it.
        const bool unconfirmed = known && found->version == 0;
        if (known && !unconfirmed && found->mtime == mtime && found->size == size)
            continue;
        if (size > MaxFileBytes) {
            tooLarge.append(path);
            continue;
        }

        QByteArray content;
        if (!readWhole(filePath, content))
            continue;
        if (content.size() > MaxFileBytes) {
            tooLarge.append(path);
            continue;
        }

        const QString hash = sha256Hex(content);
        if (known && !unconfirmed && found->hash == hash) {
            found->mtime = mtime;
            found->size = size;
            continue;
        }

        // Dated before the text it last synced: put back from an older copy.
        // Nothing is done to it before the walk is over and the state that
        // makes it safe is on disk.
        // A time recorded in the future (a clock that ran ahead) says
        // nothing about an edit made since it was set right.
        if (known && !unconfirmed && found->mtime > 0 && mtime < found->mtime
            && found->mtime <= m_runStartMs) {
            putBackFiles.append({name, path});
            continue;
        }

        if (!upload(name, path, std::move(content), hash, mtime, size, &uploads, &tooLarge, again,
                    error))
            return false;
    }

    if (m_cancelRequested)
        return true;

    // A folder that vanished or can't be listed would make every known file
    // look deleted.
    if (!rootIsReadable(error))
        return false;

    if (!putBackFiles.isEmpty()
        && !putBack(putBackFiles, &seen, &uploads, &tooLarge, again, error))
        return false;

    const QStringList names = m_files.keys();
    for (const QString& name : names) {
        // A folder put back from a copy lacks the files made since: none
        // of them is taken for deleted in this run.
        if (m_cancelRequested || m_putBackRun)
            break;
        // Seen in the walk, sent before it, or a newer version waits to be
        // written here.
        if (seen.contains(name) || deletedFirst.contains(name) || m_retry.contains(name))
            continue;
        const auto entry = m_files.constFind(name);
        if (entry == m_files.constEnd() || !isGoneLocally(entry->path))
            continue;
        // Not on the server since its reset: nothing to delete there.
        if (entry->version == 0) {
            dropDeletedEntry(name, 0);
            continue;
        }

        emit progress(QStringLiteral("Removing deleted files..."));
        bool dropped = false;
        if (!sendDeletion(name, &dropped, again, error))
            return false;
    }

    if (!tooLarge.isEmpty()) {
        m_endedTooLarge = true;
        *error = QStringLiteral("%1 file(s) are larger than 99 MB and weren't synced (e.g. %2).")
                     .arg(QString::number(tooLarge.size()), tooLarge.first());
        return false;
    }
    return true;
}

bool SyncEngine::deleteAgain(QSet<QString>* sent, bool* again, QString* error)
{
    const QSet<QString> names = std::exchange(m_deleteAgain, {});
    for (const QString& name : names) {
        if (m_cancelRequested)
            return true;
        const auto entry = m_files.constFind(name);
        // Only while nothing stands at the path: a file made there since
        // goes up on the listed version instead. An entry a reset left
        // unconfirmed goes with the other deletions.
        if (entry == m_files.constEnd() || entry->version <= 0 || m_retry.contains(name)
            || !isGoneLocally(entry->path))
            continue;
        const QString path = entry->path;
        sent->insert(name);
        bool dropped = false;
        if (!sendDeletion(name, &dropped, again, error))
            return false;
        if (!dropped)
            continue;
        const QString line = QStringLiteral("Deleted \"%1\" on the server again: it was deleted "
                                            "here before the server was restored.")
                                 .arg(path);
        emit progress(line);
        qInfo().noquote() << "Sync:" << line;
    }
    return true;
}

bool SyncEngine::sendDeletion(const QString& name, bool* dropped, bool* again, QString* error)
{
    *dropped = false;
    const Entry entry = m_files.value(name);
    const Reply reply = call("DELETE", QStringLiteral("/api/v1/files/") + name, MaxFeedPageBytes,
                             QByteArray(), {{"X-Base-Version", QByteArray::number(entry.version)}});
    if (reply.status == 409) {
        *again = true;
        m_conflictedPaths.append(entry.path);
        m_refusedNames.insert(name);
        return true;
    }
    if (reply.status == 200 || reply.status == 404) {
        dropDeletedEntry(name, entry.version);
        *dropped = true;
        return true;
    }
    return failRequest(reply, QStringLiteral("Removing a deleted file"), error);
}

bool SyncEngine::putBack(const QList<QPair<QString, QString>>& files, QSet<QString>* seen,
                         int* uploads, QStringList* tooLarge, bool* again, QString* error)
{
    m_putBackRun = true;
    *again = true;
    const QMap<QString, Entry> entriesBefore = m_files;
    const QMap<QString, qint64> retryBefore = m_retry;
    const QMap<QString, qint64> olderKeptBefore = m_olderKept;
    // The path takes the server's version again, which the next pull
    // fetches as for a missing file; until then the name waits and is never
    // taken for a deletion. Nothing was deleted, so no tomb.
    const auto waitForServer = [this](const QString& name) {
        const qint64 version = m_files.value(name).version;
        forgetEntry(name);
        if (version > 0)
            m_retry.insert(name, qMax(version, m_retry.value(name, 0)));
    };
    const auto restore = [&](const QString& name) {
        m_files.insert(name, entriesBefore.value(name));
        if (retryBefore.contains(name))
            m_retry.insert(name, retryBefore.value(name));
        else
            m_retry.remove(name);
        if (olderKeptBefore.contains(name))
            m_olderKept.insert(name, olderKeptBefore.value(name));
    };

    for (const auto& file : files)
        waitForServer(file.first);
    // Files made after the copy are missing from it: they wait for the
    // server's text too.
    bool missingTaken = false;
    for (auto it = entriesBefore.constBegin(); it != entriesBefore.constEnd(); ++it) {
        if (seen->contains(it.key()) || m_retry.contains(it.key()) || !isGoneLocally(it->path))
            continue;
        waitForServer(it.key());
        missingTaken = true;
    }

    // On disk before any file is renamed: a run ended at any moment from
    // here on finds these names waiting for the server, not deleted.
    if (!saveState()) {
        m_files = entriesBefore;
        m_retry = retryBefore;
        m_olderKept = olderKeptBefore;
        *error = QStringLiteral("Couldn't save sync progress on this computer.");
        return false;
    }
    if (missingTaken && !m_missingTakenAnnounced) {
        m_missingTakenAnnounced = true;
        const QString line = QStringLiteral(
            "Files missing from the folder put back from a copy were taken from the server again.");
        emit progress(line);
        qInfo().noquote() << "Sync:" << line;
    }

    for (const auto& file : files) {
        if (m_cancelRequested)
            return true;
        const QString& name = file.first;
        const QString& path = file.second;
        const QString copy = conflictCopyPath(path);
        if (!isLinkFree(copy) || !QDir().mkpath(QFileInfo(absolute(copy)).path())
            || !QFile::rename(absolute(path), absolute(copy))) {
            // Neither uploaded nor taken for deleted: the file is still there
            // with its entry and is tried again by the next run.
            restore(name);
            addRunMessage(saveFailedText(copy, cannotSaveText(path)));
            continue;
        }
        m_changedPaths.append(path);
        m_changedPaths.append(copy);
        addRunMessage(
            QStringLiteral("\"%1\" is older than the version synced before (put back from a copy?), "
                           "so it was kept as \"%2\".")
                .arg(path, copy));

        const QString copyName = SyncCrypto::serverFileName(m_nameKey, copy);
        if (copyName.isEmpty())
            continue;
        seen->insert(copyName);
        const QFileInfo info(absolute(copy));
        const qint64 mtime = info.lastModified().toMSecsSinceEpoch();
        const qint64 size = info.size();
        QByteArray content;
        if (!readWhole(info.filePath(), content))
            continue;
        const QString hash = sha256Hex(content);
        if (!upload(copyName, copy, std::move(content), hash, mtime, size, uploads, tooLarge, again,
                    error))
            return false;
    }
    return true;
}

bool SyncEngine::upload(const QString& name, const QString& path, QByteArray content,
                        const QString& hash, qint64 mtime, qint64 size, int* uploads,
                        QStringList* tooLarge, bool* again, QString* error)
{
    const auto found = m_files.constFind(name);
    const bool known = found != m_files.constEnd();
    const QString shortName = fileNameOf(path);
    emit progress(QStringLiteral("Uploading %1...").arg(shortName));
    const qint64 base = known ? found->version : 0;
    PayloadLineage lineage;
    lineage.base = known ? found->hash : QString();
    // Above every version this text replaces and every deletion of its
    // name seen here (versions come from one account counter, so no gen
    // passes them): a file new under a deleted name, or kept because it was
    // edited here, never reads as an older copy.
    // A name with neither entry nor tomb here may have had one dropped past
    // the bound: the floor goes above every tomb this computer has held.
    const auto tomb = m_tombs.constFind(name);
    qint64 floor = tomb != m_tombs.constEnd() ? tomb.value() : 0;
    if (known)
        floor = qMax(floor, qMax(found->gen, found->version));
    else if (tomb == m_tombs.constEnd())
        floor = m_genFloor;
    lineage.gen = floor + 1;
    const QByteArray sealed =
        SyncCrypto::seal(packPayload(path, content, lineage), m_contentKey, name.toLatin1());
    // A record store's text sent becomes its base once the server takes it.
    const QByteArray sent = RecordMerge::storeForPath(path) ? content : QByteArray();
    content.clear();
    const HeaderList headers = {
        {"X-Base-Version", QByteArray::number(base)},
        {"X-Content-SHA256", sha256Hex(sealed).toLatin1()},
        {"Content-Type", "application/octet-stream"},
    };
    const Reply reply =
        call("PUT", QStringLiteral("/api/v1/files/") + name, MaxFeedPageBytes, sealed, headers);

    if (reply.status == 409) {
        *again = true;
        m_conflictedPaths.append(path);
        if (known && base > 0)
            m_refusedNames.insert(name);
        return true;
    }
    if (reply.status == 507) {
        *error = QStringLiteral("Your sync storage is full, so some changes couldn't be uploaded.");
        return false;
    }
    if (reply.status == 413) {
        tooLarge->append(path);
        return true;
    }
    if (reply.status != 200)
        return failRequest(reply, QStringLiteral("Uploading ") + shortName, error);

    // Without the new version the next upload would be based on a wrong
    // one; stop and let the next run learn it from the feed.
    const qint64 newVersion =
        integerOr(QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("version")), 0);
    if (newVersion <= 0) {
        Reply garbled = reply;
        garbled.body.clear();
        return failRequest(garbled, QStringLiteral("Uploading ") + shortName, error);
    }

    recordEntry(name, path, newVersion, hash, lineage.gen, mtime, size);
    keepBase(name, path, hash, sent);
    if (++*uploads % UploadsPerStateSave == 0)
        saveProgress();
    return true;
}

bool SyncEngine::announceRestore(QString* error)
{
    const QString id = QString::fromLatin1(SyncCrypto::randomBytes(16).toHex());
    if (id.size() != 32)
        return true;
    PayloadLineage lineage;
    lineage.gen = m_announceRestore + 1;
    const QByteArray sealed = SyncCrypto::seal(
        packPayload(QString::fromLatin1(RestoreMarkerPath), id.toLatin1(), lineage), m_contentKey,
        m_markerName.toLatin1());
    const HeaderList headers = {
        {"X-Base-Version", QByteArray::number(m_announceRestore)},
        {"X-Content-SHA256", sha256Hex(sealed).toLatin1()},
        {"Content-Type", "application/octet-stream"},
    };
    const Reply reply = call("PUT", QStringLiteral("/api/v1/files/") + m_markerName,
                             MaxFeedPageBytes, sealed, headers);
    if (reply.status == 200) {
        m_restoreId = id;
        m_announceRestore = -1;
        // Nothing landed between the last page and the marker: the feed
        // need not list it here again.
        const qint64 version = integerOr(
            QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("version")), 0);
        if (version == m_cursor + 1)
            m_cursor = version;
        return true;
    }
    // Another computer announced since: the next pull lists its marker,
    // which this computer then holds.
    if (reply.status == 409)
        return true;
    if (reply.status == 507) {
        *error = QStringLiteral("Your sync storage is full, so some changes couldn't be uploaded.");
        return false;
    }
    return failRequest(reply, QStringLiteral("Uploading a file"), error);
}
