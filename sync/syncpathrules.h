#pragma once

#include <QDateTime>
#include <QString>

// The rules that decide which local paths sync may touch and how the files it
// creates are named. Paths are relative to the data root, "/"-separated.

// Paths that never sync: the Cache folder, this computer's own settings, and
// temporary or system files (judged by the last component only).
bool isExcludedSyncPath(const QString& path);

// A path that may be written under the data root: relative, no backslash or
// colon, and no empty, "." or ".." component.
bool isSafeRelativePath(const QString& path);

// Every component can be a file name on every system the program runs on:
// no control characters or < > : " \ | ? *, no trailing space or dot, no
// reserved device name.
bool isPortableName(const QString& path);

// A server file name as the server and this program spell it: 43 characters
// of base64url. Anything else must never reach a URL, the state or the
// associated data of a sealed file.
bool isServerFileName(const QString& name);

// The path as shown in a message: control characters become "⏎".
QString shownSyncPath(const QString& path);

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
