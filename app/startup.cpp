/*
 * Starts the program and prepares what its first window needs. qMain installs crash handling,
 * logging, the application name, sync crypto, the widget style and a splash, then calls
 * prepareResources. That scans the resource folders and preloads the Bible translations the saved
 * workspace tabs use, reporting progress to the splash, before the main window is built and shown.
 * The saved workspace comes from the local settings file, or from the synced one when the local
 * file holds no tab list. Two event-filter helpers wait for the window's first paint and then run
 * deferred work; both are children of the window and delete themselves once that work is started.
 */
#include "startup.h"

#include "app/mainwindow.h"
#include "app/orvanesplash.h"
#include "app/version.h"
#include "core/apppaths.h"
#include "core/appsettings.h"
#include "core/focusstyle.h"
#include "core/logger.h"
#include "core/settingsstore.h"
#include "core/wholefile.h"
#include "core/workspaceentry.h"
#include "platform/crashhandler.h"
#include "scripture/biblemanager.h"
#include "scripture/dictionarymanager.h"
#include "planning/caremanager.h"
#include "planning/dayplannermanager.h"
#include "planning/eventmanager.h"
#include "planning/readingplanmanager.h"
#include "planning/serviceplanmanager.h"
#include "scripture/notemanager.h"
#include "sermon/sermonlibrary.h"
#include "sermon/sermonmanager.h"
#include "sync/synccrypto.h"
#include "sync/syncmanager.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QThreadPool>
#include <QTimer>

namespace Startup {

// Keeps each translation once, in the order of first appearance. For example, restorable tabs
// naming A, B and A again give [A, B].
QStringList preloadList(const QStringList& savedTabs, const QString& fallback)
{
    QStringList names;
    for (const QString& text : WorkspaceEntry::restorable(savedTabs)) {
        const WorkspaceEntry entry = WorkspaceEntry::parse(text);
        if (entry.hasTranslationToPreload() && !names.contains(entry.translationToPreload()))
            names.append(entry.translationToPreload());
    }
    // When no tab names a translation, including when there are no tabs, the fallback becomes the
    // only entry. The list is therefore never empty, which prepareResources relies on when it
    // divides by its length.
    if (names.isEmpty())
        names.append(fallback);
    return names;
}

SavedWorkspace savedWorkspace()
{
    SettingsStore local = SettingsStore::local();
    local->beginGroup(QStringLiteral("Workspace"));
    SavedWorkspace saved;
    // The local file wins only when it has "tabs"; an activeIndex stored there without a tab list
    // falls through to the synced file.
    if (local->contains(QStringLiteral("tabs"))) {
        saved.tabs = local->value(QStringLiteral("tabs")).toStringList();
        saved.activeIndex = local->value(QStringLiteral("activeIndex"), 0).toInt();
        return saved;
    }
    SettingsStore synced = SettingsStore::synced();
    synced->beginGroup(QStringLiteral("Workspace"));
    saved.tabs = synced->value(QStringLiteral("tabs")).toStringList();
    saved.activeIndex = synced->value(QStringLiteral("activeIndex"), 0).toInt();
    // True when the synced file holds either key, even if the tab list read from it is empty; when
    // neither key is there, tabs stay empty, activeIndex stays 0 and this is false.
    saved.fromSyncedFile =
        synced->contains(QStringLiteral("tabs")) || synced->contains(QStringLiteral("activeIndex"));
    return saved;
}

QStringList savedTabs() { return savedWorkspace().tabs; }

void connectSyncNotices()
{
    // Only the first call connects; a second connection would send two change notices for every
    // save.
    static bool connected = false;
    if (connected)
        return;
    connected = true;
    // SyncManager is the context object, so the connection is dropped if that instance is
    // destroyed.
    QObject::connect(NoteManager::instance(), &NoteManager::notesSaved, SyncManager::instance(),
                     [] { notifySyncLocalChange(); });
}

void preloadStores()
{
    // Each result is discarded; these calls are made for the side effect of creating each store.
    EventManager::instance();
    CareManager::instance();
    ServicePlanManager::instance();
    ReadingPlanManager::instance();
    DayPlannerManager::instance();
    SermonLibrary::instance();
    NoteManager::instance()->preload();
    // The first icon a widget reads from a file (the month grid's arrows,
    // for one) loads every image format plugin on the GUI thread. Loading
    // them here, off that thread, takes that out of the first page opened.
    QThreadPool::globalInstance()->start([] { QImageReader::supportedImageFormats(); });
}

namespace {

// Runs a callback once, after the first Paint event its window receives. The filter removes itself
// on that event and posts the work with a zero timer, so the paint in progress ends first. Because
// the object is a child of the window, a window destroyed before painting takes the unrun work
// with it.
class FirstPaint : public QObject
{
public:
    FirstPaint(QWidget* window, std::function<void()> work)
        : QObject(window), m_work(std::move(work))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // m_done keeps the work to a single run even if another paint reaches the filter.
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            watched->removeEventFilter(this);
            // Once the paint is on the screen.
            QTimer::singleShot(0, this, [this] {
                m_work();
                deleteLater();
            });
        }
        // Returning false lets the window handle its own paint.
        return false;
    }

private:
    std::function<void()> m_work;
    bool m_done = false;
};

} // namespace

