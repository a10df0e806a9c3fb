#pragma once

#include "core/corruptfiles.h"
#include "core/preferences.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTabWidget>

#include <functional>
#include <optional>

class BibleReader;
class AiHelper;
class LibrarySidebar;
class ModelDownloader;
class QAction;
class QMenu;
class QProgressBar;
class QPushButton;
class QPushButton;
class QScrollArea;
class QSplitter;
class RecoveryManager;
class SermonBuilder;
class TabPage;
class UpdateManager;
class WorkspaceEntry;

// The program's one window: the library sidebar on the left, the tabs on the
// right, a menu bar rebuilt for the current tab and a status bar.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Pages of one kind in tab order; the first of them, or null.
    template <typename T>
    QList<T*> pages() const
    {
        QList<T*> found;
        for (int i = 0; i < m_tabWidget->count(); ++i)
            if (T* page = qobject_cast<T*>(m_tabWidget->widget(i)))
                found.append(page);
        return found;
    }
    template <typename T>
    T* firstPage() const
    {
        const QList<T*> found = pages<T>();
        return found.isEmpty() ? nullptr : found.first();
    }
    // The current page when it is of that kind, else null.
    template <typename T>
    T* currentPage() const
    {
        return qobject_cast<T*>(m_tabWidget->currentWidget());
    }

    // Tabs show at most this many characters of a title, then "…"; the
    // whole title is the tab's tooltip.
    static constexpr int kMaxTabTitleChars = 40;
    // The text a tab shows for a title.
    static QString shownTabTitle(const QString& title);

    // Appends a page as a tab in the window's theme (a page that answers for
    // itself takes it before it is shown). Does not make it current. Returns
    // the tab's index.
    int addPage(QWidget* page, const QString& title, const QIcon& icon = QIcon());
    // A tab's title: shown cut to kMaxTabTitleChars, whole as its tooltip.
    void setPageTitle(int index, const QString& title);
    // The whole title of the tab at index.
    QString pageTitle(int index) const;

    // Sermon Builder pages in tab order (the main builder only while its tab
    // is open).
    QList<SermonBuilder*> openSermonBuilders() const;
    void rebuildMenuBar();

    // Fills a menu with "Open Version", "Split View Comparison" and, with a
    // reader, "Chapter Notes".
    void populateVersionMenu(QMenu* menu, BibleReader* reader);
    void openParallelView(BibleReader* reader, const QString& translation);
    void setupSermonBuilderTab(SermonBuilder* builder);
    // Brings forward the Sermon Builder tab holding the file of `path` (the
    // same canonical path); false when no tab holds it.
    bool showOpenSermon(const QString& path);

    // Window style sheets of the dark (1) and light (2) themes.
    static QString themeStyleSheet(int theme);

    // For tests and the menu code: the parts of the window.
    LibrarySidebar* sidebar() const { return m_sidebar; }
    // The AI panel of the sidebar. It is built when first needed (its page
    // opened, or asked for here) and then gets the settings, theme,
    // translation and context the window keeps for it.
    AiHelper* aiHelper();
    // The builder of the "Sermon Builder" tab. It is built with the window
    // when that tab shows at start, else on first use.
    SermonBuilder* mainBuilder();
    QTabWidget* tabWidget() const { return m_tabWidget; }
    QSplitter* splitter() const { return m_splitter; }
    // What holds the splitter: it scrolls where the window is smaller than
    // the splitter's least size.
    QScrollArea* contentArea() const { return m_contentArea; }
    QPushButton* addTabButton() const { return m_addTabButton; }
    QMenu* fileMenu() const { return m_fileMenu; }
    QMenu* editMenu() const { return m_editMenu; }
    QMenu* viewMenu() const { return m_viewMenu; }
    QMenu* helpMenu() const { return m_helpMenu; }
    QMenu* sideBySideMenu() const { return m_sideBySideMenu; }
    QProgressBar* progressBar() const { return m_progressBar; }
    // Beside the bar while a model download runs.
    QPushButton* modelCancelButton() const { return m_modelCancelButton; }
    int theme() const { return m_prefs.theme; }
    const Preferences& preferences() const { return m_prefs; }
    // Builds the menu of the corner "+" button without running it.
    QMenu* buildAddTabMenu();
    // The saved tab list as saveState would write it now.
    QStringList workspaceEntries() const;

    // Re-reads the synced preferences of "settings.ini" (after a sync brought
    // a new one) and applies what changed; the AI engine is set again only
    // when it changed, so an open conversation survives another computer's
    // ordinary save. Nothing is written back, unless the file was too large
    // to read or not a regular file: it is then set aside unread and the
    // settings in effect are written in its place.
    void applySyncedSettings();

    // From now on SIGTERM and SIGHUP end the program as a close does, but
    // without a question (even with a box open) and without a last sync:
    // pending edits, the recovery snapshots and the workspace are written,
    // the local model server stopped, then the process ends with status 0.
    void endOnQuitSignals();

    // Whether an Edit command (slot name, changes text) can run on a widget.
    static bool canRunEditCommand(QWidget* widget, const QByteArray& slot, bool changesText);

