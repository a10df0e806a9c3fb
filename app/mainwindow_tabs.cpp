// Opening tabs and routing the sidebar's and the readers' requests to them.
#include "mainwindow.h"

#include "ai/aihelper.h"
#include "app/aicontext.h"
#include "core/apppaths.h"
#include "ai/modeldownloader.h"
#include "core/prompts.h"
#include "app/settingstab.h"
#include "app/updatemanager.h"
#include "app/version.h"
#include "planning/bulletinbuildertab.h"
#include "planning/caremanager.h"
#include "planning/dayplannermanager.h"
#include "planning/eventmanager.h"
#include "planning/preachingcalendartab.h"
#include "planning/readingplanmanager.h"
#include "planning/serviceplanmanager.h"
#include "scripture/biblemanager.h"
#include "scripture/biblereader.h"
#include "scripture/documentpages.h"
#include "scripture/documentreader.h"
#include "scripture/librarysidebar.h"
#include "scripture/librarytab.h"
#include "scripture/notemanager.h"
#include "scripture/notesbrowsertab.h"
#include "scripture/parallelreader.h"
#include "scripture/searchtab.h"
#include "sermon/sermonbuilder.h"
#include "sermon/sermonlibrary.h"
#include "sermon/sermonprep.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPointer>
#include <QScopedValueRollback>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>

#include <algorithm>

SermonBuilder* MainWindow::addSermonBuilderTab()
{
    auto* builder = new SermonBuilder(this);
    setupSermonBuilderTab(builder);
    m_tabWidget->addTab(builder, QStringLiteral("Sermon Builder"));
    m_tabWidget->setCurrentWidget(builder);
    return builder;
}

SermonBuilder* MainWindow::firstBuilder(bool makeCurrent, bool create)
{
    if (SermonBuilder* builder = firstPage<SermonBuilder>()) {
        if (makeCurrent)
            m_tabWidget->setCurrentWidget(builder);
        return builder;
    }
    return create ? addSermonBuilderTab() : nullptr;
}

void MainWindow::addNewBibleTab(const QString& name) { openBibleTab(name, 1, 1); }

BibleReader* MainWindow::openBibleTab(const QString& name, int book, int chapter, bool* shown)
{
    auto* reader = new BibleReader(this);
    // A new tab takes the window's theme and fonts before its first page, so
    // a light window never opens a dark page and nothing is drawn twice.
    reader->applyTheme(m_prefs.theme);
    applyFonts(reader);
    // The place asked for, else the book's first chapter, as a new tab shows.
    const bool placed = reader->displayChapter(name, book, chapter, QString());
    if (!placed && (book != 1 || chapter != 1))
        reader->displayChapter(name, 1, 1, QString());
    if (shown)
        *shown = placed;
    m_tabWidget->addTab(reader, name.isEmpty() ? QStringLiteral("Bible Reader") : name);
    m_tabWidget->setCurrentWidget(reader);

    connect(reader, &BibleReader::verseSelected, this,
            [this](const QString& html) { firstBuilder(true)->insertText(html); });
    connect(reader, &BibleReader::navigateRequested, this, [this, reader](int delta) {
        const int next = reader->chapter() + delta;
        if (next >= 1)
            onChapterSelected(reader->translation(), reader->book(), next);
    });
    connect(reader, &BibleReader::searchRequested, m_sidebar, &LibrarySidebar::triggerSearch);
    connect(reader, &BibleReader::moreOptionsRequested, this,
            [this, reader](QMenu* menu) { populateVersionMenu(menu, reader); });
    return reader;
}

