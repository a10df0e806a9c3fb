/*
 * Records and re-checks what a file held. ofBytes stamps bytes the caller already has, ofFile
 * hashes the file as it reads it, and stillHolds compares the disk with a stamp, hashing only when
 * the size matches but the time differs. bothHold combines the checks for a sermon file and its
 * slide file before a save.
 */
#include "diskstamp.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace {

// Absent for anything but a regular file: a FIFO would hold the read.
bool isRegularFile(const QFileInfo& info) { return info.exists() && info.isFile(); }

QByteArray hashOfFile(const QString& path, bool* ok)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    *ok = file.open(QIODevice::ReadOnly) && hash.addData(&file);
    return *ok ? hash.result() : QByteArray();
}

} // namespace

DiskStamp DiskStamp::ofBytes(const QString& path, const QByteArray& bytes,
                             const QDateTime& modified)
{
    DiskStamp stamp;
    stamp.path = QFileInfo(path).absoluteFilePath();
    stamp.exists = true;
    stamp.size = bytes.size();
    stamp.modified = modified;
    stamp.sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    return stamp;
}

DiskStamp DiskStamp::ofFile(const QString& path)
{
    DiskStamp stamp;
    const QFileInfo info(path);
    stamp.path = info.absoluteFilePath();
    // A missing or non-regular path keeps exists false and size -1, so it is stamped as absent.
    if (!isRegularFile(info))
        return stamp;
    bool ok = false;
    const QByteArray hash = hashOfFile(stamp.path, &ok);
    if (!ok)
        return stamp;
    stamp.exists = true;
    stamp.size = info.size();
    stamp.modified = info.lastModified();
    stamp.sha256 = hash;
    return stamp;
}

bool DiskStamp::stillHolds() const
{
    if (!isSet())
        return true;
    const QFileInfo info(path);
    const bool there = isRegularFile(info);
    if (there != exists)
        return false;
    if (!there)
        return true;
    // Same size and time count as unchanged without reading; a different size counts as a change
    // without hashing; only the same size with another time reads the bytes.
    if (info.size() == size && info.lastModified() == modified)
        return true;
    if (info.size() != size)
        return false;
    bool ok = false;
    const QByteArray now = hashOfFile(path, &ok);
    return ok && now == sha256;
}

bool DiskStamp::bothHold(const DiskStamp& file, const DiskStamp& slides)
{
    // A slides stamp whose file is no longer there, or whose path is empty, is not checked.
    const bool slidesChanged = QFileInfo(slides.path).isFile() && !slides.stillHolds();
    return !slidesChanged && file.stillHolds();
}
