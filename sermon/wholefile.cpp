#include "wholefile.h"

#include <QSaveFile>

namespace WholeFile {

bool write(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    // flush() before commit(): a small file sits in the write buffer, and a
    // commit whose own flush fails still replaces the old file.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush()
        && file.commit()) {
        return true;
    }
    if (error)
        *error = file.errorString();
    file.cancelWriting();
    return false;
}

} // namespace WholeFile
