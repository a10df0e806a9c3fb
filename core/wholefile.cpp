#include "wholefile.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WholeFile {

namespace {

QString systemReason(int code)
{
    return qt_error_string(code);
}

const char TemporaryPrefix[] = ".qly-";
const char TemporarySuffix[] = ".tmp";
constexpr int TemporaryRandomChars = 6;

// ".qly-" and ".tmp" around six random letters and digits: 15 bytes, so the
// temporary name fits wherever the target's name does.
QString temporaryName(const QString& folder)
{
    static const char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name = folder + QLatin1Char('/') + QLatin1String(TemporaryPrefix);
    for (int i = 0; i < TemporaryRandomChars; ++i)
        name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
    return name + QLatin1String(TemporarySuffix);
}

bool isAsciiLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// `name` is `prefix`, then `count` characters that pass `test`, then `suffix`.
template <typename Test>
bool hasShape(QStringView name, QLatin1String prefix, int count, Test test, QLatin1String suffix)
{
    if (name.size() != prefix.size() + count + suffix.size() || !name.startsWith(prefix)
        || !name.endsWith(suffix))
        return false;
    for (int i = 0; i < count; ++i)
        if (!test(name.at(prefix.size() + i)))
            return false;
    return true;
}

bool isLeftoverName(QStringView name, LeftoverFolder kind)
{
    if (hasShape(name, QLatin1String(TemporaryPrefix), TemporaryRandomChars, isAsciiLetterOrDigit,
                 QLatin1String(TemporarySuffix)))
        return true;
    // QTemporaryFile's "sync-state-<16 hex>.json.XXXXXX".
    if (kind != LeftoverFolder::Account || name.size() != 39)
        return false;
    return hasShape(name.left(27), QLatin1String("sync-state-"), 16, isHexDigit, QLatin1String(""))
        && hasShape(name.mid(27), QLatin1String(".json."), 6, isAsciiLetterOrDigit,
                    QLatin1String(""));
}

int removeLeftoversIn(const QString& folder, LeftoverFolder kind, const QDateTime& before)
{
    int removed = 0;
    const QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        // The entry itself, never what a link names.
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            removed += removeLeftoversIn(path, kind, before);
            continue;
        }
        if (!S_ISREG(st.st_mode) || !isLeftoverName(name, kind))
            continue;
        if (QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec) >= before)
            continue;
        if (::unlink(QFile::encodeName(path).constData()) == 0)
            ++removed;
        else
            qWarning().noquote() << "Could not remove the leftover temporary file" << path << ":"
                                 << systemReason(errno);
    }
    return removed;
}

// Errors that say the file system has no such thing as syncing to disk, not
// that the bytes are lost.
bool syncUnsupported(int code)
{
    return code == EINVAL || code == EROFS || code == ENOTSUP || code == EOPNOTSUPP;
}

} // namespace

int removeLeftovers(const QString& folder, LeftoverFolder kind)
{
    // The folder may be reached through a link (a data folder moved to
    // another disk); inside it none is followed.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return 0;
    return removeLeftoversIn(folder, kind, QDateTime::currentDateTime().addDays(-1));
}

QString refusal(const QString& path)
{
    // QFileInfo looks at the link itself here, so a dangling link counts too.
    if (QFileInfo(path).isSymLink())
        return QStringLiteral("%1 is a symbolic link; Quillory does not write through links.")
            .arg(QDir::toNativeSeparators(path));
    return {};
}

bool write(const QString& path, const Filler& fill, QString* error, const Options& options)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString refused = refusal(path);
    if (!refused.isEmpty())
        return fail(refused);

    const QByteArray target = QFile::encodeName(path);
    // The mode the temporary file is made with, and whether it must be set
    // exactly (the umask only ever applies to a new file with no mode asked).
    mode_t mode = 0666;
    bool exactMode = false;
    struct stat existing {};
    if (::stat(target.constData(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            return fail(QStringLiteral("%1 is a folder.").arg(QDir::toNativeSeparators(path)));
        // A file the user made read-only stays as it is.
        if (::access(target.constData(), W_OK) != 0)
            return fail(QStringLiteral("%1 can't be written: %2")
                            .arg(QDir::toNativeSeparators(path), systemReason(errno)));
        mode = existing.st_mode & 0777;
        exactMode = true;
    }
    if (options.permissions) {
        mode = mode_t(*options.permissions & 0777);
        exactMode = true;
    }

    const QString folder = QFileInfo(path).absolutePath();
    QString temporary;
    QByteArray temporaryPath;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryName(folder);
        temporaryPath = QFile::encodeName(temporary);
        fd = ::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    exactMode ? (mode & 0600) : mode);
        if (fd < 0 && errno != EEXIST)
            return fail(systemReason(errno));
    }
    if (fd < 0)
        return fail(systemReason(EEXIST));
    // Before any byte is written. A file system without Unix modes refuses
    // or ignores this, and the write goes on.
    if (exactMode)
        (void)::fchmod(fd, mode);

    QString why;
    bool written = false;
    {
        QFile out;
        if (out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            written = fill(out, &why) && out.flush();
            if (!written && why.isEmpty())
                why = out.errorString();
        } else {
            why = out.errorString();
        }
    }
    // A write the kernel took may still fail on its way to the disk; only
    // the sync tells.
    if (written && ::fsync(fd) != 0 && !syncUnsupported(errno)) {
        why = systemReason(errno);
        written = false;
    }
    if (::close(fd) != 0 && written) {
        why = systemReason(errno);
        written = false;
    }
    if (written && options.beforeReplace && !options.beforeReplace(&why))
        written = false;
    if (written && ::rename(temporaryPath.constData(), target.constData()) != 0) {
        why = systemReason(errno);
        written = false;
    }
    if (written)
        return true;
    ::unlink(temporaryPath.constData());
    return fail(why);
}

bool write(const QString& path, const QByteArray& bytes, QString* error, const Options& options)
{
    return write(
        path,
        [&bytes](QIODevice& out, QString* why) {
            if (out.write(bytes) == bytes.size())
                return true;
            *why = out.errorString();
            return false;
        },
        error, options);
}

} // namespace WholeFile
