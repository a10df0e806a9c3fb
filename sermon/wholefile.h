#pragma once

#include <QByteArray>
#include <QString>

// Files the user cares about are replaced all or nothing: the bytes go to a
// temporary file beside the target, which takes its place only when every
// byte was written.
namespace WholeFile {

// False when the old file (or no file) stays as it was; `error` then holds
// the file's error text.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace WholeFile