void MainWindow::populateVersionMenu(QMenu* menu, BibleReader* reader)
{
    QMenu* open = menu->addMenu(QStringLiteral("Open Version"));
    QMenu* split = menu->addMenu(QStringLiteral("Split View Comparison"));
    if (reader)
        menu->addAction(QStringLiteral("Chapter Notes"), reader,
                        [reader] { reader->toggleAnnotations(true); });
    for (const QString& name : BibleManager::instance()->getTranslationNames()) {
        open->addAction(name, this, [this, name] { addNewBibleTab(name); });
        if (reader)
            split->addAction(name, this, [this, reader, name] { openParallelView(reader, name); });
    }
}

void MainWindow::openParallelView(BibleReader* reader, const QString& translation)
{
    if (!reader)
        return;
    const QString left = reader->translation();
    auto* view = new ParallelReader(left, translation, this);
    // Like a new Bible tab, it takes the window's theme before it is shown.
    view->applyTheme(m_prefs.theme);
    m_tabWidget->addTab(view, QStringLiteral("%1 / %2").arg(left, translation));
    m_tabWidget->setCurrentWidget(view);
    view->displayChapter(reader->book(), reader->chapter());
    view->setFontSize(m_prefs.fontSize);
    connect(view, &ParallelReader::navigateRequested, this,
            [this](const QString&, const QString&, int book, int chapter) {
                if (ParallelReader* current = currentPage<ParallelReader>())
                    current->displayChapter(book, chapter);
            });
}

void MainWindow::setupSermonBuilderTab(SermonBuilder* builder)
{
    connect(builder, &SermonBuilder::titleChanged, this, &MainWindow::onSermonTitleChanged);
    connect(builder, &SermonBuilder::requestAiSlideGeneration, this, [this](const QString& text) {
        if (m_sidebar && m_aiHelper) {
            m_sidebar->openAiTab();
            m_aiHelper->generateSlidesFromText(text);
        }
    });
    connect(builder, &SermonBuilder::newSermonRequested, this,
            [this] { addSermonBuilderTab(); });
    connect(builder, &SermonBuilder::bibleContextRequested, this, [this, builder] {
        // The Bible pane opens where the user was reading.
        if (BibleReader* reader = currentOrFirstReader())
            builder->setBibleContext(reader->translation(), reader->book(), reader->chapter());
        else if (ParallelReader* view = currentPage<ParallelReader>())
            builder->setBibleContext(view->v1(), view->book(), view->chapter());
    });
    connect(builder, &SermonBuilder::openPreachingCalendarRequested, this,
            &MainWindow::onPreachingCalendarRequested);
}

void MainWindow::onSermonTitleChanged(const QString& title)
{
    auto* builder = qobject_cast<SermonBuilder*>(sender());
    const int index = builder ? m_tabWidget->indexOf(builder) : -1;
    if (index < 0)
        return;
    const QString simplified = title.simplified();
    m_tabWidget->setTabText(index, simplified.isEmpty() ? QStringLiteral("Sermon Builder")
                                                        : simplified);
}

void MainWindow::onChapterSelected(const QString& translation, int book, int chapter)
{
    BibleReader* target = currentPage<BibleReader>();
    if (!target) {
        target = firstPage<BibleReader>();
        if (target)
            m_tabWidget->setCurrentWidget(target);
    }
    if (!target) {
        addNewBibleTab(translation);
        target = currentPage<BibleReader>();
    }
    if (!target)
        return;
    // The tab names the translation it shows: a chapter that cannot be shown
    // changes neither.
    if (target->displayChapter(translation, book, chapter, QString()))
        m_tabWidget->setTabText(m_tabWidget->indexOf(target), translation);
    updateAiContext();
}

void MainWindow::onBibleReferenceClicked(const QString& reference)
{
    const BibleManager::ReferenceComponents ref = parseReference(reference);
    if (ref.valid)
        onChapterSelected(m_sidebar->bibleVersion(), ref.bookNumber, ref.chapter);
}

void MainWindow::onBibleVersionChosen(const QString& translation)
{
    BibleReader* reader = currentPage<BibleReader>();
    if (!reader)
        return;
    if (reader->displayChapter(translation, reader->book(), reader->chapter(), QString()))
        m_tabWidget->setTabText(m_tabWidget->currentIndex(), translation);
}

