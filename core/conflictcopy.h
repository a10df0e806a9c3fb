#pragma once

#include <QDateTime>
#include <QString>

// How a copy kept on conflict is named beside its file: sync names the
// computer's version so when both sides changed a file, and a store names
// the records it could not keep in place so. Paths are relative to the data
// root, "/"-separated.

// The computer's name with the characters no file name may hold replaced by "-".
QString conflictDeviceLabel(const QString& deviceLabel);

// The label a conflict copy names its computer by: at most this many characters.
constexpr int ConflictLabelMaxChars = 40;

// Conflict copies are named this many bytes below the folder's name limit,
// so a program that saves through a temporary name a few bytes longer than
// the file's own can still replace the copy.
constexpr int ConflictNameSpareBytes = 16;

// "%1%2 (conflict from %3 %4)%5" for counter 1, and with " N" after the time
// stamp for counter N >= 2. The base name runs to the first dot of the file
// name, or of a copy of a copy to the first dot after the last
// " (conflict from …)" part it holds; the rest (with its dot) is the suffix.
// When the name is too long, the text before such parts is cut first, so they
// stay whole where they can. The file name fits
// `nameMaxBytes` bytes of UTF-8: the label keeps at most
// ConflictLabelMaxChars characters, and while the name is too long the base
// name is cut, then the suffix before its last dot, at whole characters and
// keeping one of each; the bracketed part and the last extension stay whole.
QString conflictCopyCandidate(const QString& path, const QString& deviceLabel, const QDateTime& now,
                              int counter, int nameMaxBytes);

// The longest file name the folder's file system takes, in bytes.
qint64 fileNameMaxBytes(const QString& folder);

// A free name under `root` for a conflict copy of `relativePath`, made at
// `now` on the computer `deviceLabel` names: the first candidate from
// counter 1 up that nothing (not even a dangling link) stands at, fitting
// the file system of the deepest existing folder on its way with
// ConflictNameSpareBytes to spare.
QString conflictCopyPath(const QString& root, const QString& relativePath,
                         const QString& deviceLabel, const QDateTime& now);
