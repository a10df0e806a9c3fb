#pragma once

#include <QString>

// A user file that exists but cannot be read or parsed is copied to
// "Cache/corrupt/<name>.<yyyyMMdd-HHmmss>" before anything may overwrite it.
// Returns true when the copy exists afterwards (or there was nothing to keep:
// no file, or an empty one). copyPath receives where the copy went (empty
// when nothing was copied). When an earlier copy there holds the same bytes,
// no new copy is made and copyPath receives that one.
// madeNew tells whether this call made the copy.
bool setAsideCorruptFile(const QString& path, QString* copyPath = nullptr, bool* madeNew = nullptr);
