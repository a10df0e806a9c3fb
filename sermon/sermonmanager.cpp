/*
 * Holds the sermon folder and relays recent files and the save-outside warning to AppSettings,
 * trimming the recent list to kMaxRecentFiles with the newest first.
 */
#include "sermonmanager.h"

#include "core/appsettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

SermonManager* SermonManager::instance()
{
    static SermonManager manager;
    return &manager;
}

void SermonManager::setSermonDirectory(const QString& path)
{
    m_directory = path;
    // An existing directory is kept as given; any other path is joined to the application folder
    // and created there if missing.
    if (QFileInfo(path).isDir())
        return;
    m_directory = QCoreApplication::applicationDirPath() + QLatin1Char('/') + path;
    if (!QFileInfo(m_directory).isDir())
        QDir().mkpath(m_directory);
}

QStringList SermonManager::recentFiles() const
{
    return AppSettings::recentFiles();
}

QStringList SermonManager::withRecentFile(const QStringList& list, const QString& path)
{
    QStringList result = list;
    if (path.isEmpty())
        return result;
    // Duplicates go and the path moves to the front: adding b to [a, b, c] gives [b, a, c].
    result.removeAll(path);
    result.prepend(path);
    while (result.size() > kMaxRecentFiles)
        result.removeLast();
    return result;
}

QStringList SermonManager::addRecentFile(const QString& path, bool* ok)
{
    // The new list is returned even when storing fails; ok carries that result.
    const QStringList list = withRecentFile(recentFiles(), path);
    const bool stored = AppSettings::setRecentFiles(list);
    if (ok)
        *ok = stored;
    return list;
}

bool SermonManager::warnsBeforeSavingOutside() const
{
    return AppSettings::warnsBeforeSavingOutside();
}

bool SermonManager::setWarnsBeforeSavingOutside(bool on)
{
    return AppSettings::setWarnsBeforeSavingOutside(on);
}
