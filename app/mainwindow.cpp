#include "mainwindow.h"

#include "ai/aihelper.h"
#include "ai/modeldownloader.h"
#include "app/communitysupportdialog.h"
#include "app/logger.h"
#include "app/apppaths.h"
#include "app/prompts.h"
#include "app/settingstab.h"
#include "app/tabmenus.h"
#include "app/updatemanager.h"
#include "app/version.h"
#include "scripture/biblemanager.h"
#include "scripture/biblereader.h"
#include "scripture/librarysidebar.h"
#include "sermon/recoverymanager.h"
#include "sermon/sermonbuilder.h"
#include "sync/syncmanager.h"
#include "sync/syncstatuswidget.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDebug>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quillory"));
    resize(1280, 800);
    qInfo() << "MainWindow initializing...";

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
    if (!m_recoveryManager->leftoverItems().isEmpty())
        QTimer::singleShot(300, this, &MainWindow::offerRecovery);

    connect(SyncManager::instance(), &SyncManager::filesChangedBySync, this,
            &MainWindow::onFilesChangedBySync);

    connect(m_mainBuilder, &SermonBuilder::syncNotice, this,
            [this](const QString& text) { statusBar()->showMessage(text, 12000); });

    if (AiHelper* ai = m_sidebar->aiHelper()) {
        connect(ai, &AiHelper::localModelSwitched, this, [this](const QString& fileName) {
            m_localModel = fileName;
            for (int i = 0; i < m_tabWidget->count(); ++i)
                if (auto* settings = qobject_cast<SettingsTab*>(m_tabWidget->widget(i)))
                    settings->refreshLocalModels(fileName);
            saveState();
            statusBar()->showMessage(QStringLiteral("Local AI model changed to %1.").arg(fileName),
                                     8000);
        });
    }

    {
        QSettings local(AppPaths::localSettingsFile(), QSettings::IniFormat);
        if (local.value(QStringLiteral("firstRun_v2"), true).toBool()) {
            QTimer::singleShot(500, this, &MainWindow::onWelcomeTour);
            local.setValue(QStringLiteral("firstRun_v2"), false);
        }
    }

    QTimer::singleShot(800, this, [this] { CommunitySupportDialog::checkAndShow(this); });

    setupMenus();
    setupStatusBar();

    if (m_checkUpdateStartup)
        QTimer::singleShot(5000, this, &MainWindow::onCheckForUpdates);
}

