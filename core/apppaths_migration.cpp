/*
 * Copies data left by earlier versions into the data root: six named files, the files of a legacy
 * "library" folder, and settings from three old settings stores. migrateLegacyData gathers the
 * candidate folders with legacySources and hands them to migrateFrom, which runs the file steps,
 * then the folder step, then the settings step. Files are looked for in every source folder, and
 * the newest copy wins. The folder step uses the first source that has the folder. Settings are
 * read through SettingsStore and split between the synced and the local store by
 * AppPaths::isLocalOnlyKey.
 */
#include "apppaths.h"

#include "core/appsettings.h"
#include "core/settingsstore.h"
#include "core/storebudget.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

// Earlier versions kept their data beside the program or in the working
// folder, and their settings in the registry. Each step copies only where the
// data folder lacks the target, so newer data is never overwritten, and
// nothing is removed from the old places.

QStringList AppPaths::detail::legacySources(const QString& workingDir, const QString& executableDir)
{
    QStringList sources;
    for (const QString& candidate :
         {workingDir, executableDir, executableDir + QStringLiteral("/multimedia")}) {
        // Separators and trailing parts are normalized before comparing, so the same folder is
        // listed once. Example: started from the program folder, the working folder and the
        // executable folder collapse into one entry.
        const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(candidate));
        if (!sources.contains(clean))
            sources.append(clean);
    }
    return sources;
}

void AppPaths::migrateLegacyData()
{
    detail::migrateFrom(detail::legacySources(QDir::currentPath(),
                                              QCoreApplication::applicationDirPath()));
}

void AppPaths::detail::migrateFrom(const QStringList& sources)
{
    migrateFile(sources, QStringLiteral("user_notes.xml"), QStringLiteral("Notes"));
    migrateFile(sources, QStringLiteral("calendar_events.json"), QStringLiteral("Calendar"));
    migrateFile(sources, QStringLiteral("service_plans.json"), QStringLiteral("Calendar"));
    migrateFile(sources, QStringLiteral("prayer_requests.json"), QStringLiteral("Calendar"));
    migrateFile(sources, QStringLiteral("reading_plan_progress.json"), QStringLiteral("History"));
    migrateFile(sources, QStringLiteral("sermon_library.json"), QStringLiteral("History"));

    // Checked before dir(), which would create the folder. Once Library exists, even empty, this
    // step is skipped on later starts.
    if (!QFileInfo::exists(root() + QStringLiteral("/Library"))) {
        const QString library = dir(QStringLiteral("Library"));
        migrateFolder(sources, QStringLiteral("library"), library);
    }

    migrateSettings();
}

void AppPaths::detail::migrateFile(const QStringList& sources, const QString& fileName,
                                   const QString& folder)
{
    // file() creates the destination folder even when nothing is copied.
    const QString target = file(folder, fileName);
    if (QFileInfo::exists(target))
        return;

    QString candidate;
    QDateTime candidateTime;
    for (const QString& source : sources) {
        const QFileInfo info(source + QLatin1Char('/') + fileName);
        if (!info.isFile())
            continue;
        const QDateTime modified = info.lastModified();
        // The strict comparison keeps the earlier source on equal times. Example: a working-folder
        // copy from 10:00 and a program-folder copy from 11:00: the 11:00 one is copied.
        if (candidate.isEmpty() || modified > candidateTime) {
            candidate = info.absoluteFilePath();
            candidateTime = modified;
        }
    }
    // A failed copy is only logged; the step then has no copy to show for it.
    if (!candidate.isEmpty() && !QFile::copy(candidate, target))
        qWarning() << "Legacy data: could not copy" << candidate << "to" << target;
}

void AppPaths::detail::migrateFolder(const QStringList& sources, const QString& legacyName,
                                     const QString& destination)
{
    // Only the first source that has the legacy folder is used. Only its top-level files are
    // copied, not subfolders, and each existing target is skipped one by one.
    for (const QString& source : sources) {
        const QDir legacy(source + QLatin1Char('/') + legacyName);
        if (!legacy.exists())
            continue;
        const QFileInfoList files = legacy.entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
        for (const QFileInfo& info : files) {
            const QString target = destination + QLatin1Char('/') + info.fileName();
            if (QFileInfo::exists(target))
                continue;
            if (!QFile::copy(info.absoluteFilePath(), target))
                qWarning() << "Legacy data: could not copy" << info.absoluteFilePath() << "to"
                           << target;
        }
        return;
    }
}

void AppPaths::detail::migrateSettings()
{
    // An existing settings.ini ends the step, so settings are taken over only while it is missing.
    if (QFileInfo::exists(settingsFile()))
        return;

    SettingsStore synced = SettingsStore::synced();
    SettingsStore local = SettingsStore::local();

    // An old settings store is read whole when it is opened: one too large,
    // or a FIFO or device standing in its place, is left alone unread.
    const QString configFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Both the application's own file and the organization-wide file are checked. If either is too
    // large or not a regular file, the whole store is skipped. A missing file is fine.
    const auto readable = [&configFolder](const QString& organization, const QString& application) {
        for (const QString& path :
             {configFolder + QLatin1Char('/') + organization + QLatin1Char('/') + application
                  + QStringLiteral(".conf"),
              configFolder + QLatin1Char('/') + organization + QStringLiteral(".conf")}) {
            const StoreBudget::Result result =
                StoreBudget::check(path, AppSettings::kMaxSettingsFileBytes);
            if (result == StoreBudget::Result::TooLarge
                || result == StoreBudget::Result::NotAFile) {
                qWarning() << "Legacy data: settings" << path
                           << "not taken over: too large, or not a regular file";
                return false;
            }
        }
        return true;
    };
    // An unreadable one stands in as an empty in-memory store.
    const auto open = [&readable](const QString& organization, const QString& application) {
        if (readable(organization, application))
            return SettingsStore::legacy(organization, application);
        return SettingsStore::inMemory();
    };
    SettingsStore stateStore = open(QStringLiteral("Quillory"), QStringLiteral("State"));
    SettingsStore recentStore = open(QStringLiteral("Tavernel"), QStringLiteral("RecentSermons"));
    SettingsStore donationStore = open(QStringLiteral("Dravenel Tech"), QStringLiteral("Quillory"));
    QSettings& state = stateStore.settings();
    QSettings& recent = recentStore.settings();
    QSettings& donation = donationStore.settings();

    // Each key of the first store goes where isLocalOnlyKey says: "Workspace/apiKey" to the local
    // store, any other key to the synced one.
    const QStringList keys = state.allKeys();
    for (const QString& key : keys) {
        QSettings& target = isLocalOnlyKey(key) ? local.settings() : synced.settings();
        target.setValue(key, state.value(key));
    }
    // Copied only when present, so an absent value keeps its default. recentFiles goes to the
    // local store and the support prompt flag to the synced one.
    if (recent.contains(QStringLiteral("recentFiles")))
        local->setValue(QStringLiteral("recentFiles"), recent.value(QStringLiteral("recentFiles")));
    if (donation.contains(QStringLiteral("showStartupDonationDialog")))
        synced->setValue(QStringLiteral("showStartupDonationDialog"),
                         donation.value(QStringLiteral("showStartupDonationDialog")));

    synced->setValue(QStringLiteral("dataFolderVersion"), 1);

    // A failed save is only logged.
    for (SettingsStore* written : {&synced, &local}) {
        if (!written->save())
            qWarning() << "Legacy data: could not write" << written->path();
    }
}
