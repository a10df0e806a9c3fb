#include "sermonmanager.h"

#include "core/apppaths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

const QLatin1String kRecentFilesKey("recentFiles");
const QLatin1String kWarnOutsideKey("Sync/warnSaveOutsideFolder");

bool store(const QString& key, const QVariant& value)
{
    const QString path = AppPaths::localSettingsFile();
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        qWarning() << "Could not write" << key << "to" << path;
        return false;
    }
    return true;
}

} // namespace

SermonManager* SermonManager::instance()
{
    static SermonManager manager;
    return &manager;
}

void SermonManager::setSermonDirectory(const QString& path)
{
    m_directory = path;
    if (QFileInfo(path).isDir())
        return;
    m_directory = QCoreApplication::applicationDirPath() + QLatin1Char('/') + path;
    if (!QFileInfo(m_directory).isDir())
        QDir().mkpath(m_directory);
}

QStringList SermonManager::recentFiles() const
{
    return QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat)
        .value(kRecentFilesKey)
        .toStringList();
}

QStringList SermonManager::withRecentFile(const QStringList& list, const QString& path)
{
    QStringList result = list;
    if (path.isEmpty())
        return result;
    result.removeAll(path);
    result.prepend(path);
    while (result.size() > kMaxRecentFiles)
        result.removeLast();
    return result;
}

QStringList SermonManager::addRecentFile(const QString& path, bool* ok)
{
    const QStringList list = withRecentFile(recentFiles(), path);
    const bool stored = store(kRecentFilesKey, list);
    if (ok)
        *ok = stored;
    return list;
}

bool SermonManager::warnsBeforeSavingOutside() const
{
    return QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat)
        .value(kWarnOutsideKey, true)
        .toBool();
}

bool SermonManager::setWarnsBeforeSavingOutside(bool on)
{
    return store(kWarnOutsideKey, on);
}
