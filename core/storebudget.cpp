/*
 * Puts the store budget into effect. check() judges a path by its type and size alone, without
 * opening it. read() opens the file only when check() says it fits, and reads whole files under a
 * size cap. readStore() turns each result into a log line and, where the file must be kept, a call
 * to setAside. sizeText() formats the budgets those log lines name.
 */
#include "storebudget.h"

#include "corruptfiles.h"

#include <QDebug>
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
    // The budget is inclusive: with maxBytes 1024, a 1024-byte file fits and a 1025-byte file is
    // TooLarge.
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
    // Asking for one byte past the budget is what shows that the file grew after check(). With a
    // budget of 1024, getting 1025 bytes turns the result into TooLarge and drops the bytes.
    contents.bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        contents.error = file.errorString();
        // The result stays Fits with the error set, so callers treat the file as present but
        // unreadable. A partial read is never handed on.
        contents.bytes.clear();
    } else if (contents.bytes.size() > maxBytes) {
        contents.result = Result::TooLarge;
        contents.bytes.clear();
    }
    return contents;
}

std::optional<QByteArray> readStore(const QString& path, qint64 maxBytes, const LogNames& names,
                                    const std::function<void(SetAsideReason)>& setAside)
{
    Contents contents = read(path, maxBytes);
    switch (contents.result) {
    case Result::Missing:
        return std::nullopt;
    case Result::NotAFile:
        // Opening it could wait for ever (a FIFO) or never end (a device);
        // there is nothing in it to keep.
        qWarning().noquote() << QStringLiteral(
                                    "%1 %2 is not a regular file, so it was not read - %3")
                                    .arg(QLatin1String(names.file), path,
                                         QLatin1String(names.instead));
        return std::nullopt;
    case Result::TooLarge:
        qWarning().noquote() << QStringLiteral("%1 %2 is over %3, so it was not read - %4")
                                    .arg(QLatin1String(names.file), path, sizeText(maxBytes),
                                         QLatin1String(names.instead));
        setAside(SetAsideReason::TooLarge);
        return std::nullopt;
    case Result::Fits:
        break;
    }
    // A non-empty error here means the file could not be opened or could not be read. Both cases
    // leave the result at Fits.
    if (!contents.error.isEmpty()) {
        logUnreadable(names, path, contents.error);
        setAside(SetAsideReason::Unreadable);
        return std::nullopt;
    }
    return std::move(contents.bytes);
}

void logUnreadable(const LogNames& names, const QString& path, const QString& why)
{
    qWarning().noquote() << QStringLiteral("%1 %2 could not be read: %3 - %4")
                                .arg(QLatin1String(names.file), path, why,
                                     QLatin1String(names.instead));
}

QString sizeText(qint64 bytes)
{
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = 1024 * kKiB;
    // Each unit is used only when it divides exactly. 33554432 gives "32 MiB", 1536 gives "1536
    // bytes", and 0 gives "0 bytes".
    if (bytes >= kMiB && bytes % kMiB == 0)
        return QStringLiteral("%1 MiB").arg(bytes / kMiB);
    if (bytes >= kKiB && bytes % kKiB == 0)
        return QStringLiteral("%1 KiB").arg(bytes / kKiB);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace StoreBudget
