#include "apppaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

QString AppPaths::root()
{
    return QDir::fromNativeSeparators(
               QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        + QStringLiteral("/QLY");
}

QString AppPaths::dir(const QString& name)
{
    const QString path = root() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
}

QString AppPaths::file(const QString& folder, const QString& name)
{
    return dir(folder) + QLatin1Char('/') + name;
}

QString AppPaths::normalized(const QString& path)
{
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString AppPaths::toStored(const QString& path)
{
    // "d/../d/x.odt" and "d/x.odt" are one file, and one "QLY:" form.
    const QString clean = normalized(path);
    const QString prefix = root() + QLatin1Char('/');
    if (clean.startsWith(prefix))
        return QStringLiteral("QLY:") + clean.mid(prefix.size());
    return clean;
}

QString AppPaths::fromStored(const QString& text, Qt::CaseSensitivity prefixCase)
{
    if (text.startsWith(QLatin1String("QLY:"), prefixCase))
        return root() + QLatin1Char('/') + text.mid(4);
    return text;
}

QString AppPaths::shownPath(const QString& path)
{
    const QString clean = normalized(path);
    const QString prefix = root() + QLatin1Char('/');
    if (clean.startsWith(prefix))
        return clean.mid(prefix.size());
    return QDir::toNativeSeparators(clean);
}

QString AppPaths::settingsFile()
{
    return file(QStringLiteral("Settings"), QStringLiteral("settings.ini"));
}

QString AppPaths::localSettingsFile()
{
    const QString path = file(QStringLiteral("Settings"), QStringLiteral("this-computer.ini"));
    // The file holds the API key: it must never exist readable by others, not
    // even for the moment between its creation and a later chmod. Qt's settings
    // writer keeps the permissions of a file that already exists, so a file
    // made by hand (or by an older version) is made private here too, on
    // every call, before anything is written into it.
    QFile::setPermissions(QFileInfo(path).absolutePath(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Only a regular file: a device node or a FIFO standing there is left
    // alone (the settings check at start moves it aside), and so is a link,
    // whose target is not ours to change.
    const QFileInfo info(path);
    if (info.isSymLink())
        return path;
    if (info.isFile()) {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    } else if (!info.exists()) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
            f.close();
    }
    return path;
}

bool AppPaths::isLocalOnlyKey(const QString& key)
{
    static const QSet<QString> localKeys = {
        QStringLiteral("geometry"),
        QStringLiteral("firstRun_v2"),
        QStringLiteral("Workspace/maximized"),
        QStringLiteral("Workspace/localModel"),
        QStringLiteral("Workspace/apiKey"),
    };
    return localKeys.contains(key);
}
