// The first half of a run: the change feed and the downloads.

#include "syncengine.h"

#include "sync/synccrypto.h"
#include "sync/syncpathrules.h"
#include "sync/syncpayload.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const char* const UndecryptableText = "Skipped a file that couldn't be decrypted.";

QString quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

QString cannotSaveText(const QString& path)
{
    return QStringLiteral("Couldn't save %1 here (is it open in another program?).").arg(quoted(path));
}

QString cannotReplaceText(const QString& path)
{
    return QStringLiteral("Couldn't save %1 here.").arg(quoted(path));
}

QString cannotKeepBothText(const QString& path)
{
    return QStringLiteral("Couldn't save both versions of %1.").arg(quoted(path));
}

QString cannotTrashText(const QString& path)
{
    return QStringLiteral("Couldn't move %1 to the sync trash.").arg(quoted(path));
}

} // namespace

bool SyncEngine::holdPage(const QString& message)
{
    m_skippedMessages.append(message);
    m_pageWriteFailed = true;
    return true;
}

void SyncEngine::skipUnreadable(const QString& name, const char* why)
{
    emit progress(QString::fromLatin1(UndecryptableText));
    qWarning() << "Sync skipped server file" << name << why;
}

bool SyncEngine::pull(QString* error)
{
    bool resetTaken = false;
    while (!m_cancelRequested) {
        emit progress(QStringLiteral("Checking for changes..."));
        const qint64 sentCursor = m_cursor;
        const Reply reply = call("GET", QStringLiteral("/api/v1/changes?since=") + QString::number(sentCursor));
        if (reply.status != 200)
            return failRequest(reply, QStringLiteral("Checking for changes"), error);

        const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
        if (!doc.isObject())
            return malformedFeed(error);
        const QJsonObject page = doc.object();

        if (page.value(QStringLiteral("reset")).toBool()) {
            // One full re-read per pull; a server that keeps resetting would
            // otherwise keep this run going for ever.
            if (resetTaken)
                return malformedFeed(error);
            resetTaken = true;
            m_cursor = 0;
            m_files.clear();
            continue;
        }

        const qint64 pageCursor = integerOr(page.value(QStringLiteral("cursor")), -1);
        const QJsonValue changesValue = page.value(QStringLiteral("changes"));
        const bool more = page.value(QStringLiteral("more")).toBool();
        if (pageCursor < 0 || !(changesValue.isArray() || changesValue.isUndefined()))
            return malformedFeed(error);
        if (more && pageCursor <= sentCursor)
            return malformedFeed(error);

        const QJsonArray changes = changesValue.toArray();
        m_pageWriteFailed = false;
        int count = 0;
        for (const QJsonValue& item : changes) {
            ++count;
            if (m_cancelRequested)
                return true;

            const QJsonObject change = item.toObject();
            const QString name = change.value(QStringLiteral("name")).toString();
            if (!isServerFileName(name)) {
                skipUnreadable(name.left(64), "(not a server file name)");
                continue;
            }
            const qint64 version = integerOr(change.value(QStringLiteral("version")), 0);
            const bool deleted = change.value(QStringLiteral("deleted")).toBool();
            auto entry = m_files.find(name);

            if (deleted) {
                if (entry == m_files.end())
                    continue;
                const QString path = entry->path;
                const QString abs = absolute(path);
                const QFileInfo info(abs);
                if (!info.exists() && !info.isSymLink()) {
                    m_files.erase(entry);
                    continue;
                }
                QByteArray local;
                const bool readable = info.isFile() && isLinkFree(path) && readWhole(abs, local);
                if (readable && sha256Hex(local) == entry->hash) {
                    if (moveAside(path, QStringLiteral("sync-trash"))) {
                        m_changedPaths.append(path);
                        m_files.erase(entry);
                    } else {
                        holdPage(cannotTrashText(path));
                    }
                } else {
                    // Edited here since the last sync: the file stays, and its
                    // next upload, based on the deletion, brings it back.
                    entry->version = version;
                }
                continue;
            }

            if (entry != m_files.end() && entry->version >= version)
                continue;

            emit progress(QStringLiteral("Downloading changes (%1 of %2)...")
                              .arg(QString::number(count), QString::number(changes.size())));
            if (!applyRemote(name, version, error))
                return false;
        }

        if (m_pageWriteFailed) {
            // Something of this page could not be written here. Keep what was
            // applied, but not the cursor: the page is read again next time
            // and the entries already applied are skipped by their version.
            saveProgress();
            return true;
        }

        m_cursor = pageCursor;
        saveProgress();
        if (!more)
            return true;
    }
    return true;
}

