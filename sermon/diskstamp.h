#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// What a file held when the editor last read or wrote it, so that a later
// save can tell whether another writer (another tab, another program, a
// sync) changed it meanwhile. Size and time decide when both are equal;
// otherwise the bytes do, so a file touched with the same bytes counts as
// unchanged.
struct DiskStamp {
    QString path; // absolute; empty for no stamp
    bool exists = false;
    qint64 size = -1;
    QDateTime modified;
    QByteArray sha256;

    bool isSet() const { return !path.isEmpty(); }

    // `bytes` as read from or written to `path`; `modified` is the file's
    // time taken before a read (after a write), so that a change racing the
    // read is found by its bytes.
    static DiskStamp ofBytes(const QString& path, const QByteArray& bytes,
                             const QDateTime& modified);
    // The file as it is now (its bytes hashed as they are read); a path
    // that holds no regular file is stamped as absent.
    static DiskStamp ofFile(const QString& path);

    // True while the file still holds what was stamped: both absent, or
    // equal size and time, or else equal bytes.
    bool stillHolds() const;
    // A sermon file and its slide file, as a save checks them before it
    // writes: the file still holds its stamp, and so do the slides unless
    // their file is gone (the save writes them again).
    static bool bothHold(const DiskStamp& file, const DiskStamp& slides);
};
