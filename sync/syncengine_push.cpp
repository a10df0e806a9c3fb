// The second half of a run: uploads and deletions.

#include "syncengine.h"

#include "sync/synccrypto.h"
#include "sync/syncpathrules.h"
#include "sync/syncpayload.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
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
    int uploads = 0;
    m_conflictedPaths.clear();
    // Nothing goes up or away before the data root has been checked.
    if (!m_rootChecked)
        return true;

    const QString prefix = m_job.root + QLatin1Char('/');
    // Files only; hidden files and folders are left out and links to folders
    // are not followed.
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
            m_skippedMessages.append(notPortableText(path));
            continue;
        }

        const QString name = SyncCrypto::serverFileName(m_nameKey, path);
        if (name.isEmpty())
            continue;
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
        if (known && found->mtime == mtime && found->size == size)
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
        if (known && found->hash == hash) {
            found->mtime = mtime;
            found->size = size;
            continue;
        }

        // Dated before the text it last synced: put back from an older copy.
        if (known && found->mtime > 0 && mtime < found->mtime) {
            content.clear();
            if (!putBack(name, path, &seen, &uploads, &tooLarge, again, error))
                return false;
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

    const QStringList names = m_files.keys();
    for (const QString& name : names) {
        if (m_cancelRequested)
            break;
        // Seen in the walk, or a newer version waits to be written here.
        if (seen.contains(name) || m_retry.contains(name))
            continue;
        const auto entry = m_files.constFind(name);
        if (entry == m_files.constEnd() || !isGoneLocally(entry->path))
            continue;

        emit progress(QStringLiteral("Removing deleted files..."));
        const Reply reply =
            call("DELETE", QStringLiteral("/api/v1/files/") + name, MaxFeedPageBytes, QByteArray(),
                 {{"X-Base-Version", QByteArray::number(entry->version)}});
        if (reply.status == 409) {
            *again = true;
            m_conflictedPaths.append(entry->path);
            continue;
        }
        if (reply.status == 200 || reply.status == 404) {
            dropDeletedEntry(name);
            continue;
        }
        return failRequest(reply, QStringLiteral("Removing a deleted file"), error);
    }

    if (!tooLarge.isEmpty()) {
        *error = QStringLiteral("%1 file(s) are larger than 99 MB and weren't synced (e.g. %2).")
                     .arg(QString::number(tooLarge.size()), tooLarge.first());
        return false;
    }
    return true;
}

bool SyncEngine::putBack(const QString& name, const QString& path, QSet<QString>* seen,
                         int* uploads, QStringList* tooLarge, bool* again, QString* error)
{
    const QString copy = conflictCopyPath(path);
    if (!isLinkFree(copy) || !QDir().mkpath(QFileInfo(absolute(copy)).path())
        || !QFile::rename(absolute(path), absolute(copy))) {
        // Neither uploaded nor taken for deleted: the file is still there
        // and is tried again by the next run.
        m_skippedMessages.append(saveFailedText(copy, cannotSaveText(path)));
        return true;
    }
    m_changedPaths.append(path);
    m_changedPaths.append(copy);
    m_skippedMessages.append(
        QStringLiteral("\"%1\" is older than the version synced before (put back from a copy?), so "
                       "it was kept as \"%2\".")
            .arg(path, copy));

    // The path takes the server's version again, which the next pull fetches
    // as for a missing file; until then the name waits and is never taken
    // for a deletion.
    const qint64 version = m_files.value(name).version;
    m_files.remove(name);
    if (version > 0)
        m_retry.insert(name, qMax(version, m_retry.value(name, 0)));
    *again = true;

    const QString copyName = SyncCrypto::serverFileName(m_nameKey, copy);
    if (copyName.isEmpty())
        return true;
    seen->insert(copyName);
    const QFileInfo info(absolute(copy));
    const qint64 mtime = info.lastModified().toMSecsSinceEpoch();
    const qint64 size = info.size();
    QByteArray content;
    if (!readWhole(info.filePath(), content))
        return true;
    const QString hash = sha256Hex(content);
    return upload(copyName, copy, std::move(content), hash, mtime, size, uploads, tooLarge, again,
                  error);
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
    // A file new under a name deleted before goes on from the deleted
    // file's generation, so it never reads as an older copy of it.
    lineage.gen = (known ? found->gen : m_tombs.value(name, 0)) + 1;
    const QByteArray sealed =
        SyncCrypto::seal(packPayload(path, content, lineage), m_contentKey, name.toLatin1());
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
    if (++*uploads % UploadsPerStateSave == 0)
        saveProgress();
    return true;
}
