#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Settings that live outside the workspace preferences (`Preferences`), each
// read and written here with its key, its file and its default, so that no
// other part names a key. "this-computer.ini" keys stay on this computer;
// "settings.ini" keys are synced.
namespace AppSettings {

// The most either settings file may hold; real ones hold a few KiB. A file
// over it is never read.
constexpr qint64 kMaxSettingsFileBytes = 1024 * 1024;

// A settings file that was not used, and where it was kept.
struct UnusedFile {
    QString path;          // the settings file, absolute
    QString keptAt;        // the copy (or the moved entry), absolute
    bool tooLarge = false; // else: it was not a regular file

    QString title() const;
    // Names the file and the copy relative to the data folder.
    QString text() const;
};

// Makes one settings file safe to read before anything opens it. A file over
// kMaxSettingsFileBytes is copied aside ("Cache/corrupt") and emptied; a
// path that is not a regular file (a FIFO, a device, a folder, a link to
// one, or a link to a file too large) is moved aside unopened, a link as a
// link, and an empty file takes its place. `unused` tells what was set aside
// (its path stays empty when the file was fine or missing). False when the
// file could not be set aside and must not be read.
bool setAsideIfUnreadable(const QString& path, UnusedFile* unused);

// Both settings files, at start-up before anything reads them. What was not
// used waits in takeUnusedFiles() for the window to say so.
void checkAtStart();
QList<UnusedFile> takeUnusedFiles();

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
