#pragma once

#include <QString>

// A user file that exists but cannot be read or parsed is copied to
// "Cache/corrupt/<name>.<yyyyMMdd-HHmmss>" before anything may overwrite it.
// Returns true when the copy exists afterwards (or there was nothing to keep:
// no file, or an empty one). copyPath receives where the copy went (empty
// when nothing was copied).
bool setAsideCorruptFile(const QString& path, QString* copyPath = nullptr);
