#pragma once

#include "core/conflictcopy.h"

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
