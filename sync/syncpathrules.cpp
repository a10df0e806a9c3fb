/*
 * Judges relative, "/"-separated paths before sync reads or writes them. The checks cover whether
 * a path is left out, whether it stays inside the data root, whether every component is a legal
 * file name on each system, and whether a server name has the expected form. The functions do not
 * call one another, and shownSyncPath only rewrites a path for display.
 */
#include "syncpathrules.h"

#include <QRegularExpression>

namespace {

QString lastComponent(const QString& path)
{
    // A path without a slash is its own last component. A path ending in "/" gives an empty name,
    // which none of the name rules below match.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

bool isExcludedSyncPath(const QString& path)
{
    // The test ignores case, so "cache/x" is left out too, but a file named just "Cache" is not.
    if (path.startsWith(QLatin1String("Cache/"), Qt::CaseInsensitive))
        return true;
    if (path.compare(QLatin1String("Settings/this-computer.ini"), Qt::CaseInsensitive) == 0)
        return true;
    const QString name = lastComponent(path);
    if (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1String("~$"))
        || name.endsWith(QLatin1Char('~')))
        return true;
    if (name.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String(".part"), Qt::CaseInsensitive))
        return true;
    const QString lower = name.toLower();
    return lower == QLatin1String("thumbs.db") || lower == QLatin1String("desktop.ini")
           || lower == QLatin1String(".ds_store");
}

bool isSafeRelativePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return false;
    // On Windows a backslash is a separator and a colon can name a drive, so both are refused
    // anywhere in the path.
    if (path.contains(QLatin1Char('\\')) || path.contains(QLatin1Char(':')))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        // An empty part catches "a//b" and a trailing "/". The parts "." and ".." would stay in
        // place or climb out of a directory.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

bool isPortableName(const QString& path)
{
    // Matches a whole component such as "con", "NUL.txt" or "com1.tar.gz", but not "console".
    // DotMatchesEverythingOption lets the extension contain any character, line breaks included.
    static const QRegularExpression reserved(
        QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QString forbidden = QStringLiteral("<>:\"\\|?*");

    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        for (const QChar c : part) {
            // This checks each component split on "/". Empty components pass here and are refused
            // by isSafeRelativePath.
            if (c.unicode() < 0x20 || forbidden.contains(c))
                return false;
        }
        if (part.endsWith(QLatin1Char(' ')) || part.endsWith(QLatin1Char('.')))
            return false;
        if (reserved.match(part).hasMatch())
            return false;
    }
    return true;
}

bool isServerFileName(const QString& name)
{
    // The length is checked first, then each character must be an ASCII letter, a digit, "-" or
    // "_".
    if (name.size() != 43)
        return false;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')
                        || u == '-' || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

QString shownSyncPath(const QString& path)
{
    QString shown;
    shown.reserve(path.size());
    for (const QChar c : path)
        shown.append(c.unicode() < 0x20 ? QChar(0x23CE) : c);
    return shown;
}
