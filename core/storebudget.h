#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

enum class SetAsideReason;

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

// How a store names its file in log lines, and what it starts with when the
// file is not read: {"Notes file", "starting with no notes"}.
struct LogNames {
    const char* file;
    const char* instead;
};

// Reads a store's file with read() and logs why it was not read. A file that
// is there but over the budget or unreadable goes to setAside first (it must
// be kept before the store may write over it); a missing file or one that is
// not a regular file has nothing to keep. The bytes only when it was read.
std::optional<QByteArray> readStore(const QString& path, qint64 maxBytes, const LogNames& names,
                                    const std::function<void(SetAsideReason)>& setAside);

// "<file> <path> could not be read: <why> - <instead>", for a store that finds
// the bytes readStore() gave it unusable.
void logUnreadable(const LogNames& names, const QString& path, const QString& why);

// "32 MiB", "1 MiB", "512 KiB": a budget as the notices name it.
QString sizeText(qint64 bytes);

} // namespace StoreBudget
