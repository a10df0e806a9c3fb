#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;

// Files the user cares about are replaced all or nothing: the bytes go to a
// short hidden temporary file beside the target (".qly-XXXXXX.tmp", so a
// name as long as the file system allows can still be replaced), which is
// synced to disk and only then renamed over the target. Any failure removes
// the temporary file and leaves the old one as it was. A symbolic link
// standing at the target is never written through (the write would land on
// whatever the link names): the write fails and both the link and its target
// stay as they are. A linked parent folder is fine, so a data folder reached
// through a link keeps working.
//
// An existing file keeps its mode; a new one gets 0666 less the umask. A
// file system that cannot hold a mode (FAT on a USB stick) does not fail the
// write.
namespace WholeFile {

struct Options {
    // The Unix mode the file gets, whether it existed or not (such as 0600
    // for a secret). The temporary file has it before any byte is written.
    std::optional<unsigned> permissions;
    // Asked right before the temporary file takes the target's place; false
    // leaves the target untouched, and the write fails with `reason`.
    std::function<bool(QString* reason)> beforeReplace;
};

// False when the old file (or no file) stays as it was; `error` then holds
// the reason.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr,
           const Options& options = {});

// The same for content produced piece by piece (a large copy): `fill` writes
// into the temporary file and returns false, with a reason, to abandon it.
using Filler = std::function<bool(QIODevice& out, QString* error)>;
bool write(const QString& path, const Filler& fill, QString* error = nullptr,
           const Options& options = {});

// The reason a write to `path` is refused before it starts (a symbolic link
// stands there), or an empty string.
QString refusal(const QString& path);

// Where leftovers are looked for: the data folder holds the temporary files
// of these writes; the account folder also those of the sync state's
// progress saves ("sync-state-" + 16 hex digits + ".json." + six letters or
// digits).
enum class LeftoverFolder { Data, Account };

// A write cut off by a crash or a kill leaves its temporary file behind.
// Removes, in the folder and its subfolders, the regular files named
// exactly as such a temporary (".qly-" + six ASCII letters or digits +
// ".tmp") that were last modified more than a day ago, so a write under way
// is never touched; nothing else. No link is followed or removed. Returns
// how many were removed.
int removeLeftovers(const QString& folder, LeftoverFolder kind = LeftoverFolder::Data);

} // namespace WholeFile
