#include "wholefile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace WholeFile {

QString refusal(const QString& path)
{
    // QFileInfo looks at the link itself here, so a dangling link counts too.
    if (QFileInfo(path).isSymLink())
        return QStringLiteral("%1 is a symbolic link; Quillory does not write through links.")
            .arg(QDir::toNativeSeparators(path));
    return {};
}

bool write(const QString& path, const Filler& fill, QString* error)
{
    const QString refused = refusal(path);
    if (!refused.isEmpty()) {
        if (error)
            *error = refused;
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QString why;
    // flush() before commit(): a small file sits in the write buffer, and a
    // commit whose own flush fails still replaces the old file.
    if (fill(file, &why) && file.flush() && file.commit())
        return true;
    if (error)
        *error = why.isEmpty() ? file.errorString() : why;
    file.cancelWriting();
    return false;
}

bool write(const QString& path, const QByteArray& bytes, QString* error)
{
    return write(
        path,
        [&bytes](QIODevice& out, QString* why) {
            if (out.write(bytes) == bytes.size())
                return true;
            *why = out.errorString();
            return false;
        },
        error);
}

} // namespace WholeFile