public slots:
    void onChapterSelected(const QString& translation, int book, int chapter);
    void onAddTabClicked();
    void addNewBibleTab(const QString& name = QString());
    void onTabChanged(int index);
    // Writes the workspace and the preferences to both settings files. False
    // when a file could not be written (logged with its path); failedFiles
    // then names it, relative to the data folder, and reasons says why. A
    // caller that asks for failedFiles tells the user itself; for others the
    // settings notifier does.
    bool saveState(QString* failedFiles = nullptr, QString* reasons = nullptr);
    void loadState();
    void onAbout();
    void onReportBug();
    void onHelp();
    void updateFonts(const QString& family, int size);
    void onSettingsRequested();
    void onBibleReferenceClicked(const QString& reference);
    void toggleSidebar();
    void onSearchTabRequested(const QString& query = QString());
    void onLibraryRequested();
    void onNotesRequested();
    void onPreachingCalendarRequested();
    void onOpenBulletinRequested(const QString& planId);
    void onOpenDocumentRequested(const QString& filePath);
    void updateAiContext();
    void onCheckForUpdates();
    void onWelcomeTour();
    void onUpdateAvailable(const QString& version, const QString& notes);
    void onDownloadFinished(const QString& path);
    void applyTheme(int theme);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void onSermonTitleChanged(const QString& title);
    void endBySignal(int signal);
    // The Settings tab's save: applies and stores every value, writes both
    // settings files and confirms.
    void onSettingsSaved(const QString& fontFamily, int fontSize, int aiFontSize, int aiMaxTokens,
                         bool lowRam, int aiMode, const QString& apiKey,
                         const QString& onlineProvider, const QString& onlineModel,
                         const QString& localModel, bool checkUpdateStartup, bool betaChannel,
                         int theme);