void afterFirstPaint(QWidget* window, std::function<void()> work)
{
    // The window owns the new object, and the object deletes itself after the work runs, so no
    // pointer is kept.
    new FirstPaint(window, std::move(work));
}

// Spreads the preloads over 10..90 with integer division. For n=3: k=1 gives 36, k=2 gives 63, k=3
// gives 90. n must not be zero, which preloadList guarantees.
int preloadPercent(int k, int n)
{
    return k * 80 / n + 10;
}

void prepareResources(const Progress& progress)
{
    const QString appDir = QCoreApplication::applicationDirPath();
    for (const char* name : {"bibles", "dict"}) {
        const QString folder = appDir + QLatin1Char('/') + QLatin1String(name);
        if (!QDir(folder).exists())
            QDir().mkpath(folder);
    }

    // Each processEvents call between steps lets the splash repaint its new text while the GUI
    // thread is busy.
    progress(10, QStringLiteral("Scanning resources..."));
    BibleManager::instance()->scanTranslations(QStringLiteral("bibles"));
    DictionaryManager::instance()->scanDictionaries(QStringLiteral("dict"));
    SermonManager::instance()->setSermonDirectory(AppPaths::dir(QStringLiteral("Sermons")));
    QCoreApplication::processEvents();

    // A fresh profile preloads the translation its first Bible tab will show.
    const QStringList names =
        preloadList(savedTabs(), BibleManager::instance()->defaultTranslationName());
    const int n = static_cast<int>(names.size());
    // k runs from 1 to n so the last preload reports 90, just before the "Ready" step at 100.
    for (int k = 1; k <= n; ++k) {
        const QString& name = names[k - 1];
        progress(preloadPercent(k, n), QStringLiteral("Loading active Bible: %1").arg(name));
        BibleManager::instance()->preloadTranslation(name);
        QCoreApplication::processEvents();
    }

    progress(100, QStringLiteral("Ready"));
    QCoreApplication::processEvents();
}

void removeLeftovers(const QStringList& dataFolders, const QStringList& accountFolders)
{
    // Adds up the counts WholeFile reports for every folder of both kinds, so one log line covers
    // the whole sweep.
    int removed = 0;
    for (const QString& folder : dataFolders)
        removed += WholeFile::removeLeftovers(folder, WholeFile::LeftoverFolder::Data);
    for (const QString& folder : accountFolders)
        removed += WholeFile::removeLeftovers(folder, WholeFile::LeftoverFolder::Account);
    qInfo().noquote() << QStringLiteral("Removed %1 leftover temporary file(s) older than a day "
                                        "from the data and account folders")
                             .arg(removed);
}

