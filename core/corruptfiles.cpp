#include "corruptfiles.h"

#include "core/apppaths.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace {

bool sameBytes(const QString& a, const QString& b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    if (first.size() != second.size())
        return false;
    constexpr qint64 kChunk = 1 << 16;
    while (!first.atEnd()) {
        const QByteArray left = first.read(kChunk);
        if (left.isEmpty() || left != second.read(kChunk))
            return false;
    }
    return true;
}

// An earlier copy of the file holding the same bytes, so that a file read
// again and again while still broken fills the folder only once.
QString existingCopy(const QString& path, const QString& folder)
{
    const QFileInfo info(path);
    const QRegularExpression copyName(QStringLiteral("^%1\\.\\d{8}-\\d{6}(-\\d+)?$")
                                          .arg(QRegularExpression::escape(info.fileName())));
    const QFileInfoList candidates = QDir(folder).entryInfoList(
        {info.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& candidate : candidates) {
        if (candidate.isSymLink() || candidate.size() != info.size()
            || !copyName.match(candidate.fileName()).hasMatch())
            continue;
        if (sameBytes(path, candidate.filePath()))
            return candidate.filePath();
    }
    return QString();
}

// A free name for a copy of `path` in `folder`: the file name, a dot and the
// time, with "-2", "-3" ... when that is taken.
QString copyName(const QString& path, const QString& folder)
{
    const QString base = folder + QLatin1Char('/') + QFileInfo(path).fileName() + QLatin1Char('.')
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    // exists() follows links; a dangling link still takes the name.
    const auto taken = [](const QString& name) {
        const QFileInfo info(name);
        return info.exists() || info.isSymLink();
    };
    for (int n = 2; taken(target); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    return target;
}

} // namespace

bool moveAsideCorruptFile(const QString& path, QString* movedTo)
{
    if (movedTo)
        movedTo->clear();
    const QString target = copyName(path, AppPaths::dir(QStringLiteral("Cache/corrupt")));
    // std::rename moves the entry itself: a link stays a link, and nothing
    // is read from a FIFO or a device the way a copy would.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData())
        != 0) {
        qWarning() << "Could not move" << path << "aside to" << target << ":"
                   << qt_error_string(errno);
        return false;
    }
    qWarning() << path << "was moved aside to" << target;
    if (movedTo)
        *movedTo = target;
    return true;
}

bool setAsideCorruptFile(const QString& path, QString* copyPath, bool* madeNew)
{
    if (copyPath)
        copyPath->clear();
    if (madeNew)
        *madeNew = false;
    const QFileInfo info(path);
    if (!info.exists() || (info.isFile() && info.size() == 0))
        return true;

    const QString folder = AppPaths::dir(QStringLiteral("Cache/corrupt"));
    const QString earlier = existingCopy(path, folder);
    if (!earlier.isEmpty()) {
        qWarning() << "Unreadable file" << path << "is already kept as" << earlier;
        if (copyPath)
            *copyPath = earlier;
        return true;
    }
    const QString target = copyName(path, folder);

    if (!QFile::copy(path, target)) {
        qWarning() << "Could not set aside unreadable file" << path << "as" << target;
        return false;
    }
    qWarning() << "Unreadable file" << path << "was copied aside to" << target;
    if (copyPath)
        *copyPath = target;
    if (madeNew)
        *madeNew = true;
    return true;
}

bool SetAsideNotice::keep(const QString& path, SetAsideReason reason, QString* freshCopy)
{
    freshCopy->clear();
    QString copy;
    bool madeNew = false;
    const bool kept = setAsideCorruptFile(path, &copy, &madeNew);
    QMutexLocker lock(&m_mutex);
    // A reload of the same still-broken file is told only once.
    if (copy.isEmpty() || (!madeNew && copy == m_told))
        return kept;
    m_told = copy;
    m_pending = copy;
    m_reason = reason;
    *freshCopy = copy;
    return kept;
}

QString SetAsideNotice::take(SetAsideReason* reason)
{
    QMutexLocker lock(&m_mutex);
    if (reason)
        *reason = m_reason;
    return std::exchange(m_pending, QString());
}