void MainWindow::setupUI()
{
    Logger::setMilestone(QStringLiteral("MainWindow: Setting Window Icon"));
    setWindowIcon(QIcon(QStringLiteral(":/bible.png")));

    Logger::setMilestone(QStringLiteral("MainWindow: Creating LibrarySidebar"));
    m_sidebar = new LibrarySidebar(this);

    Logger::setMilestone(QStringLiteral("MainWindow: Populating Bibles"));
    m_sidebar->populateBibles(BibleManager::instance()->getTranslationNames());

    Logger::setMilestone(QStringLiteral("MainWindow: Creating QTabWidget"));
    m_tabWidget = new QTabWidget(this);
    m_tabWidget->setTabsClosable(true);

    Logger::setMilestone(QStringLiteral("MainWindow: Creating SermonBuilder"));
    m_mainBuilder = new SermonBuilder(this);

    Logger::setMilestone(QStringLiteral("MainWindow: Setting up SermonBuilder Tab"));
    setupSermonBuilderTab(m_mainBuilder);
    m_tabWidget->addTab(m_mainBuilder, QStringLiteral("Sermon Builder"));

    Logger::setMilestone(QStringLiteral("MainWindow: Creating Corner Buttons"));
    auto* corner = new QWidget(m_tabWidget);
    auto* cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 0, 5, 0);
    cornerLayout->setSpacing(2);
    auto* addButton = new QPushButton(QStringLiteral("+"), corner);
    addButton->setObjectName(QStringLiteral("addTabButton"));
    addButton->setFixedSize(28, 28);
    addButton->setToolTip(QStringLiteral("Open New Bible or Document"));
    addButton->setStyleSheet(QStringLiteral(
        "QPushButton { background: transparent; border: none; font-weight: bold; font-size: 20px; "
        "color: #888; padding: 0px; }"
        "QPushButton:hover { color: white; background-color: #444; border-radius: 4px; }"));
    cornerLayout->addWidget(addButton);
    m_tabWidget->setCornerWidget(corner, Qt::TopRightCorner);
    connect(addButton, &QPushButton::clicked, this, &MainWindow::onAddTabClicked);

    Logger::setMilestone(QStringLiteral("MainWindow: Creating Splitter Layout"));
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_tabWidget);
    m_splitter->setStretchFactor(1, 1);

    Logger::setMilestone(QStringLiteral("MainWindow: Setting Central Widget"));
    setCentralWidget(m_splitter);

    Logger::setMilestone(QStringLiteral("MainWindow: Finalizing UI Connections"));
    connect(m_sidebar, &LibrarySidebar::chapterSelected, this, &MainWindow::onChapterSelected);
    connect(m_sidebar, &LibrarySidebar::bibleReferenceClicked, this,
            &MainWindow::onBibleReferenceClicked);
    connect(m_sidebar, &LibrarySidebar::collapseRequested, this, &MainWindow::toggleSidebar);
    connect(m_sidebar, &LibrarySidebar::sermonBuilderRequested, this,
            [this] { firstBuilder(true); });
    connect(m_sidebar, &LibrarySidebar::bibleVersionChanged, this,
            &MainWindow::onBibleVersionChosen);
    connect(m_sidebar, &LibrarySidebar::aiTextToSermon, this, [this](const QString& text) {
        firstBuilder(true)->insertText(QStringLiteral("\n--- AI Response ---\n") + text
                                       + QStringLiteral("\n"));
    });
    connect(m_sidebar, &LibrarySidebar::settingsRequested, this, &MainWindow::onSettingsRequested);
    connect(m_sidebar, &LibrarySidebar::aiRequestingContext, this, &MainWindow::updateAiContext,
            Qt::DirectConnection);
    connect(m_sidebar, &LibrarySidebar::searchTabRequested, this,
            [this](const QString& query) { onSearchTabRequested(query); });
    connect(m_sidebar, &LibrarySidebar::libraryRequested, this, &MainWindow::onLibraryRequested);
    connect(m_sidebar, &LibrarySidebar::notesRequested, this, &MainWindow::onNotesRequested);
    connect(m_sidebar, &LibrarySidebar::calendarRequested, this,
            &MainWindow::onPreachingCalendarRequested);
    connect(m_tabWidget, &QTabWidget::tabCloseRequested, this, &MainWindow::onTabCloseRequested);
}

void MainWindow::setupStatusBar()
{
    m_progressBar = new QProgressBar(this);
    m_progressBar->hide();
    m_progressBar->setMaximumHeight(15);
    m_progressBar->setStyleSheet(QStringLiteral(
        "QProgressBar { background-color: #333; border: 1px solid #444; border-radius: 2px; "
        "color: white; text-align: center; font-size: 10px; }"
        "QProgressBar::chunk { background-color: #007acc; }"));
    statusBar()->addPermanentWidget(m_progressBar);

    auto* syncStatus = new SyncStatusWidget(this);
    statusBar()->addPermanentWidget(syncStatus);
    connect(syncStatus, &SyncStatusWidget::clicked, this, [this] {
        onSettingsRequested();
        for (int i = 0; i < m_tabWidget->count(); ++i)
            if (auto* settings = qobject_cast<SettingsTab*>(m_tabWidget->widget(i)))
                settings->showSyncTab();
    });
}

QList<SermonBuilder*> MainWindow::openSermonBuilders() const
{
    QList<SermonBuilder*> builders;
    for (int i = 0; i < m_tabWidget->count(); ++i)
        if (auto* builder = qobject_cast<SermonBuilder*>(m_tabWidget->widget(i)))
            builders.append(builder);
    return builders;
}

QMenu* MainWindow::buildAddTabMenu()
{
    auto* menu = new QMenu(this);
    populateVersionMenu(menu, currentReader());
    return menu;
}

