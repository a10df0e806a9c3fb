/*
 * Copies a damaged file into the cache's corrupt folder under a timestamped name that never
 * replaces an earlier copy, and logs what happened.
 */
#include "corruptfiles.h"

#include "app/apppaths.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

bool setAsideCorruptFile(const QString& path, QString* copyPath)
{
    if (copyPath)
        copyPath->clear();
    const QFileInfo info(path);
    // A missing or zero-byte file counts as success with nothing copied.
    if (!info.exists() || (info.isFile() && info.size() == 0))
        return true;

    const QString folder = AppPaths::dir(QStringLiteral("Cache/corrupt"));
    const QString base = folder + QLatin1Char('/') + info.fileName() + QLatin1Char('.')
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    // Copies made in the same second get a suffix: name.stamp, then name.stamp-2, name.stamp-3 and
    // on.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = base + QLatin1Char('-') + QString::number(n);

    if (!QFile::copy(path, target)) {
        qWarning() << "Could not set aside unreadable file" << path << "as" << target;
        return false;
    }
    qWarning() << "Unreadable file" << path << "was copied aside to" << target;
    if (copyPath)
        *copyPath = target;
    return true;
}
