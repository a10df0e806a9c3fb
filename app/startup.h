#pragma once

#include "scripture/biblemanager.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Runs the whole program: crash handler, log, splash, data folder, resource
// scans and preloads, then the main window and the event loop.
int qMain(int argc, char** argv);

namespace Startup {

using Progress = std::function<void(int percent, const QString& message)>;

// The translations of the saved Bible tabs, in order of first appearance;
// the fallback alone when there are none.
QStringList preloadList(const QStringList& savedTabs,
                        const QString& fallback = BibleManager::defaultTranslation());

// The workspace saved on this computer: "tabs" and "activeIndex" of the
// "Workspace" group of "this-computer.ini" when it holds a tab list, else
// those of the synced "settings.ini" (written by earlier versions).
struct SavedWorkspace {
    QStringList tabs;
    int activeIndex = 0;
    bool fromSyncedFile = false; // read from "settings.ini"
};
SavedWorkspace savedWorkspace();
// The tab list of savedWorkspace().
QStringList savedTabs();

// Connects the stores' change signals to the sync notice. Safe to call more
// than once.
void connectSyncNotices();

// Starts reading the five planning stores, the sermon library and the
// notes on the stores' writer thread, and loading the image format plugins
// on a worker thread, without waiting; a store asked for sooner waits for
// its read then.
void preloadStores();

// Runs `work` once, right after `window` was first painted.
void afterFirstPaint(QWidget* window, std::function<void()> work);

// Bar position before the k-th (from 1) of n preloads.
int preloadPercent(int k, int n);

// The steps under the splash after the legacy migration: resource folders
// beside the program, scans, preloads, and "Ready".
void prepareResources(const Progress& progress);

// Removes the temporary files cut-off writes left, over a day old, in the
// data folders and the sync account folders (WholeFile::removeLeftovers),
// and logs how many in one line.
void removeLeftovers(const QStringList& dataFolders, const QStringList& accountFolders);
// The same once per start: after the window's first paint, off the GUI
// thread.
void removeLeftoversAfterFirstPaint(QWidget* window, const QStringList& dataFolders,
                                    const QStringList& accountFolders);

} // namespace Startup
