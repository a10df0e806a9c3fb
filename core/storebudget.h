#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Store files (planning stores, notes, settings, recovery snapshots) are read
// at start-up and after a sync, so a huge file, a FIFO or a link to a device
// must be turned away before anything opens it. The check looks at the file's
// type and size only (QFileInfo, no open); a link is judged by what it names.
namespace StoreBudget {

enum class Result {
    Missing,  // nothing there, or a dangling link
    Fits,     // a regular file of at most the budget
    TooLarge, // a regular file over the budget
    NotAFile, // a FIFO, socket, device or folder (or a link to one)
};

Result check(const QString& path, qint64 maxBytes);

// A store file read whole, after check() let it through.
struct Contents {
    Result result = Result::Missing;
    QByteArray bytes; // Fits only
    QString error;    // Fits, but the file could not be opened or read: why
};

// Reads the file only when it fits; every other result opens nothing. A file
// that grew past the budget since it was checked reads as TooLarge, so no
// more than maxBytes + 1 bytes are ever held.
Contents read(const QString& path, qint64 maxBytes);

// "32 MiB", "1 MiB", "512 KiB": a budget as the notices name it.
QString sizeText(qint64 bytes);

} // namespace StoreBudget
