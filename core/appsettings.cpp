/*
 * Reads and writes individual settings through SettingsStore, each with its key and default, and
 * checks both settings files at start-up. checkAtStart must run before anything opens the files:
 * it passes each through setAsideIfUnreadable and records every file set aside in a static list,
 * which takeUnusedFiles hands over once and empties. Local keys are written through storeLocal,
 * which opens the local store, sets one value and saves. The support prompt flag is the only key
 * kept in the synced store.
 */
#include "appsettings.h"

#include "core/apppaths.h"
#include "core/corruptfiles.h"
#include "core/settingsstore.h"
#include "core/storebudget.h"
#include "core/wholefile.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <utility>

namespace {

const QLatin1String kFirstRunKey("firstRun_v2");
const QLatin1String kRecentFilesKey("recentFiles");
const QLatin1String kWarnOutsideKey("Sync/warnSaveOutsideFolder");
const QLatin1String kSupportPromptKey("showStartupDonationDialog");

// False, and logged and told, when the file could not be written.
bool storeLocal(const QString& key, const QVariant& value)
{
    SettingsStore settings = SettingsStore::local();
    settings->setValue(key, value);
    return settings.save();
}

QList<AppSettings::UnusedFile>& unusedFiles()
{
    // Filled by checkAtStart and emptied by takeUnusedFiles.
    static QList<AppSettings::UnusedFile> files;
    return files;
}

} // namespace

namespace AppSettings {

QString UnusedFile::title() const
{
    return tooLarge ? QStringLiteral("Settings File Too Large")
                    : QStringLiteral("Settings File Unreadable");
}

QString UnusedFile::text() const
{
    // The message names only the file ("settings.ini" for a path ending in Settings/settings.ini)
    // and shows keptAt relative to the data root when it lies under it.
    const QString what = tooLarge ? QStringLiteral("was too large to read (over %1)")
                                        .arg(StoreBudget::sizeText(kMaxSettingsFileBytes))
                                  : QStringLiteral("was not a regular file");
    return QStringLiteral("Your settings file %1 %2, so Quillory did not use it. The file was "
                          "kept unchanged in your Quillory data folder at:\n%3")
        .arg(QFileInfo(path).fileName(), what, AppPaths::shownPath(keptAt));
}

// unused is cleared first and filled only at the end, so its path is empty when the file was fine
// or missing, and also when setting it aside failed.
bool setAsideIfUnreadable(const QString& path, UnusedFile* unused)
{
    *unused = UnusedFile();
    const StoreBudget::Result result = StoreBudget::check(path, kMaxSettingsFileBytes);
    if (result == StoreBudget::Result::Missing || result == StoreBudget::Result::Fits)
        return true;

    UnusedFile found;
    found.path = path;
    found.tooLarge = result == StoreBudget::Result::TooLarge;
    qWarning().noquote() << QStringLiteral("Settings file %1 %2: it is not used")
                                .arg(path,
                                     found.tooLarge
                                         ? QStringLiteral("is over %1")
                                               .arg(StoreBudget::sizeText(kMaxSettingsFileBytes))
                                         : QStringLiteral("is not a regular file"));
    // A regular file is copied and emptied in place; anything else, a link
    // included (emptying would write through it), is moved away whole.
    if (found.tooLarge && !QFileInfo(path).isSymLink()) {
        if (!setAsideCorruptFile(path, &found.keptAt)) {
            qWarning() << "Settings file" << path << "kept as it is: no copy could be made";
            return false;
        }
    } else if (!moveAsideCorruptFile(path, &found.keptAt)) {
        return false;
    }
    QString error;
    // Whether copied or moved, an empty file now stands at the path. A failure to write it is only
    // logged, and the call still returns true with unused filled in.
    if (!WholeFile::write(path, QByteArray(), &error))
        qWarning() << "Could not empty settings file" << path << ":" << error;
    *unused = found;
    return true;
}

void checkAtStart()
{
    // The paths are named without AppPaths::localSettingsFile(), which would
    // change the permissions of whatever stands there.
    const QString folder = AppPaths::dir(QStringLiteral("Settings"));
    // Both files are checked in turn, each one independently.
    for (const char* name : {"settings.ini", "this-computer.ini"}) {
        UnusedFile unused;
        setAsideIfUnreadable(folder + QLatin1Char('/') + QLatin1String(name), &unused);
        if (!unused.path.isEmpty())
            unusedFiles().append(unused);
    }
}

// The list comes back once; a second call returns an empty list.
QList<UnusedFile> takeUnusedFiles() { return std::exchange(unusedFiles(), {}); }

// The default true makes a fresh install, with no key yet, count as a first run.
bool isFirstRun() { return SettingsStore::local()->value(kFirstRunKey, true).toBool(); }

void markFirstRunDone() { storeLocal(kFirstRunKey, false); }

QStringList recentFiles() { return SettingsStore::local()->value(kRecentFilesKey).toStringList(); }

bool setRecentFiles(const QStringList& files) { return storeLocal(kRecentFilesKey, files); }

bool warnsBeforeSavingOutside()
{
    return SettingsStore::local()->value(kWarnOutsideKey, true).toBool();
}

bool setWarnsBeforeSavingOutside(bool on) { return storeLocal(kWarnOutsideKey, on); }

BugReportAccount bugReportAccount()
{
    SettingsStore settings = SettingsStore::local();
    // Trimming turns a value of only spaces into an empty one.
    return {settings->value(QStringLiteral("BugReports/server")).toString().trimmed(),
            settings->value(QStringLiteral("BugReports/owner")).toString().trimmed(),
            settings->value(QStringLiteral("BugReports/token")).toString().trimmed()};
}

bool supportPromptEnabled()
{
    return SettingsStore::synced()->value(kSupportPromptKey, true).toBool();
}

void setSupportPromptEnabled(bool on)
{
    SettingsStore settings = SettingsStore::synced();
    settings->setValue(kSupportPromptKey, on);
    // The save's result is not returned, unlike the local setters.
    settings.save();
}

} // namespace AppSettings
