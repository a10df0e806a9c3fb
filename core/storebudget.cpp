#include "storebudget.h"

#include <QFile>
#include <QFileInfo>

namespace StoreBudget {

Result check(const QString& path, qint64 maxBytes)
{
    const QFileInfo info(path);
    // exists() follows links: a dangling link is as good as no file.
    if (!info.exists())
        return Result::Missing;
    // isFile() follows links too and is false for FIFOs, sockets and devices.
    if (!info.isFile())
        return Result::NotAFile;
    return info.size() > maxBytes ? Result::TooLarge : Result::Fits;
}

Contents read(const QString& path, qint64 maxBytes)
{
    Contents contents;
    contents.result = check(path, maxBytes);
    if (contents.result != Result::Fits)
        return contents;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        contents.error = file.errorString();
        return contents;
    }
    contents.bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        contents.error = file.errorString();
        contents.bytes.clear();
    } else if (contents.bytes.size() > maxBytes) {
        contents.result = Result::TooLarge;
        contents.bytes.clear();
    }
    return contents;
}

QString sizeText(qint64 bytes)
{
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = 1024 * kKiB;
    if (bytes >= kMiB && bytes % kMiB == 0)
        return QStringLiteral("%1 MiB").arg(bytes / kMiB);
    if (bytes >= kKiB && bytes % kKiB == 0)
        return QStringLiteral("%1 KiB").arg(bytes / kKiB);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace StoreBudget
