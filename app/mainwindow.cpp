#include "mainwindow.h"

#include "ai/aihelper.h"
#include "ai/modeldownloader.h"
#include "core/appsettings.h"
#include "core/formkeys.h"
#include "core/busynote.h"
#include "core/storefile.h"
#include "app/communitysupportdialog.h"
#include "app/contentfit.h"
#include "core/logger.h"
#include "core/palette.h"
#include "core/prompts.h"
#include "app/settingstab.h"
#include "app/screenfit.h"
#include "app/startup.h"
#include "core/tabmenus.h"
#include "core/tabpage.h"
#include "app/updatemanager.h"
#include "app/version.h"
#include "planning/bulletinbuildertab.h"
#include "planning/planningfile.h"
#include "planning/preachingcalendartab.h"
#include "scripture/biblemanager.h"
#include "scripture/biblereader.h"
#include "scripture/librarysidebar.h"
#include "scripture/librarytab.h"
#include "scripture/notemanager.h"
#include "scripture/notesbrowsertab.h"
#include "scripture/parallelreader.h"
#include "scripture/searchtab.h"
#include "sermon/recoverymanager.h"
#include "sermon/sermonbuilder.h"
#include "sermon/sermonprep.h"
#include "sermon/slidebuilder.h"
#include "sync/syncmanager.h"
#include "sync/syncstatuswidget.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>

namespace {

// Marks a button pressed from the keyboard (Space, Enter or Return; the
// latter two press it as Space does) until a mouse press clears the mark,
// so its menu knows where to open.
const char* const kPressedByKeyboard = "pressedByKeyboard";

class KeyboardPresses : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button)
            return false;
        if (event->type() == QEvent::MouseButtonPress) {
            button->setProperty(kPressedByKeyboard, false);
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)
                button->setProperty(kPressedByKeyboard, true);
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                button->click();
                return true;
            }
        }
        return false;
    }
};

// While the window waits for the last sync at exit, no input reaches it and
// every further close request is turned down (Qt would take a second one as
// done and hide the window). Dialogs opened meanwhile work as usual.
class ClosingGuard : public QObject
{
public:
    explicit ClosingGuard(QWidget* window)
        : m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ClosingGuard() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Close:
            if (receiver != m_window->windowHandle())
                return false;
            event->ignore();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ContextMenu:
        case QEvent::Shortcut:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            break;
        default:
            return false;
        }
        // Shortcuts go to actions and shortcut objects: the widget that owns them counts.
        for (QObject* object = receiver; object; object = object->parent()) {
            if (auto* widget = qobject_cast<QWidget*>(object))
                return widget->window() == m_window;
        }
        return event->type() == QEvent::Shortcut;
    }

private:
    QWidget* m_window;
};

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quillory"));
    // Field hints read on their fields, here and in every later field.
    Palette::installHintInk();
    // Fields and symbol buttons without a label say what they are.
    FormKeys::installNames();
    // Tab goes as the eye reads, in the window and every dialog.
    FormKeys::installReadingOrder();
    // The first size, within the screen; a saved geometry replaces it.
    const QList<QRect> areas = availableScreenAreas();
    const QRect first(areas.isEmpty() ? QPoint() : areas.first().topLeft(), QSize(1280, 800));
    resize(fitToScreen(first, areas).size());
    qInfo() << "MainWindow initializing...";

    // The stores announce their changes; the program wires them to sync.
    Startup::connectSyncNotices();
    // A store asked for before its read arrived waits for it, and says so.
    StoreFile::setWaitNote([window = QPointer<MainWindow>(this)] {
        return std::shared_ptr<void>(
            std::make_shared<BusyNote>(window.data(), QStringLiteral("Loading…")));
    });
    // Once the window is on the screen, the stores are read off the GUI
    // thread.
    Startup::afterFirstPaint(this, [] { Startup::preloadStores(); });

    setupUI();
    qInfo() << "UI setup complete.";

    applyTheme(1);
    qInfo() << "Theme applied.";

    m_updateManager = new UpdateManager(QStringLiteral(APP_VERSION), this);
    m_modelDownloader = new ModelDownloader(this);

    connect(m_tabWidget, &QTabWidget::currentChanged, this, &MainWindow::onTabChanged);

    qInfo() << "Loading state...";
    loadState();
    qInfo() << "State loaded.";

    m_recoveryManager = new RecoveryManager([this] { return openSermonBuilders(); }, this);
    m_recoveryManager->start();

    connect(SyncManager::instance(), &SyncManager::filesChangedBySync, this,
            &MainWindow::onFilesChangedBySync);

    // Store files that could not be used (at start-up or after a sync) and
    // changes too large to save.
    connectStoreNotices();

    const bool firstRun = AppSettings::isFirstRun();
    if (firstRun)
        AppSettings::markFirstRunDone();
    scheduleStartupDialogs(!m_recoveryManager->leftoverItems().isEmpty()
                               || m_recoveryManager->hasStartupNotice(),
                           firstRun);

    setupMenus();
    setupStatusBar();
    connectBackgroundJobs();

    if (m_prefs.checkUpdateStartup) {
        // Without a feed there is nothing to ask: an error box at every start
        // would only say so.
        if (UpdateManager::feedUrl().isEmpty())
            qInfo() << "Update check at start-up skipped: no update feed is configured.";
        else
            QTimer::singleShot(5000, this, &MainWindow::startStartupUpdateCheck);
    }
    // Like the start-up check's answer, it waits for the start-up dialogs.
    if (m_prefs.betaChannel)
        QTimer::singleShot(1000, this, [this] { holdNotice([this] { showBetaNotice(); }); });
}