void MainWindow::onAddTabClicked()
{
    QMenu* menu = buildAddTabMenu();
    menu->exec(QCursor::pos());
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
    if (m_lastTabIndex >= 0 && m_lastTabIndex < m_tabWidget->count() && m_lastTabIndex != index) {
        auto* settings = qobject_cast<SettingsTab*>(m_tabWidget->widget(m_lastTabIndex));
        if (settings && settings->hasUnsavedChanges()) {
            const auto answer = Prompts::question(
                this, QStringLiteral("Unsaved Settings"),
                QStringLiteral("You have unsaved changes in Settings. Do you want to save them "
                               "before leaving?"),
                QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
            if (answer == QMessageBox::Save) {
                settings->onSaveClicked();
            } else if (answer != QMessageBox::Discard) {
                const QSignalBlocker block(m_tabWidget);
                m_tabWidget->setCurrentIndex(m_lastTabIndex);
                return;
            }
        }
    }
    m_lastTabIndex = index;
    rebuildMenuBar();

    if (BibleReader* reader = currentReader()) {
        if (!reader->translation().isEmpty()) {
            const QSignalBlocker block(m_sidebar);
            m_sidebar->setBibleVersion(reader->translation());
        }
    }
    updateAiContext();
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
    if (currentReader())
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

BibleReader* MainWindow::currentReader() const
{
    return qobject_cast<BibleReader*>(m_tabWidget->currentWidget());
}

BibleReader* MainWindow::firstReader() const
{
    for (int i = 0; i < m_tabWidget->count(); ++i)
        if (auto* reader = qobject_cast<BibleReader*>(m_tabWidget->widget(i)))
            return reader;
    return nullptr;
}

void MainWindow::onTabCloseRequested(int index)
{
    QWidget* page = m_tabWidget->widget(index);
    if (!page)
        return;
    if (auto* builder = qobject_cast<SermonBuilder*>(page); builder && builder->isModified()) {
        const auto answer = Prompts::question(
            this, QStringLiteral("Unsaved Changes"),
            QStringLiteral("Do you want to save changes to this sermon before closing?"),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        if (answer == QMessageBox::Save) {
            if (!builder->saveSermon())
                return;
        } else if (answer != QMessageBox::Discard) {
            return;
        }
    } else if (auto* settings = qobject_cast<SettingsTab*>(page);
               settings && settings->hasUnsavedChanges()) {
        const auto answer = Prompts::question(
            this, QStringLiteral("Unsaved Settings"),
            QStringLiteral("You have unsaved changes in Settings. Do you want to save them before "
                           "closing?"),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        if (answer == QMessageBox::Save)
            settings->onSaveClicked();
        else if (answer != QMessageBox::Discard)
            return;
    }

    m_tabWidget->removeTab(index);
    // The main builder lives as long as the window; other pages go with their tab.
    if (page != m_mainBuilder)
        page->deleteLater();
    m_lastTabIndex = m_tabWidget->currentIndex();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        auto* builder = qobject_cast<SermonBuilder*>(m_tabWidget->widget(i));
        if (!builder || !builder->isModified())
            continue;
        m_tabWidget->setCurrentIndex(i);
        const auto answer = Prompts::question(
            this, QStringLiteral("Unsaved Changes"),
            QStringLiteral("Sermon in tab %1 has unsaved changes. Save before quitting?").arg(i + 1),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        if (answer == QMessageBox::Discard)
            continue;
        if (answer != QMessageBox::Save || !builder->saveSermon()) {
            event->ignore();
            return;
        }
    }
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        auto* settings = qobject_cast<SettingsTab*>(m_tabWidget->widget(i));
        if (!settings || !settings->hasUnsavedChanges())
            continue;
        m_tabWidget->setCurrentIndex(i);
        const auto answer = Prompts::question(
            this, QStringLiteral("Unsaved Settings"),
            QStringLiteral("You have unsaved changes in Settings. Save before quitting?"),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        if (answer == QMessageBox::Save)
            settings->onSaveClicked();
        else if (answer != QMessageBox::Discard) {
            event->ignore();
            return;
        }
    }

    if (AiHelper* ai = m_sidebar->aiHelper())
        ai->stopServer();
    saveState();
    statusBar()->showMessage(QStringLiteral("Syncing your latest changes before closing..."));
    SyncManager::instance()->flushBeforeExit();
    event->accept();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        SyncManager::instance()->appActivated();
}
