// What sync keeps to merge the record stores: the last text both computers
// agreed on (the bases), and the copy of this computer's losing records.

#include "syncengine.h"

#include "sync/syncpayload.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A real folder, not a link to one (nor anything else).
bool isRealFolder(const QString& path)
{
    struct stat st;
    // lstat does not follow links, so a link to a folder is reported as a link and this returns
    // false.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool existsOrIsLink(const QString& path)
{
    struct stat st;
    // Because lstat is used, a link whose target is missing still counts as present.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

void SyncEngine::setAfterMergeStep(MergeStepHook hook) { m_afterMergeStep = std::move(hook); }

void SyncEngine::afterMergeStep(const QString& relativePath, MergeStep step)
{
    // When no hook is set, each merge step passes without a call.
    if (m_afterMergeStep)
        m_afterMergeStep(relativePath, step);
}

// For example, "state.json" gives "state.bases", and "state" without the suffix also gives
// "state.bases".
QString SyncEngine::basesFolder(const QString& statePath)
{
    QString stem = statePath;
    if (stem.endsWith(QLatin1String(".json")))
        stem.chop(5);
    return stem + QStringLiteral(".bases");
}

QString SyncEngine::basesFolder() const { return basesFolder(m_job.statePath); }

bool SyncEngine::removeBasesFolder(const QString& folder)
{
    // If nothing is there, the folder already counts as removed.
    if (!existsOrIsLink(folder))
        return true;
    // QDir::removeRecursively() removes links it meets inside, never what
    // they name; the folder itself is checked here.
    if (!isRealFolder(folder))
        return QFile::remove(folder);
    // Reached only for a real folder, so the walk never starts through a link.
    return QDir(folder).removeRecursively();
}

void SyncEngine::keepBase(const QString& name, const QString& relativePath, const QString& hash,
                          const QByteArray& bytes)
{
    // Only paths that belong to a record store, with a known hash and a state path, keep a base.
    if (!RecordMerge::storeForPath(relativePath) || hash.isEmpty() || m_job.statePath.isEmpty())
        return;
    const QString folder = basesFolder();
    const QByteArray folderName = QFile::encodeName(folder);
    if (!existsOrIsLink(folder)) {
        // mkpath makes only the parent; the folder itself is made with mkdir so it is owner-only
        // from the start, and a failed mkdir is caught by the check below.
        QDir().mkpath(QFileInfo(folder).path());
        ::mkdir(folderName.constData(), 0700);
    }
    if (!isRealFolder(folder)) {
        qWarning().noquote() << "Sync couldn't keep the last synced text of" << relativePath
                             << "in" << folder << "(not a folder)";
        return;
    }
    ::chmod(folderName.constData(), 0700);
    // The name is "name.hash", the same form removeUnnamedBases builds from m_files to decide what
    // stays.
    const QString file = folder + QLatin1Char('/') + name + QLatin1Char('.') + hash;
    // Named by its content: one already there of that size is this text.
    struct stat st;
    // The size check is enough here because readBase checks the hash again before using a base.
    if (::lstat(QFile::encodeName(file).constData(), &st) == 0 && S_ISREG(st.st_mode)
        && st.st_size == bytes.size())
        return;
    WholeFile::Options options;
    options.permissions = 0600;
    QString error;
    if (!WholeFile::write(file, bytes, &error, options))
        qWarning().noquote() << "Sync couldn't keep the last synced text of" << relativePath << ":"
                             << error;
}

std::optional<QByteArray> SyncEngine::readBase(const QString& name, const QString& hash,
                                               RecordMerge::Store store) const
{
    if (hash.isEmpty() || m_job.statePath.isEmpty())
        return std::nullopt;
    const QString folder = basesFolder();
    if (!isRealFolder(folder))
        return std::nullopt;
    const QString path = folder + QLatin1Char('/') + name + QLatin1Char('.') + hash;
    // No link, nothing but a regular file, and never past the store's budget.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const qint64 budget = RecordMerge::budget(store);
    struct stat st;
    // fstat on the open descriptor checks the very file that is read next, not whatever the path
    // names later.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > budget) {
        ::close(fd);
        return std::nullopt;
    }
    QFile file;
    // When the open succeeds, QFile owns the descriptor and closes it; on failure it is closed
    // here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // Asking for one byte past the budget shows a file that grew after fstat; such a file is
    // refused.
    const QByteArray bytes = file.read(budget + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > budget)
        return std::nullopt;
    // A base whose content no longer matches the hash in its name is treated as missing.
    if (sha256Hex(bytes) != hash) {
        qWarning().noquote() << "Sync found the kept text" << path
                             << "changed; the merge goes on without it";
        return std::nullopt;
    }
    return bytes;
}

void SyncEngine::removeUnnamedBases()
{
    const QString folder = basesFolder();
    if (m_job.statePath.isEmpty() || !isRealFolder(folder))
        return;
    QSet<QString> named;
    // Only the base of each tracked record-store entry is named; every other entry in the folder,
    // including subfolders and links, is removed.
    for (auto it = m_files.constBegin(); it != m_files.constEnd(); ++it) {
        if (RecordMerge::storeForPath(it->path))
            named.insert(it.key() + QLatin1Char('.') + it->hash);
    }
    const QStringList present = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : present) {
        if (named.contains(entry))
            continue;
        const QString path = folder + QLatin1Char('/') + entry;
        // QFile::remove on a link deletes the link, not what it names.
        if (isRealFolder(path) ? !QDir(path).removeRecursively() : !QFile::remove(path))
            qWarning().noquote() << "Sync couldn't remove the kept text" << path;
    }
}

bool SyncEngine::writeRecordCopy(const QString& relativePath, const QByteArray& bytes,
                                 QString* copyPath, bool* changed)
{
    *changed = false;
    // With no slash, lastIndexOf gives -1, so folder is empty and fileName is the whole path. For
    // "notes/a.b.txt": folder "notes/", stem "a (conflict from ", suffix ".b.txt".
    const int slash = int(relativePath.lastIndexOf(QLatin1Char('/')));
    const QString folder = relativePath.left(slash + 1);
    const QString fileName = relativePath.mid(slash + 1);
    const int dot = int(fileName.indexOf(QLatin1Char('.')));
    const QString stem =
        (dot < 0 ? fileName : fileName.left(dot)) + QStringLiteral(" (conflict from ");
    const QString suffix = dot < 0 ? QString() : fileName.mid(dot);
    // A run that stopped after writing the copy left it here: it counts.
    if (isLinkFree(folder.isEmpty() ? fileName : folder.chopped(1))) {
        const QFileInfoList beside =
            QDir(absolute(folder)).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QFileInfo& info : beside) {
            // Only a file of the same size is read and compared.
            if (info.isSymLink() || info.size() != bytes.size()
                || !info.fileName().startsWith(stem) || !info.fileName().endsWith(suffix))
                continue;
            QByteArray there;
            // An identical copy left by an earlier run is reused, and changed stays false.
            if (readWhole(info.filePath(), there) && there == bytes) {
                *copyPath = folder + info.fileName();
                return true;
            }
        }
    }
    *copyPath = conflictCopyPath(relativePath);
    const LocalRead absent;
    // The copy path is checked against an empty read, so writeLocal's last look refuses the
    // replace if a file has appeared there.
    return writeLocal(*copyPath, bytes, absent, changed);
}