void MainWindow::scheduleStartupDialogs(bool withRecoveryOffer, bool firstRun)
{
    // One start-up dialog at a time: a modal dialog runs the window's timers
    // in its own loop, so dialogs on separate timers would open over each
    // other and hide the recovery offer. Each waits for the one before it
    // to close, and never comes sooner than its own delay after start.
    constexpr int kRecoveryDelayMs = 300;
    constexpr int kWelcomeDelayMs = 500;
    constexpr int kSupportDelayMs = 800;
    QElapsedTimer built;
    built.start();
    const auto after = [this, built](int delayMs, std::function<void()> step) {
        QTimer::singleShot(std::max<qint64>(0, delayMs - built.elapsed()), this, std::move(step));
    };
    const auto support = [this] {
        CommunitySupportDialog::checkAndShow(this);
        startupDialogsClosed();
    };
    const auto welcome = [this, after, support, firstRun] {
        if (firstRun)
            onWelcomeTour();
        after(kSupportDelayMs, support);
    };
    if (withRecoveryOffer) {
        after(kRecoveryDelayMs, [this, after, welcome] {
            offerRecovery();
            after(kWelcomeDelayMs, welcome);
        });
    } else {
        after(firstRun ? kWelcomeDelayMs : kSupportDelayMs, welcome);
    }
}