void MainWindow::updateAiContext()
{
    QString text;
    QString bookName;
    int chapter = 0;
    const auto rememberBible = [&] {
        m_lastBibleText = text;
        m_lastBibleBook = bookName;
        m_lastBibleChapter = chapter;
    };
    if (BibleReader* reader = currentPage<BibleReader>()) {
        // The page on screen: its text and its place agree.
        text = reader->currentText();
        bookName = BibleManager::getBookName(reader->book());
        chapter = reader->chapter();
        rememberBible();
    } else if (ParallelReader* view = currentPage<ParallelReader>()) {
        text = view->currentText();
        bookName = BibleManager::getBookName(view->book());
        chapter = view->chapter();
        rememberBible();
    } else if (SermonBuilder* builder = currentPage<SermonBuilder>()) {
        text = builder->currentText() + QLatin1Char('\n') + builder->sermonPrep()->currentText();
        if (!m_lastBibleText.isEmpty()) {
            text += QStringLiteral("\n\n[PREVIOUS BIBLE CONTEXT (User was just reading this "
                                   "before opening the Sermon Builder)]\n")
                + m_lastBibleText;
            bookName = m_lastBibleBook;
            chapter = m_lastBibleChapter;
        }
    } else if (DocumentReader* document = currentPage<DocumentReader>()) {
        text = AiContext::documentText(document->filePath(), document->currentText());
    }
    m_aiHelper->setContextText(text);
    if (AiHelper* ai = m_aiHelper)
        ai->setActiveCoordinate(bookName, chapter);
}

void MainWindow::updateFonts(const QString& family, int size)
{
    m_prefs.fontFamily = family;
    m_prefs.fontSize = size;
    for (BibleReader* reader : pages<BibleReader>())
        applyFonts(reader);
}

void MainWindow::applyFonts(BibleReader* reader) const
{
    reader->setFontSize(m_prefs.fontSize);
    reader->setStyleSheet(QStringLiteral("QWidget { font-family: '%1'; }").arg(m_prefs.fontFamily));
}

QString MainWindow::readingTranslation() const
{
    if (const BibleReader* reader = currentOrFirstReader())
        return reader->translation();
    return BibleManager::instance()->defaultTranslationName();
}

void MainWindow::onSettingsRequested()
{
    if (SettingsTab* open = firstPage<SettingsTab>()) {
        m_tabWidget->setCurrentWidget(open);
        return;
    }
    // Low RAM mode is the AI panel's own flag, not a stored preference.
    AiHelper* ai = m_sidebar ? m_aiHelper : nullptr;
    auto* settings = new SettingsTab(
        m_prefs.fontFamily, m_prefs.fontSize, m_prefs.aiFontSize, m_prefs.aiMaxTokens,
        ai && ai->lowRamMode(), m_prefs.aiMode, m_prefs.apiKey, m_prefs.onlineProvider,
        m_prefs.onlineModel, m_prefs.localModel, m_prefs.checkUpdateStartup, m_prefs.betaChannel,
        m_prefs.theme, QStringLiteral(APP_VERSION), this);
    if (m_updateManager)
        connect(settings, &SettingsTab::checkUpdateRequested, m_updateManager,
                &UpdateManager::checkForUpdates);
    if (m_modelDownloader)
        connect(settings, &SettingsTab::requestModelDownload, this,
                [this](const QString& name, const QString& url, const ModelExpectation& expected) {
                    // One download at a time; a second request is refused
                    // aloud rather than dropped unseen.
                    if (m_modelDownloader->isDownloading()) {
                        statusBar()->showMessage(
                            QStringLiteral("A model download is already running."), 5000);
                        return;
                    }
                    m_modelDownloader->downloadModel(name, url, expected);
                    if (m_modelDownloader->isDownloading())
                        m_modelCancelButton->show();
                });
    settings->applyTheme(m_prefs.theme);
    m_tabWidget->addTab(settings, QIcon(QStringLiteral(":/setting.png")), QStringLiteral("Settings"));
    m_tabWidget->setCurrentWidget(settings);
    connect(settings, &SettingsTab::settingsSaved, this, &MainWindow::onSettingsSaved);
}