namespace {

// Waits for the window's first paint, then hands the walk to a pool thread:
// the start is not held up, and a large data folder never holds the window.
class LeftoversAfterFirstPaint : public QObject
{
public:
    LeftoversAfterFirstPaint(QWidget* window, const QStringList& dataFolders,
                             const QStringList& accountFolders)
        : QObject(window)
        , m_data(dataFolders)
        , m_account(accountFolders)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Either a Paint or an UpdateRequest starts the sweep. The filter is removed on the first
        // match, so the sweep is started once.
        if (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest) {
            watched->removeEventFilter(this);
            // Posted, so the paint under way ends first.
            QTimer::singleShot(0, this, [this] {
                // The task captures copies of both lists, so it never touches this object, which
                // deleteLater removes right after.
                QThreadPool::globalInstance()->start(
                    [data = m_data, account = m_account] { Startup::removeLeftovers(data, account); });
                deleteLater();
            });
        }
        // The base filter returns false, so the window still gets every event.
        return QObject::eventFilter(watched, event);
    }

private:
    const QStringList m_data;
    const QStringList m_account;
};

} // namespace

void removeLeftoversAfterFirstPaint(QWidget* window, const QStringList& dataFolders,
                                    const QStringList& accountFolders)
{
    // Owned by the window; it deletes itself once it has handed the sweep to the pool.
    new LeftoversAfterFirstPaint(window, dataFolders, accountFolders);
}

} // namespace Startup

int qMain(int argc, char** argv)
{
    // Recorded first, before the crash handler is installed and before any other thread is started
    // here.
    g_mainThreadId = currentThreadId();
    installCrashHandler();

    QApplication app(argc, argv);
    // applicationDirPath needs the QApplication built on the line above; this adds the
    // executable's folder to the plugin search path that is logged below.
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath());

    // The application has no name yet, so the log folder is named after the
    // executable file.
    Logger::init(QStringLiteral(APP_VERSION));
    qInfo() << "--- Application Startup ---";
    qInfo() << "Starting Quillory v" << APP_VERSION;
    qInfo() << "Library Paths:" << QCoreApplication::libraryPaths();

    // Set before the settings check, the data paths and the windows below first use them.
    QCoreApplication::setApplicationName(QStringLiteral("Quillory"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quillory"));

    // A failure is only logged, and the start goes on without sync sign-in.
    if (!SyncCrypto::init())
        qWarning() << "libsodium failed to initialize; sync sign-in won't work";

    // Fusion, with the focus ring of the themes where no sheet draws one;
    // set before any window is built.
    FocusStyle::install();

    OrvaneSplash splash(OrvaneSplash::startupPicture(QPixmap(QStringLiteral(":/splash.png"))));
    splash.setVersion(QStringLiteral("Version %1").arg(QStringLiteral(APP_VERSION)));
    splash.show();
    // Lets the splash paint before the long steps below hold the GUI thread.
    QCoreApplication::processEvents();

    // Before anything reads the settings files: one too large or not a
    // regular file would hold the start for seconds, or for ever.
    AppSettings::checkAtStart();
    AppPaths::migrateLegacyData();
    // The callback captures the splash by reference, which stays valid because the splash lives
    // until qMain returns.
    Startup::prepareResources(
        [&splash](int percent, const QString& message) { splash.setProgress(percent, message); });

    qInfo() << "Creating MainWindow...";
    // The window is built only after prepareResources has reported 100, so its tabs open with the
    // preloads done.
    MainWindow window;
    window.endOnQuitSignals();
    qInfo() << "Showing MainWindow...";
    window.show();
    // The sweep covers the data root and the folder that holds the sync storage file.
    Startup::removeLeftoversAfterFirstPaint(
        &window, {AppPaths::root()}, {QFileInfo(SyncManager::instance()->storagePath()).path()});
    qInfo() << "Finishing Splash...";
    splash.finishWhenShown(&window);
    qInfo() << "Entering Event Loop...";
    // Returns the event loop's exit code; window, splash and app are then destroyed in reverse
    // order of creation.
    return app.exec();
}