private:
    // A saved entry that no open tab stands for (its kind cannot be opened
    // here, or the window could not open it). It is written back verbatim,
    // after the last of the pages restored before it that is still open.
    struct KeptEntry {
        QString text;
        QList<QPointer<QWidget>> before; // pages restored before it, in order
    };

    void setupUI();
    void setupMenus();
    void setupStatusBar();
    // The update manager's and the model downloader's reports.
    void connectBackgroundJobs();
    void showBetaNotice();
    void onModelDownloaded(const QString& fileName);
    void connectAiPanel();
    // The saved AI preferences, told to the panel.
    void giveAiPreferences(AiHelper* ai);
    // What the AI panel is told, kept while it is not built yet.
    void setAiTranslation(const QString& name);
    void setAiContext(const QString& text, const QString& bookName, int chapter);
    void onTabCloseRequested(int index);
    void markRailButton();
    void onBibleVersionChosen(const QString& translation);
    void offerRecovery();
    // The recovery offer (when there are leftovers), the welcome video (on
    // a first run) and the support prompt, one after the other.
    void scheduleStartupDialogs(bool withRecoveryOffer, bool firstRun);
    void onFilesChangedBySync(const QStringList& absolutePaths);
    // The planning stores and the calendar and bulletin tabs after a sync.
    void reloadPlanningFiles(const QStringList& absolutePaths);
    // The views of a store whose records arrived (read or merged).
    void refreshStoreViews(const QString& file);
    void refreshPlanningViews(const QStringList& absolutePaths);
    // Notices about store files that could not be used or saved. They wait
    // until the window is shown and the start-up dialogs have closed, and
    // are never shown from inside a store's read or write.
    void connectStoreNotices();
    void showStoreNotice(const QString& title, const QString& text);
    // Any box that waits its turn like the store notices (the start-up
    // update check's, the beta notice).
    void holdNotice(std::function<void()> show);
    void showHeldNotices();
    // The update check run at start-up: its answer waits in the queue.
    void startStartupUpdateCheck();
    // Shows an update report's box: held when it answers the start-up check.
    void tellUpdateResult(std::function<void()> show);
    void startupDialogsClosed();
    void showPlanningFileSetAside(const QString& file, const QString& copy, SetAsideReason reason);
    // "calendar events", "day plans", ... for a planning file's path.
    static QString planningFileContents(const QString& file);
    // A synced settings file too large to read or not a regular file is set
    // aside and the settings in effect are written in its place (and the
    // user told). True when the file must not be read now.
    bool replaceUnreadableSyncedSettings();
    // Every open Settings tab shows the preferences in effect where the user
    // has not changed a value there (its model list read again first).
    void settingsTabsFollow();
    // Opens the tab an entry stands for; false when nothing stands for it.
    bool restoreEntry(const WorkspaceEntry& entry);
    bool hasPageSaving(const QString& entry) const;
    // The first Sermon Builder in tab order, or a new one appended; made
    // current when asked.
    SermonBuilder* firstBuilder(bool makeCurrent, bool create = true);
    SermonBuilder* addSermonBuilderTab();
    // A new Bible tab at a place (book 1, chapter 1 of the translation when
    // that place cannot be shown); shown tells which it is.
    BibleReader* openBibleTab(const QString& name, int book, int chapter, bool* shown = nullptr);
    // The current Bible reader, else the first one in tab order.
    BibleReader* currentOrFirstReader() const;
    // The translation a jump to a passage shows: that reader's, else the
    // default one.
    QString readingTranslation() const;
    // The window's Bible font family and size on one reader.
    void applyFonts(BibleReader* reader) const;
    TabPage* tabPageAt(int index) const;
    // Removes a page that has nothing left to show, without asking anything.
    void closePage(QWidget* page);
    // Takes the tab at index out of the tab widget without judging the page
    // that becomes current; every page but the main builder is destroyed.
    void removePage(int index);

    LibrarySidebar* m_sidebar = nullptr;
    AiHelper* m_aiHelper = nullptr; // null until first needed
    QString m_aiTranslation;
    QString m_aiContextText;
    QString m_aiContextBook;
    int m_aiContextChapter = 0;
    std::optional<bool> m_aiLowRam; // the panel's own default until set
    SermonBuilder* m_mainBuilder = nullptr;
    int m_appliedTheme = 1; // the theme code last applied to the window
    QTabWidget* m_tabWidget = nullptr;
    QSplitter* m_splitter = nullptr;
    QScrollArea* m_contentArea = nullptr;
    QPushButton* m_addTabButton = nullptr;
    int m_sidebarWidth = 300;
    Preferences m_prefs;
    // The preferences as the settings files held them when this window last
    // read or wrote them: a save writes only what changed since, so another
    // writer's value stays unless it was changed here too.
    Preferences m_prefsBase;
    UpdateManager* m_updateManager = nullptr;
    ModelDownloader* m_modelDownloader = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_modelCancelButton = nullptr;
    int m_lastTabIndex = -1;
    bool m_closing = false;
    // Closing waits for the last sync run.
    bool m_waitingForSync = false;
    // The window was active at the last activation change.
    bool m_wasActive = false;
    RecoveryManager* m_recoveryManager = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_editMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QMenu* m_sideBySideMenu = nullptr;
    QList<QAction*> m_baseFileActions;
    QList<QAction*> m_baseViewActions;
    QList<KeptEntry> m_keptEntries;
    QList<std::function<void()>> m_heldNotices;
    // The start-up update check waits for its answer.
    bool m_startupUpdateCheck = false;
    bool m_startupDialogsClosed = false;
    bool m_showingNotices = false;
    // The last Bible context given to the AI, kept for the Sermon Builder.
    QString m_lastBibleText;
    QString m_lastBibleBook;
    int m_lastBibleChapter = 0;
    // The calendar tab is being built or refreshed (reading plans parse the
    // Bible text, which lets other requests in meanwhile).
    bool m_openingCalendar = false;
    // The workspace came from "settings.ini" (an earlier version): the next
    // save moves it to "this-computer.ini".
    bool m_workspaceInSyncedFile = false;
};