void MainWindow::onSearchTabRequested(const QString& query)
{
    if (SearchTab* open = firstPage<SearchTab>()) {
        m_tabWidget->setCurrentWidget(open);
        open->setFocus();
        if (!query.isEmpty())
            open->setQuery(query);
        return;
    }
    auto* search = new SearchTab(this);
    const QString translation = m_sidebar->bibleVersion();
    if (!translation.isEmpty())
        search->setTranslation(translation);
    search->applyTheme(m_prefs.theme);
    m_tabWidget->addTab(search, QIcon(QStringLiteral(":/search.png")),
                        QStringLiteral("Global Search"));
    m_tabWidget->setCurrentWidget(search);
    search->setFocus();
    // Every result opens a Bible tab of its own, with the query marked.
    connect(search, &SearchTab::verseSelected, this,
            [this](const QString& translation, int book, int chapter, int, const QString& query) {
                addNewBibleTab(translation);
                if (BibleReader* reader = currentPage<BibleReader>()) {
                    reader->displayChapter(translation, book, chapter, query);
                    updateAiContext();
                }
            });
    if (!query.isEmpty())
        search->setQuery(query);
}

void MainWindow::onLibraryRequested()
{
    if (LibraryTab* open = firstPage<LibraryTab>()) {
        m_tabWidget->setCurrentWidget(open);
        return;
    }
    auto* library = new LibraryTab(this);
    m_tabWidget->addTab(library, QIcon(QStringLiteral(":/library.png")),
                        QStringLiteral("My Library"));
    m_tabWidget->setCurrentWidget(library);
    connect(library, &LibraryTab::openDocumentRequested, this,
            &MainWindow::onOpenDocumentRequested);
}

void MainWindow::onNotesRequested()
{
    if (NotesBrowserTab* open = firstPage<NotesBrowserTab>()) {
        open->refresh();
        m_tabWidget->setCurrentWidget(open);
        return;
    }
    auto* notes = new NotesBrowserTab(this);
    notes->applyTheme(m_prefs.theme);
    m_tabWidget->addTab(notes, QStringLiteral("My Notes"));
    m_tabWidget->setCurrentWidget(notes);
    connect(notes, &NotesBrowserTab::jumpToReferenceRequested, this,
            [this](const QString& bookName, int chapter, int) {
                const int book = BibleManager::getBookNumber(bookName);
                if (book < 0)
                    return;
                onChapterSelected(readingTranslation(), book, chapter);
            });
}

void MainWindow::onPreachingCalendarRequested()
{
    // Building or refreshing the calendar can let a second request in; it
    // would find no tab yet and build another.
    if (m_openingCalendar)
        return;
    const QScopedValueRollback<bool> opening(m_openingCalendar, true);
    if (PreachingCalendarTab* open = firstPage<PreachingCalendarTab>()) {
        open->refresh();
        m_tabWidget->setCurrentWidget(open);
        return;
    }

    auto* calendar = new PreachingCalendarTab(this);
    calendar->applyTheme(m_prefs.theme);
    connect(calendar, &PreachingCalendarTab::openSermonRequested, this,
            [this](const QString& path) { firstBuilder(true)->loadSermon(path); });
    connect(calendar, &PreachingCalendarTab::openBulletinRequested, this,
            &MainWindow::onOpenBulletinRequested);
    connect(
        calendar, &PreachingCalendarTab::openBiblePassageRequested, this,
        [this](int book, int chapter) { onChapterSelected(readingTranslation(), book, chapter); });
    // A deleted bulletin has nothing left to edit: its tabs close.
    connect(calendar, &PreachingCalendarTab::bulletinDeleted, this, [this](const QString& planId) {
        for (BulletinBuilderTab* bulletin : pages<BulletinBuilderTab>())
            if (bulletin->currentPlanId() == planId)
                closePage(bulletin);
    });
    m_tabWidget->addTab(calendar, QStringLiteral("Preaching Calendar"));
    m_tabWidget->setCurrentWidget(calendar);
}