bool SyncEngine::applyRemote(const QString& name, qint64 version, QString* error)
{
    const Reply reply = call("GET", QStringLiteral("/api/v1/files/") + name);
    if (reply.status == 404)
        return true;
    if (reply.status != 200)
        return failRequest(reply, QStringLiteral("Downloading a file"), error);

    if (!reply.contentSha256.isEmpty() && reply.contentSha256 != sha256Hex(reply.body).toLatin1()) {
        *error = QStringLiteral("A download was corrupted in transit; it will be retried next sync.");
        return false;
    }

    QByteArray payload;
    if (!SyncCrypto::open(reply.body, m_contentKey, payload, name.toLatin1())) {
        skipUnreadable(name, "(does not open with this account's key)");
        return true;
    }
    QString path;
    QByteArray remote;
    if (!unpackPayload(payload, path, remote)) {
        skipUnreadable(name, "(no readable payload)");
        return true;
    }
    if (!isSafeRelativePath(path) || isExcludedSyncPath(path)) {
        skipUnreadable(name, "(a path sync must not write)");
        return true;
    }
    if (SyncCrypto::serverFileName(m_nameKey, path) != name) {
        qWarning() << "Sync skipped server file" << name << "(stored under another file's name)";
        return true;
    }
    if (!isPortableName(path)) {
        m_skippedMessages.append(QStringLiteral(
            "A file from another computer has a name this computer can't use, so it wasn't downloaded."));
        return true;
    }

    const QString remoteHash = sha256Hex(remote);
    const QString abs = absolute(path);
    const QFileInfo info(abs);
    const bool exists = info.exists() || info.isSymLink();
    QByteArray local;
    const bool readable = exists && info.isFile() && isLinkFree(path) && readWhole(abs, local);
    const QString localHash = readable ? sha256Hex(local) : QString();
    const auto entry = m_files.constFind(name);
    const bool known = entry != m_files.constEnd();

    if (readable && localHash == remoteHash) {
        // Case a: this computer already holds these bytes.
    } else if (!exists || (known && readable && localHash == entry->hash)) {
        // Case b: nothing here, or unchanged here since the last sync.
        if (!writeLocal(path, remote))
            return holdPage(cannotSaveText(path));
        m_changedPaths.append(path);
    } else if (!readable) {
        // Something that can't be read (a folder, a link, a locked file) is
        // never written over.
        return holdPage(cannotSaveText(path));
    } else if (!known) {
        // Case c: a different file that was never synced here.
        if (!moveAside(path, QStringLiteral("replaced-by-sync")))
            return holdPage(cannotReplaceText(path));
        m_changedPaths.append(path);
        if (!writeLocal(path, remote))
            return holdPage(cannotReplaceText(path));
    } else {
        // Case d: changed on both sides; keep both.
        const QString copy = conflictCopyPath(path);
        if (!writeLocal(copy, local))
            return holdPage(cannotKeepBothText(path));
        if (!writeLocal(path, remote)) {
            m_changedPaths.append(copy);
            return holdPage(cannotKeepBothText(path));
        }
        m_changedPaths.append(path);
        m_changedPaths.append(copy);
    }

    recordEntry(name, path, version, remoteHash);
    return true;
}
