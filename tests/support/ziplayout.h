#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The raw layout of a ZIP archive as its bytes hold it, read independently
// of the program's zip code, for byte-level checks of written archives.
struct ZipLayoutMember {
    QString name;
    qint64 localOffset = 0;   // of the local header
    int flags = 0;            // general-purpose bits of the local header
    int method = 0;           // compression method of the local header
    quint32 crc = 0;          // as the local header gives it
    qint64 compressedSize = 0;  // as the local header gives it
    qint64 size = 0;            // as the local header gives it
    int extraLength = 0;        // local header
    int centralExtraLength = 0; // central directory
    int commentLength = 0;      // central directory
    quint16 dosTime = 0;
    quint16 dosDate = 0;
};

struct ZipLayout {
    bool valid = false;
    QList<ZipLayoutMember> members;  // in central-directory order
    int archiveCommentLength = 0;

    static ZipLayout parse(const QByteArray& bytes);
};
