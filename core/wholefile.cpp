#include "wholefile.h"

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

// ".qly-" and ".tmp" around six random letters and digits: 15 bytes, so the
// temporary name fits wherever the target's name does.
QString temporaryName(const QString& folder)
{
    static const char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name = folder + QStringLiteral("/.qly-");
    for (int i = 0; i < 6; ++i)
        name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
    return name + QStringLiteral(".tmp");
}

// Errors that say the file system has no such thing as syncing to disk, not
// that the bytes are lost.
bool syncUnsupported(int code)
{
    return code == EINVAL || code == EROFS || code == ENOTSUP || code == EOPNOTSUPP;
}

} // namespace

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
