#include "appendfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AppendFile {

Opened open(const char* path, unsigned mode) noexcept
{
    Opened result;
    // O_NONBLOCK: a FIFO without a reader refuses at once (ENXIO) instead of
    // waiting for one; on a regular file it changes nothing.
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                          static_cast<mode_t>(mode));
    if (fd < 0) {
        result.error = errno;
        switch (result.error) {
        case ELOOP: // O_NOFOLLOW met a link as the last part of the path
            result.outcome = Outcome::Link;
            break;
        case ENXIO: // a FIFO with no reader, a device with nothing behind it
        case ENODEV:
        case EISDIR:
        case EOPNOTSUPP: // a socket
            result.outcome = Outcome::NotRegular;
            break;
        default:
            result.outcome = Outcome::Failed;
            break;
        }
        return result;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        result.error = errno;
        ::close(fd);
        result.outcome = Outcome::NotRegular;
        return result;
    }
    result.fd = fd;
    result.outcome = Outcome::Opened;
    return result;
}

QString refusal(Outcome outcome, const QString& shownPath)
{
    switch (outcome) {
    case Outcome::Link:
        return QStringLiteral("%1 is a symbolic link; Quillory does not write through links.")
            .arg(shownPath);
    case Outcome::NotRegular:
        return QStringLiteral(
                   "%1 is not a regular file; Quillory writes its logs only to regular files.")
            .arg(shownPath);
    case Outcome::Opened:
    case Outcome::Failed:
        break;
    }
    return {};
}

} // namespace AppendFile