void MainWindow::setupUI()
{
    Logger::setMilestone(QStringLiteral("MainWindow: Setting Window Icon"));
    setWindowIcon(QIcon(QStringLiteral(":/bible.png")));

    Logger::setMilestone(QStringLiteral("MainWindow: Creating LibrarySidebar"));
    m_sidebar = new LibrarySidebar(this);
    // The AI panel lives on the sidebar's AI page; the window builds it when
    // the page first opens (or anything else asks for it) and wires it.
    connect(m_sidebar, &LibrarySidebar::aiPageNeeded, this, [this] { aiHelper(); });
    connect(m_sidebar, &LibrarySidebar::bibleVersionChanged, this, &MainWindow::setAiTranslation);
    setAiTranslation(m_sidebar->bibleVersion());

    Logger::setMilestone(QStringLiteral("MainWindow: Populating Bibles"));
    m_sidebar->populateBibles(BibleManager::instance()->getTranslationNames());

    Logger::setMilestone(QStringLiteral("MainWindow: Creating QTabWidget"));
    m_tabWidget = new QTabWidget(this);
    m_tabWidget->setTabsClosable(true);

    Logger::setMilestone(QStringLiteral("MainWindow: Creating Corner Buttons"));
    auto* corner = new QWidget(m_tabWidget);
    auto* cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 0, 5, 0);
    cornerLayout->setSpacing(2);
    auto* addButton = new QPushButton(QStringLiteral("+"), corner);
    m_addTabButton = addButton;
    addButton->setObjectName(QStringLiteral("addTabButton"));
    addButton->setFixedSize(28, 28);
    addButton->setToolTip(QStringLiteral("Open New Bible or Document"));
    addButton->setAccessibleName(QStringLiteral("Open New Bible or Document"));
    // Its look follows the theme (applyTheme): its ring reads on the tab
    // bar it sits on.
    addButton->installEventFilter(new KeyboardPresses(addButton));
    cornerLayout->addWidget(addButton);
    m_tabWidget->setCornerWidget(corner, Qt::TopRightCorner);
    connect(addButton, &QPushButton::clicked, this, &MainWindow::onAddTabClicked);

    Logger::setMilestone(QStringLiteral("MainWindow: Creating Splitter Layout"));
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_tabWidget);
    m_splitter->setStretchFactor(1, 1);

    Logger::setMilestone(QStringLiteral("MainWindow: Setting Central Widget"));
    // On a small or scaled screen the window keeps inside it: what does not
    // fit scrolls, the menu and status bars stay.
    m_contentArea = new QScrollArea(this);
    m_contentArea->setObjectName(QStringLiteral("contentArea"));
    m_contentArea->setFrameShape(QFrame::NoFrame);
    m_contentArea->setWidgetResizable(true);
    m_contentArea->setFocusPolicy(Qt::NoFocus);
    m_contentArea->setWidget(m_splitter);
    setCentralWidget(m_contentArea);
    // Only the page shown asks for room: a page behind another does not make
    // the window scroll.
    ContentFit::sizeToCurrentPage(m_tabWidget);

    Logger::setMilestone(QStringLiteral("MainWindow: Finalizing UI Connections"));
    connect(m_sidebar, &LibrarySidebar::chapterSelected, this, &MainWindow::onChapterSelected);
    connect(m_sidebar, &LibrarySidebar::collapseRequested, this, &MainWindow::toggleSidebar);
    connect(m_sidebar, &LibrarySidebar::sermonBuilderRequested, this,
            [this] { firstBuilder(true); });
    connect(m_sidebar, &LibrarySidebar::bibleVersionChanged, this,
            &MainWindow::onBibleVersionChosen);
    connect(m_sidebar, &LibrarySidebar::settingsRequested, this, &MainWindow::onSettingsRequested);
    connect(m_sidebar, &LibrarySidebar::searchTabRequested, this,
            [this](const QString& query) { onSearchTabRequested(query); });
    connect(m_sidebar, &LibrarySidebar::libraryRequested, this, &MainWindow::onLibraryRequested);
    connect(m_sidebar, &LibrarySidebar::notesRequested, this, &MainWindow::onNotesRequested);
    connect(m_sidebar, &LibrarySidebar::calendarRequested, this,
            &MainWindow::onPreachingCalendarRequested);
    connect(m_tabWidget, &QTabWidget::tabCloseRequested, this, &MainWindow::onTabCloseRequested);
}

SermonBuilder* MainWindow::mainBuilder()
{
    if (m_mainBuilder)
        return m_mainBuilder;
    Logger::setMilestone(QStringLiteral("MainWindow: Creating SermonBuilder"));
    m_mainBuilder = new SermonBuilder(this);
    // Out of the tabs it stays hidden until its tab is opened.
    m_mainBuilder->hide();
    Logger::setMilestone(QStringLiteral("MainWindow: Setting up SermonBuilder Tab"));
    setupSermonBuilderTab(m_mainBuilder);
    m_mainBuilder->applyTheme(m_appliedTheme);
    return m_mainBuilder;
}

AiHelper* MainWindow::aiHelper()
{
    if (m_aiHelper || !m_sidebar)
        return m_aiHelper;
    Logger::setMilestone(QStringLiteral("MainWindow: Creating AiHelper"));
    m_aiHelper = new AiHelper;
    AiHelper* ai = m_aiHelper;
    m_sidebar->setAiPage(ai);
    // What it would have been told had it been built with the window.
    ai->setCurrentTranslation(m_aiTranslation);
    ai->applyTheme(m_appliedTheme);
    if (m_aiLowRam)
        ai->setLowRamMode(*m_aiLowRam);
    giveAiPreferences(ai);
    ai->setContextText(m_aiContextText);
    ai->setActiveCoordinate(m_aiContextBook, m_aiContextChapter);
    connectAiPanel();
    return ai;
}

