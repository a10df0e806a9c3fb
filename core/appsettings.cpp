#include "appsettings.h"

#include "core/apppaths.h"

#include <QDebug>
#include <QSettings>

namespace {

const QLatin1String kFirstRunKey("firstRun_v2");
const QLatin1String kRecentFilesKey("recentFiles");
const QLatin1String kWarnOutsideKey("Sync/warnSaveOutsideFolder");
const QLatin1String kSupportPromptKey("showStartupDonationDialog");

// False, and logged, when the file could not be written.
bool storeLocal(const QString& key, const QVariant& value)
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

namespace AppSettings {

bool isFirstRun()
{
    return QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat)
        .value(kFirstRunKey, true)
        .toBool();
}

void markFirstRunDone()
{
    QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat).setValue(kFirstRunKey, false);
}

QStringList recentFiles()
{
    return QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat)
        .value(kRecentFilesKey)
        .toStringList();
}

bool setRecentFiles(const QStringList& files) { return storeLocal(kRecentFilesKey, files); }

bool warnsBeforeSavingOutside()
{
    return QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat)
        .value(kWarnOutsideKey, true)
        .toBool();
}

bool setWarnsBeforeSavingOutside(bool on) { return storeLocal(kWarnOutsideKey, on); }

BugReportAccount bugReportAccount()
{
    QSettings settings(AppPaths::localSettingsFile(), QSettings::IniFormat);
    return {settings.value(QStringLiteral("BugReports/server")).toString().trimmed(),
            settings.value(QStringLiteral("BugReports/owner")).toString().trimmed(),
            settings.value(QStringLiteral("BugReports/token")).toString().trimmed()};
}

bool supportPromptEnabled()
{
    return QSettings(AppPaths::settingsFile(), QSettings::IniFormat)
        .value(kSupportPromptKey, true)
        .toBool();
}

void setSupportPromptEnabled(bool on)
{
    QSettings(AppPaths::settingsFile(), QSettings::IniFormat).setValue(kSupportPromptKey, on);
}

} // namespace AppSettings