void MainWindow::onOpenBulletinRequested(const QString& planId)
{
    for (BulletinBuilderTab* open : pages<BulletinBuilderTab>()) {
        if (open->currentPlanId() == planId) {
            m_tabWidget->setCurrentWidget(open);
            return;
        }
    }
    auto* bulletin = new BulletinBuilderTab(this);
    bulletin->applyTheme(m_prefs.theme);
    bulletin->loadPlan(planId);
    m_tabWidget->addTab(bulletin, QStringLiteral("Bulletin"));
    m_tabWidget->setCurrentWidget(bulletin);
}

void MainWindow::closePage(QWidget* page)
{
    const int index = m_tabWidget->indexOf(page);
    if (index >= 0)
        removePage(index);
}

void MainWindow::onOpenDocumentRequested(const QString& filePath)
{
    // A document's tab is known by its title, the file name.
    const QString name = QFileInfo(filePath).fileName();
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        if (m_tabWidget->tabText(i) == name) {
            m_tabWidget->setCurrentIndex(i);
            return;
        }
    }
    auto* reader = new DocumentReader(filePath, this);
    m_tabWidget->addTab(reader, name);
    m_tabWidget->setCurrentWidget(reader);
}

void MainWindow::onUpdateAvailable(const QString& version, const QString& notes)
{
    m_progressBar->hide();
    const QString question =
        QStringLiteral("Quillory %1 is available (you have %2).\n\nDownload and install it now?")
            .arg(version, QStringLiteral(APP_VERSION));
    const QMessageBox::StandardButton answer =
        Prompts::questionWithDetails(this, QStringLiteral("Update Available"), question, notes,
                                     QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setFormat(QStringLiteral("Updating Application... %p%"));
    m_progressBar->show();
    statusBar()->showMessage(QStringLiteral("Downloading update..."));
    m_updateManager->startDownload();
}

void MainWindow::onDownloadFinished(const QString& path)
{
    // Nothing is started here: the checked file stays where it was put, and
    // the user is told where that is.
    m_progressBar->hide();
    statusBar()->showMessage(QStringLiteral("Download complete: %1").arg(path), 5000);
    Prompts::information(this, QStringLiteral("Update Ready"),
                         QStringLiteral("The update has been downloaded and checked. It is kept "
                                        "at:\n%1")
                             .arg(path));
}

void MainWindow::connectBackgroundJobs()
{
    // Both jobs share the bar; the last report wins.
    auto showProgress = [this](int percent, const QString& format) {
        m_progressBar->setRange(0, 100);
        m_progressBar->setValue(percent);
        m_progressBar->setFormat(format);
        m_progressBar->show();
    };

    connect(m_updateManager, &UpdateManager::checkStarted, this, [this] {
        statusBar()->showMessage(QStringLiteral("Checking for updates..."));
        m_progressBar->setRange(0, 0);
        m_progressBar->show();
    });
    connect(m_updateManager, &UpdateManager::progressUpdated, this, [showProgress](int percent) {
        showProgress(percent, QStringLiteral("Updating Application... %p%"));
    });
    connect(m_modelDownloader, &ModelDownloader::progressUpdated, this,
            [this, showProgress](int percent) {
                showProgress(percent, QStringLiteral("Downloading AI Model... %p%"));
                m_modelCancelButton->show();
            });
    connect(m_modelDownloader, &ModelDownloader::downloadFinished, this,
            &MainWindow::onModelDownloaded);
    connect(m_modelDownloader, &ModelDownloader::errorOccurred, this,
            [this](const QString& message) {
                m_progressBar->hide();
                m_modelCancelButton->hide();
                Prompts::critical(this, QStringLiteral("Download Error"), message);
            });
    connect(m_modelCancelButton, &QPushButton::clicked, m_modelDownloader,
            &ModelDownloader::cancel);
    connect(m_modelDownloader, &ModelDownloader::downloadCancelled, this, [this] {
        m_progressBar->hide();
        m_modelCancelButton->hide();
        statusBar()->showMessage(QStringLiteral("Model download cancelled."), 5000);
    });
    connect(m_updateManager, &UpdateManager::noUpdateFound, this, [this] {
        m_progressBar->hide();
        statusBar()->showMessage(QStringLiteral("Your version is up to date."), 5000);
        Prompts::information(
            this, QStringLiteral("Check for Updates"),
            QStringLiteral("No updates found. You are running the latest version."));
    });
    connect(m_updateManager, &UpdateManager::updateAvailable, this, &MainWindow::onUpdateAvailable);
    connect(m_updateManager, &UpdateManager::downloadFinished, this,
            &MainWindow::onDownloadFinished);
    connect(m_updateManager, &UpdateManager::errorOccurred, this, [this](const QString& message) {
        m_progressBar->hide();
        statusBar()->showMessage(QStringLiteral("Update error: ") + message, 5000);
        Prompts::warning(this, QStringLiteral("Update Error"), message);
    });
}

void MainWindow::onModelDownloaded(const QString& fileName)
{
    m_progressBar->hide();
    m_modelCancelButton->hide();
    m_prefs.localModel = fileName;
    if (AiHelper* ai = m_sidebar ? m_aiHelper : nullptr)
        ai->setLocalModel(fileName);
    if (SettingsTab* settings = firstPage<SettingsTab>())
        settings->refreshLocalModels(fileName);
    saveState();
    Prompts::information(
        this, QStringLiteral("Download Complete"),
        QStringLiteral("Model '%1' has been successfully downloaded, automatically "
                       "selected, and is ready for use.")
            .arg(fileName));
}

void MainWindow::showBetaNotice()
{
    Prompts::information(
        this, QStringLiteral("Beta Channel Active"),
        QStringLiteral("<b>You are currently using the Beta Channel.</b>\n\nUpdates "
                       "will be pulled from the experimental Bug Reports "
                       "repository. You can switch back to the Stable channel "
                       "anytime in Settings."));
}

void MainWindow::onFilesChangedBySync(const QStringList& absolutePaths)
{
    // The stores name their files as the sync manager does (data root, "/",
    // relative path), so an exact, case-sensitive match is the test.
    const auto changed = [&absolutePaths](const QString& path) {
        return absolutePaths.contains(path);
    };

    const bool notesChanged = changed(NoteManager::instance()->filePath());
    if (notesChanged)
        NoteManager::instance()->loadNotes();
    if (changed(SermonLibrary::instance()->filePath()))
        SermonLibrary::instance()->reload();

    // Events, prayer requests, service plans, reading plans and day plans,
    // with the calendar and bulletin tabs that show them.
    reloadPlanningFiles(absolutePaths);

    const QString libraryPrefix = AppPaths::root() + QStringLiteral("/Library/");
    const bool libraryChanged =
        std::any_of(absolutePaths.cbegin(), absolutePaths.cend(), [&](const QString& path) {
            return path.startsWith(libraryPrefix, Qt::CaseSensitive);
        });

    if (notesChanged) {
        for (BibleReader* reader : pages<BibleReader>())
            reader->refreshAnnotations();
        for (NotesBrowserTab* notes : pages<NotesBrowserTab>())
            notes->refresh();
    }
    if (libraryChanged)
        for (LibraryTab* library : pages<LibraryTab>())
            library->scanLibrary();

    // Only the main builder follows synced sermons, open in a tab or not;
    // one not built yet holds no sermon.
    if (m_mainBuilder)
        m_mainBuilder->onFilesSynced(absolutePaths);

    if (changed(AppPaths::settingsFile()))
        applySyncedSettings();
}

void MainWindow::showPlanningFileSetAside(const QString& file, const QString& copy)
{
    static const QHash<QString, QString> kWhat = {
        {QStringLiteral("calendar_events.json"), QStringLiteral("calendar events")},
        {QStringLiteral("prayer_requests.json"), QStringLiteral("prayer requests")},
        {QStringLiteral("service_plans.json"), QStringLiteral("bulletins")},
        {QStringLiteral("reading_plan_progress.json"), QStringLiteral("reading plan progress")},
        {QStringLiteral("day_planner.json"), QStringLiteral("day plans")},
    };
    const QString name = QFileInfo(file).fileName();
    const QString what = kWhat.value(name, name);
    // Where the copy is, said the way the user finds it in the data folder.
    const QString shown = QDir(AppPaths::root()).relativeFilePath(copy);
    Prompts::warning(this, QStringLiteral("Planning File Unreadable"),
                     QStringLiteral("Your %1 could not be read, so Quillory started without them. "
                                    "The unreadable file was kept unchanged in your Quillory data "
                                    "folder at:\n%2")
                         .arg(what, shown));
}

void MainWindow::reloadPlanningFiles(const QStringList& absolutePaths)
{
    const auto changed = [&absolutePaths](const QString& path) {
        return absolutePaths.contains(path);
    };

    // Every planning store whose file came in reads it again; the sermon
    // library (reloaded before) feeds the calendar too.
    const bool plansChanged = changed(ServicePlanManager::instance()->filePath());
    bool calendarChanged = plansChanged || changed(SermonLibrary::instance()->filePath());
    if (changed(EventManager::instance()->filePath())) {
        EventManager::instance()->reload();
        calendarChanged = true;
    }
    if (changed(CareManager::instance()->filePath())) {
        CareManager::instance()->reload();
        calendarChanged = true;
    }
    if (plansChanged)
        ServicePlanManager::instance()->reload();
    if (changed(ReadingPlanManager::instance()->filePath())) {
        ReadingPlanManager::instance()->reload();
        calendarChanged = true;
    }
    const bool dayPlansChanged = changed(DayPlannerManager::instance()->filePath());
    if (dayPlansChanged)
        DayPlannerManager::instance()->reload();

    // A refresh can let other events run (reading plans parse the Bible), so
    // pages are held by guarded pointers.
    QList<QPointer<PreachingCalendarTab>> calendars;
    for (PreachingCalendarTab* calendar : pages<PreachingCalendarTab>())
        calendars.append(calendar);
    for (const QPointer<PreachingCalendarTab>& calendar : std::as_const(calendars)) {
        if (calendar && dayPlansChanged)
            calendar->reloadDayPlanner();
        if (calendar && calendarChanged)
            calendar->refresh();
    }

    // A bulletin tab shows the synced plan (keeping its row and cursor); one
    // with typing still to store writes it over the synced plan first, so
    // the typing stays and the other plans come in. One whose plan was
    // deleted elsewhere has nothing left to edit.
    if (plansChanged) {
        bool closed = false;
        for (BulletinBuilderTab* bulletin : pages<BulletinBuilderTab>()) {
            const QString id = bulletin->currentPlanId();
            if (id.isEmpty())
                continue;
            if (ServicePlanManager::instance()->plan(id).id.isEmpty()) {
                closePage(bulletin);
                closed = true;
            } else {
                bulletin->loadPlan(id);
            }
        }
        if (closed)
            statusBar()->showMessage(
                QStringLiteral("A bulletin deleted on another computer was closed."), 8000);
    }
}
