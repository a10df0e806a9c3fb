#pragma once

#include <QString>
#include <QStringList>

// Settings that live outside the workspace preferences (`Preferences`), each
// read and written here with its key, its file and its default, so that no
// other part names a key. "this-computer.ini" keys stay on this computer;
// "settings.ini" keys are synced.
namespace AppSettings {

// this-computer.ini "firstRun_v2": true until markFirstRunDone().
bool isFirstRun();
void markFirstRunDone();

// this-computer.ini "recentFiles": the sermons opened last, newest first.
QStringList recentFiles();
bool setRecentFiles(const QStringList& files);

// this-computer.ini "Sync/warnSaveOutsideFolder" (default true): warn before
// a sermon is saved outside the data folder while signed in to sync.
bool warnsBeforeSavingOutside();
bool setWarnsBeforeSavingOutside(bool on);

// this-computer.ini "BugReports/server", "BugReports/owner",
// "BugReports/token", trimmed; empty unless the user set them.
struct BugReportAccount {
    QString server;
    QString owner;
    QString token;
};
BugReportAccount bugReportAccount();

// settings.ini "showStartupDonationDialog" (default true).
bool supportPromptEnabled();
void setSupportPromptEnabled(bool on);

} // namespace AppSettings
