#pragma once

#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QStringList>

#include <utility>

class BibleReader;
class LibrarySidebar;
class ModelDownloader;
class QAction;
class QMenu;
class QProgressBar;
class QSplitter;
class QTabWidget;
class RecoveryManager;
class SermonBuilder;
class UpdateManager;

// The program's one window: the library sidebar on the left, the tabs on the
// right, a menu bar rebuilt for the current tab and a status bar.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Sermon Builder pages in tab order (the main builder only while its tab
    // is open).
    QList<SermonBuilder*> openSermonBuilders() const;
    void rebuildMenuBar();

    // Fills a menu with "Open Version", "Split View Comparison" and, with a
    // reader, "Chapter Notes".
    void populateVersionMenu(QMenu* menu, BibleReader* reader);
    void openParallelView(BibleReader* reader, const QString& translation);
    void setupSermonBuilderTab(SermonBuilder* builder);

    // Window style sheets of the dark (1) and light (2) themes.
    static QString themeStyleSheet(int theme);

    // For tests and the menu code: the parts of the window.
    LibrarySidebar* sidebar() const { return m_sidebar; }
    SermonBuilder* mainBuilder() const { return m_mainBuilder; }
    QTabWidget* tabWidget() const { return m_tabWidget; }
    QSplitter* splitter() const { return m_splitter; }
    QMenu* fileMenu() const { return m_fileMenu; }
    QMenu* editMenu() const { return m_editMenu; }
    QMenu* viewMenu() const { return m_viewMenu; }
    QMenu* helpMenu() const { return m_helpMenu; }
    QMenu* sideBySideMenu() const { return m_sideBySideMenu; }
    QProgressBar* progressBar() const { return m_progressBar; }
    int theme() const { return m_theme; }
    // Builds the menu of the corner "+" button without running it.
    QMenu* buildAddTabMenu();

    // Whether an Edit command (slot name, changes text) can run on a widget.
    static bool canRunEditCommand(QWidget* widget, const QByteArray& slot, bool changesText);

public slots:
    void onChapterSelected(const QString& translation, int book, int chapter);
    void onAddTabClicked();
    void addNewBibleTab(const QString& name = QString());
    void onTabChanged(int index);
    void saveState();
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

private slots:
    void onSermonTitleChanged(const QString& title);

private:
    void setupUI();
    void setupMenus();
    void setupStatusBar();
    void onTabCloseRequested(int index);
    void onBibleVersionChosen(const QString& translation);
    void offerRecovery();
    void onFilesChangedBySync(const QStringList& absolutePaths);
    // The first Sermon Builder in tab order, or a new one appended; made
    // current when asked.
    SermonBuilder* firstBuilder(bool makeCurrent, bool create = true);
    SermonBuilder* addSermonBuilderTab();
    BibleReader* currentReader() const;
    BibleReader* firstReader() const;

    LibrarySidebar* m_sidebar = nullptr;
    SermonBuilder* m_mainBuilder = nullptr;
    QTabWidget* m_tabWidget = nullptr;
    QSplitter* m_splitter = nullptr;
    int m_sidebarWidth = 300;
    int m_fontSize = 18;
    int m_aiFontSize = 14;
    int m_aiMaxTokens = 1024;
    int m_aiMode = 0;
    QString m_apiKey;
    QString m_onlineProvider = QStringLiteral("gemini");
    QString m_onlineModel = QStringLiteral("gemini-3.1-pro-preview");
    QString m_localModel;
    QString m_fontFamily = QStringLiteral("Segoe UI");
    bool m_checkUpdateStartup = true;
    bool m_betaChannel = false;
    int m_theme = 1;
    UpdateManager* m_updateManager = nullptr;
    ModelDownloader* m_modelDownloader = nullptr;
    QProgressBar* m_progressBar = nullptr;
    int m_lastTabIndex = -1;
    RecoveryManager* m_recoveryManager = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_editMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QMenu* m_sideBySideMenu = nullptr;
    QList<QAction*> m_baseFileActions;
    QList<QAction*> m_baseViewActions;
    QString m_lastBibleText;
    QString m_lastBibleBook;
    int m_lastBibleChapter = 0;
};
