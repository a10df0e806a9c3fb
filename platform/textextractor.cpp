/*
 * Finds the outside text-extraction programs and checks archive paths for characters that unzip
 * would expand.
 */
#include "textextractor.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace TextExtractor {

QString bundledPath(const QString& name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/utils/") + name;
}

QString locate(const QString& name, bool* bundled)
{
    const QFileInfo local(bundledPath(name));
    // A bundled file without execute permission is passed over in favour of the search path.
    const bool useLocal = local.isFile() && local.isExecutable();
    if (bundled)
        *bundled = useLocal;
    if (useLocal)
        return local.absoluteFilePath();
    // Empty when the search path lacks the program too.
    return QStandardPaths::findExecutable(name);
}

bool hasArchiveWildcards(const QString& path)
{
    for (const QChar c : path)
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[')
            || c == QLatin1Char(']') || c == QLatin1Char('\\'))
            return true;
    return false;
}

} // namespace TextExtractor
