#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// ZIP archives read and written whole in memory, over libzip. Sermon packages
// and presentations are small, so the whole file, every member and the new
// archive are held at once; a written archive replaces its file all or
// nothing. Inputs and members above sizeCap() are refused so that a hostile
// file (a zip bomb, say) cannot take all the memory, and a member can be
// handed to a reader piece by piece as it inflates, so the reader can stop
// at its own budget long before that.
//
// Every function answers false on failure and, when `error` is given, puts a
// sentence saying why into it.
namespace ZipArchive {

struct Entry {
    QString name;        // path inside the archive, "/"-separated, stored as UTF-8
    QByteArray data;     // uncompressed bytes
    bool stored = false; // true: written without compression; false: deflated
    // The name's bytes as the archive holds them, set only when they are not
    // UTF-8 (`name` is then a lossy reading): lookups and writes use these,
    // so such a member is found and rewritten under its own name.
    QByteArray rawName{};
    // Deflated at zlib's fastest level: a member written again on every
    // save, where the time counts more than the last few bytes.
    bool fast = false;

    QByteArray nameBytes() const { return rawName.isEmpty() ? name.toUtf8() : rawName; }
};

constexpr qint64 kDefaultSizeCap = qint64(256) * 1024 * 1024;

// The largest archive file, member, or sum of members read by readAll, and
// the largest member written. Tests lower it; returns the old value.
qint64 sizeCap();
qint64 setSizeCap(qint64 bytes);

// Appends every file member (directories left out), in archive order, to
// `entries` without clearing it first; `stored` is true for members kept
// uncompressed. Entries appended before a failure stay in the list.
bool readAll(const QString& path, QList<Entry>& entries, QString* error = nullptr);

// Extracts one member. A member is found by the name readAll lists for it:
// its bytes as stored first, then their UTF-8 reading, whole names with
// ASCII case ignored; the first match in archive order wins. `data` is left
// alone on failure.
bool readEntry(const QString& path, const QString& name, QByteArray& data,
               QString* error = nullptr);

// Builds a new archive from the list (members in list order, all with the
// time the write began) and replaces the file. Nothing is written when any
// step fails.
bool write(const QString& path, const QList<Entry>& entries, QString* error = nullptr);

// Reads the archive, replaces in place every member named exactly like a
// given entry, appends the entries that match none, and writes it again, as
// addOrReplaceInBytes does: every other member is carried as it is.
bool addOrReplace(const QString& path, const QList<Entry>& entries, QString* error = nullptr);

// The same on archives held in memory.
bool readAllFromBytes(const QByteArray& archive, QList<Entry>& entries, QString* error = nullptr);
// `limit` (when not negative) lowers the cap for this one member; a member
// over it sets `overLimit`, so the caller can tell "too large" from "missing".
bool readEntryFromBytes(const QByteArray& archive, const QString& name, QByteArray& data,
                        QString* error = nullptr, qint64 limit = -1, bool* overLimit = nullptr);

// Takes a member piece by piece as it inflates; answers false to stop there.
using Sink = std::function<bool(const char* data, qsizetype size)>;
// The largest piece a sink is handed.
constexpr qsizetype kPieceBytes = 64 * 1024;
// The same member handed to `sink` as it inflates, so a reader can measure
// it and stop before the rest is inflated. True when the member was read to
// its end or the sink stopped it (the sink is never called again after it
// said stop; a member stopped early is not checked against its CRC); false
// when it is missing, over the limit or damaged.
bool readEntryFromBytes(const QByteArray& archive, const QString& name, const Sink& sink,
                        QString* error = nullptr, qint64 limit = -1, bool* overLimit = nullptr);
bool writeToBytes(const QList<Entry>& entries, QByteArray& archive, QString* error = nullptr);

// addOrReplace on an archive in memory, without unpacking it: members that
// no entry replaces keep their compressed bytes and their time, so merging a
// small member into a large archive costs little. Entries replace in place
// every member of exactly their name and go last when they match none; they
// take the time of the merge. Directory entries are kept. A member that
// cannot be carried fails the merge, naming it, before anything is built.
// The result is read back before it is handed out (its listing, and every
// member to its end: carried ones byte for byte as they were stored, given
// ones as given); one that does not read back as merged() promises fails
// the merge: "The archive is damaged, so nothing was merged."
bool addOrReplaceInBytes(const QByteArray& archive, const QList<Entry>& entries, QByteArray& out,
                         QString* error = nullptr);

// The merge rule of addOrReplace: members keep their place and are replaced
// whole (data and stored flag) by a given entry of exactly the same name;
// given entries that match none go last, in their order.
QList<Entry> merged(const QList<Entry>& members, const QList<Entry>& entries);

} // namespace ZipArchive
