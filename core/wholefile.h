#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

// Files the user cares about are replaced all or nothing: the bytes go to a
// temporary file beside the target, which takes its place only when every
// byte was written. A symbolic link standing at the target is never written
// through (the write would land on whatever the link names): the write fails
// and both the link and its target stay as they are. A linked parent folder
// is fine, so a data folder reached through a link keeps working.
namespace WholeFile {

// False when the old file (or no file) stays as it was; `error` then holds
// the reason.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// The same for content produced piece by piece (a large copy): `fill` writes
// into the temporary file and returns false, with a reason, to abandon it.
using Filler = std::function<bool(QIODevice& out, QString* error)>;
bool write(const QString& path, const Filler& fill, QString* error = nullptr);

// The reason a write to `path` is refused before it starts (a symbolic link
// stands there), or an empty string.
QString refusal(const QString& path);

} // namespace WholeFile