void MainWindow::giveAiPreferences(AiHelper* ai)
{
    ai->setFontSize(m_prefs.aiFontSize);
    ai->setAiMaxTokens(m_prefs.aiMaxTokens);
    ai->setAiMode(m_prefs.aiMode);
    ai->setApiKey(m_prefs.apiKey);
    ai->setOnlineProvider(m_prefs.onlineProvider);
    ai->setOnlineModel(m_prefs.onlineModel);
    ai->setLocalModel(m_prefs.localModel);
}

void MainWindow::setAiTranslation(const QString& name)
{
    m_aiTranslation = name;
    if (m_aiHelper)
        m_aiHelper->setCurrentTranslation(name);
}

void MainWindow::setAiContext(const QString& text, const QString& bookName, int chapter)
{
    m_aiContextText = text;
    m_aiContextBook = bookName;
    m_aiContextChapter = chapter;
    if (m_aiHelper) {
        m_aiHelper->setContextText(text);
        m_aiHelper->setActiveCoordinate(bookName, chapter);
    }
}

// The AI panel lives on the sidebar; its results come here directly.
void MainWindow::connectAiPanel()
{
    AiHelper* ai = m_aiHelper;
    if (!ai)
        return;
    connect(ai, &AiHelper::localModelSwitched, this, [this](const QString& fileName) {
        m_prefs.localModel = fileName;
        settingsTabsFollow();
        saveState();
        statusBar()->showMessage(QStringLiteral("Local AI model changed to %1.").arg(fileName),
                                 8000);
    });
    // The reply reaches the sermon as plain text with its line breaks.
    // Both say whether they took the result, so the chat's note is true.
    connect(ai, &AiHelper::requestAppendToSermon, this,
            [this](const QString& text, bool* applied) {
                const QString plain =
                    QStringLiteral("\n--- AI Response ---\n") + text + QLatin1Char('\n');
                const bool inserted = firstBuilder(true)->insertReply(
                    plain.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
                if (applied)
                    *applied = inserted;
            });
    connect(ai, &AiHelper::requestUpdateSermonPrep, this,
            [this](const QMap<QString, QString>& fields, bool show) {
                SermonBuilder* builder = firstBuilder(show);
                builder->sermonPrep()->updateFields(fields);
                if (show)
                    builder->showPrepSheet();
            });
    // Slides go to an open sermon only; with none they are dropped.
    connect(ai, &AiHelper::requestUpdateSlides, this,
            [this](const QList<std::pair<QString, QList<QString>>>& slides, bool* applied) {
                bool added = false;
                if (SermonBuilder* builder = firstBuilder(false, false))
                    added = builder->slideBuilder()->populateSlides(slides);
                if (applied)
                    *applied = added;
            });
    // The panel builds its request right after this emission returns, so the
    // context must be pushed by then: keep it direct.
    connect(ai, &AiHelper::aiRequestingContext, this, &MainWindow::updateAiContext,
            Qt::DirectConnection);
    connect(ai, &AiHelper::bibleReferenceClicked, this, &MainWindow::onBibleReferenceClicked);
}

void MainWindow::setupStatusBar()
{
    m_progressBar = new QProgressBar(this);
    m_progressBar->hide();
    m_progressBar->setMaximumHeight(15);
    m_progressBar->setStyleSheet(Palette::fill(
        QStringLiteral("QProgressBar { background-color: {ProgressBackground}; border: 1px solid "
                       "{ProgressBorder}; border-radius: 2px; color: {ProgressText}; "
                       "text-align: center; font-size: 10px; }"
                       "QProgressBar::chunk { background-color: {Accent}; }"),
        1));
    statusBar()->addPermanentWidget(m_progressBar);
    m_modelCancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_modelCancelButton->hide();
    statusBar()->addPermanentWidget(m_modelCancelButton);

    auto* syncStatus = new SyncStatusWidget(this);
    statusBar()->addPermanentWidget(syncStatus);
    connect(syncStatus, &SyncStatusWidget::clicked, this, [this] {
        onSettingsRequested();
        for (SettingsTab* settings : pages<SettingsTab>())
            settings->showSyncTab();
    });
}

QList<SermonBuilder*> MainWindow::openSermonBuilders() const { return pages<SermonBuilder>(); }

TabPage* MainWindow::tabPageAt(int index) const
{
    return dynamic_cast<TabPage*>(m_tabWidget->widget(index));
}

QMenu* MainWindow::buildAddTabMenu()
{
    auto* menu = new QMenu(this);
    populateVersionMenu(menu, currentPage<BibleReader>());
    return menu;
}

void MainWindow::onAddTabClicked()
{
    QMenu* menu = buildAddTabMenu();
    // A click keeps the pointer's place; from the keyboard (Space or Enter
    // on the button) the menu opens under the button, wherever the mouse is.
    const bool byKeyboard = m_addTabButton->property(kPressedByKeyboard).toBool();
    m_addTabButton->setProperty(kPressedByKeyboard, false);
    menu->exec(byKeyboard ? m_addTabButton->mapToGlobal(QPoint(0, m_addTabButton->height()))
                          : QCursor::pos());
    menu->deleteLater();
}

void MainWindow::toggleSidebar()
{
    const bool collapsed = !m_sidebar->isCollapsed();
    m_sidebar->setCollapsed(collapsed);
    QList<int> sizes = m_splitter->sizes();
    if (sizes.isEmpty())
        return;
    if (collapsed) {
        m_sidebarWidth = sizes[0];
        sizes[0] = 40;
    } else {
        sizes[0] = m_sidebarWidth;
    }
    m_splitter->setSizes(sizes);
}

void MainWindow::onTabChanged(int index)
{
    // While the window closes, its own questions cover every page.
    if (!m_closing && m_lastTabIndex >= 0 && m_lastTabIndex < m_tabWidget->count()
        && m_lastTabIndex != index) {
        TabPage* previous = tabPageAt(m_lastTabIndex);
        if (previous && previous->hasUnsavedChanges()
            && !previous->confirmLeave(TabPage::Leave::Switch, m_lastTabIndex + 1)) {
            const QSignalBlocker block(m_tabWidget);
            m_tabWidget->setCurrentIndex(m_lastTabIndex);
            markRailButton();
            return;
        }
    }
    m_lastTabIndex = index;
    rebuildMenuBar();
    markRailButton();

    if (BibleReader* reader = currentPage<BibleReader>()) {
        if (!reader->translation().isEmpty()) {
            const QSignalBlocker block(m_sidebar);
            m_sidebar->setBibleVersion(reader->translation());
            setAiTranslation(reader->translation());
        }
    } else if (ParallelReader* view = currentPage<ParallelReader>()) {
        const QSignalBlocker block(m_sidebar);
        m_sidebar->setBibleVersion(view->v1());
        setAiTranslation(view->v1());
    }
    updateAiContext();
}

// The page's rail button is the rail's button id.
static_assert(int(RailButton::None) == LibrarySidebar::NoRailButton
              && int(RailButton::Bible) == LibrarySidebar::BibleButton
              && int(RailButton::Library) == LibrarySidebar::LibraryButton
              && int(RailButton::Search) == LibrarySidebar::SearchButton
              && int(RailButton::Sermon) == LibrarySidebar::SermonButton
              && int(RailButton::Ai) == LibrarySidebar::AiButton
              && int(RailButton::Settings) == LibrarySidebar::SettingsButton
              && int(RailButton::Notes) == LibrarySidebar::NotesButton
              && int(RailButton::Calendar) == LibrarySidebar::CalendarButton);

void MainWindow::markRailButton()
{
    // The rail marks the page the user sees: the tab page's own button, else
    // the sidebar's own page.
    const TabPage* page = tabPageAt(m_tabWidget->currentIndex());
    const RailButton button = page ? page->railButton() : RailButton::None;
    m_sidebar->markShownPage(static_cast<LibrarySidebar::RailButton>(button));
}

void MainWindow::rebuildMenuBar()
{
    if (!m_fileMenu)
        return;
    TabMenus* tab = dynamic_cast<TabMenus*>(m_tabWidget->currentWidget());

    m_fileMenu->clear();
    const QList<QAction*> fileActions = tab ? tab->fileActions() : QList<QAction*>();
    m_fileMenu->addActions(fileActions);
    if (!fileActions.isEmpty())
        m_fileMenu->addSeparator();
    m_fileMenu->addActions(m_baseFileActions);

    QList<QAction*> viewActions = tab ? tab->viewActions() : QList<QAction*>();
    if (currentPage<BibleReader>())
        viewActions.append(m_sideBySideMenu->menuAction());
    m_viewMenu->clear();
    m_viewMenu->addActions(viewActions);
    if (!viewActions.isEmpty())
        m_viewMenu->addSeparator();
    m_viewMenu->addActions(m_baseViewActions);

    QMenuBar* bar = menuBar();
    bar->clear();
    bar->addMenu(m_fileMenu);
    bar->addMenu(m_editMenu);
    bar->addMenu(m_viewMenu);
    if (tab)
        for (QMenu* menu : tab->menus())
            bar->addMenu(menu);
    bar->addMenu(m_helpMenu);
}

BibleReader* MainWindow::currentOrFirstReader() const
{
    if (BibleReader* reader = currentPage<BibleReader>())
        return reader;
    return firstPage<BibleReader>();
}

void MainWindow::onTabCloseRequested(int index)
{
    QWidget* page = m_tabWidget->widget(index);
    if (!page)
        return;
    TabPage* tab = tabPageAt(index);
    if (tab && tab->hasUnsavedChanges() && !tab->confirmLeave(TabPage::Leave::Close, index + 1))
        return;

    // Typing waiting for its delay is stored while the page can still say
    // (a bulletin, that its plan was deleted).
    if (tab)
        tab->flushPendingChanges();
    removePage(index);
}

void MainWindow::removePage(int index)
{
    QWidget* page = m_tabWidget->widget(index);
    if (!page)
        return;
    // The page that slides into the current place was not left by the user:
    // with the last index cleared, the tab change asks nothing about it.
    m_lastTabIndex = -1;
    m_tabWidget->removeTab(index);
    // The main builder lives as long as the window; other pages go with their tab.
    if (page != m_mainBuilder)
        page->deleteLater();
    m_lastTabIndex = m_tabWidget->currentIndex();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The first close is waiting for the last sync; it finishes the job.
    if (m_waitingForSync) {
        event->ignore();
        return;
    }

    // Unsaved sermons are asked about before unsaved settings; each group in
    // tab order, with its tab brought to the front.
    QList<int> order;
    for (int i = 0; i < m_tabWidget->count(); ++i)
        if (tabPageAt(i))
            order.append(i);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return tabPageAt(a)->quitQuestionOrder() < tabPageAt(b)->quitQuestionOrder();
    });
    m_closing = true;
    for (int i : order) {
        TabPage* tab = tabPageAt(i);
        if (!tab || !tab->hasUnsavedChanges())
            continue;
        m_tabWidget->setCurrentIndex(i);
        if (!tab->confirmLeave(TabPage::Leave::Quit, i + 1)) {
            m_closing = false;
            event->ignore();
            return;
        }
    }

    if (AiHelper* ai = m_aiHelper)
        ai->stopServer();
    for (int i = 0; i < m_tabWidget->count(); ++i)
        if (TabPage* tab = tabPageAt(i))
            tab->flushPendingChanges();
    // This session's snapshots go: the session counts as ended in order.
    if (m_recoveryManager)
        m_recoveryManager->endSession();
    QString failed;
    QString reasons;
    if (!saveState(&failed, &reasons)) {
        // Told before the window goes; closing goes on all the same.
        Prompts::warning(this, QStringLiteral("Save Failed"),
                         QStringLiteral("Your open tabs and window layout could not be saved to "
                                        "%1. %2 Quillory will open with the tabs it saved last.")
                             .arg(failed, reasons));
    }
    // Every change the views stored reaches its file before the last sync.
    StoreFile::waitForWrites();
    statusBar()->showMessage(QStringLiteral("Syncing your latest changes before closing..."));
    // The wait keeps events flowing; everything is saved by now, so the
    // window takes no more input until it closes.
    m_waitingForSync = true;
    {
        const ClosingGuard guard(this);
        SyncManager::instance()->flushBeforeExit();
    }
    m_waitingForSync = false;
    event->accept();
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange) {
        // Qt may report the same activation more than once; sync hears of
        // each return to the window once.
        const bool active = isActiveWindow();
        if (active && !m_wasActive)
            SyncManager::instance()->appActivated();
        m_wasActive = active;
    }
    QMainWindow::changeEvent(event);
}
