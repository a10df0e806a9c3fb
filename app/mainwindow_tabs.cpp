// Opening tabs and routing the sidebar's and the readers' requests to them.
#include "mainwindow.h"

#include "ai/aihelper.h"
#include "app/aicontext.h"
#include "app/contentfit.h"
#include "ai/modeldownloader.h"
#include "app/settingstab.h"
#include "app/updatemanager.h"
#include "app/version.h"
#include "core/tabpage.h"
#include "core/viewbound.h"
#include "core/viewtext.h"
#include "planning/bulletinbuildertab.h"
#include "planning/preachingcalendartab.h"
#include "scripture/biblemanager.h"
#include "scripture/biblereader.h"
#include "scripture/documentreader.h"
#include "scripture/librarysidebar.h"
#include "scripture/librarytab.h"
#include "scripture/notesbrowsertab.h"
#include "scripture/parallelreader.h"
#include "scripture/searchtab.h"
#include "sermon/recoverymanager.h"
#include "sermon/sermonbuilder.h"
#include "sermon/sermonprep.h"

#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

QString MainWindow::shownTabTitle(const QString& title)
{
    if (title.size() <= kMaxTabTitleChars)
        return title;
    // A character outside the basic plane is kept whole or left out.
    int cut = kMaxTabTitleChars;
    if (title.at(cut - 1).isHighSurrogate())
        --cut;
    return title.left(cut) + QChar(0x2026);
}

int MainWindow::addPage(QWidget* page, const QString& title, const QIcon& icon)
{
    // Every tab takes the theme in effect before it is first drawn: a page
    // built elsewhere keeps the look it was made with until told otherwise.
    if (auto* tab = dynamic_cast<TabPage*>(page))
        tab->applyTheme(m_appliedTheme);
    const int index = m_tabWidget->addTab(page, icon, ViewText::literal(shownTabTitle(title)));
    setPageTitle(index, title);
    return index;
}

void MainWindow::setPageTitle(int index, const QString& title)
{
    if (index < 0 || index >= m_tabWidget->count())
        return;
    // The title as typed: no "&" is a mnemonic, no tag is markup.
    m_tabWidget->setTabText(index, ViewText::literal(shownTabTitle(title)));
    m_tabWidget->setTabToolTip(index, ViewBound::toolTip(title));
    m_tabWidget->tabBar()->setTabData(index, title);
}

QString MainWindow::pageTitle(int index) const
{
    const QVariant title = m_tabWidget->tabBar()->tabData(index);
    return title.isValid() ? title.toString() : m_tabWidget->tabText(index);
}

SermonBuilder* MainWindow::addSermonBuilderTab()
{
    auto* builder = new SermonBuilder(this);
    setupSermonBuilderTab(builder);
    addPage(builder, QStringLiteral("Sermon Builder"));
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
    reader->applyTheme(m_appliedTheme);
    applyFonts(reader);
    // The tab goes in before its first page: the chapter is laid out once,
    // at the width it is shown at, and a translation still being read (the
    // start-up preload) is waited for only once the tab is built. The page
    // becomes current once it shows its chapter, so the switch is told then.
    int index = -1;
    {
        const QSignalBlocker quiet(m_tabWidget);
        index = addPage(reader, name.isEmpty() ? QStringLiteral("Bible Reader") : name);
    }
    // The place asked for, else the book's first chapter, as a new tab shows.
    const bool placed = reader->displayChapter(name, book, chapter, QString());
    if (!placed && (book != 1 || chapter != 1))
        reader->displayChapter(name, 1, 1, QString());
    if (shown)
        *shown = placed;
    // The first tab is current as soon as it is added.
    if (m_tabWidget->currentIndex() == index)
        onTabChanged(index);
    else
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
        open->addAction(ViewText::literal(name), this, [this, name] { addNewBibleTab(name); });
        if (reader)
            split->addAction(ViewText::literal(name), this,
                             [this, reader, name] { openParallelView(reader, name); });
    }
}

void MainWindow::openParallelView(BibleReader* reader, const QString& translation)
{
    if (!reader)
        return;
    const QString left = reader->translation();
    auto* view = new ParallelReader(left, translation, this);
    addPage(view, QStringLiteral("%1 / %2").arg(left, translation));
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
        if (!m_sidebar)
            return;
        m_sidebar->openAiTab();
        if (AiHelper* ai = aiHelper())
            ai->generateSlidesFromText(text);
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
    // Every builder's notices: a save beside a file changed on disk reports
    // in any tab.
    connect(builder, &SermonBuilder::syncNotice, this,
            [this](const QString& text) { statusBar()->showMessage(text, 12000); });
    // The manager as it is when the save comes: the main builder is made
    // before it.
    connect(builder, &SermonBuilder::saved, this, [this, builder] {
        if (m_recoveryManager)
            m_recoveryManager->editorSaved(builder);
    });
    builder->setOpenElsewhere([this](const QString& path) { return showOpenSermon(path); });
    // Its inner pages, like the window's, ask only for the room of the one
    // shown. On a small screen the content scrolls: the line being typed
    // stays in sight.
    if (auto* pages = builder->findChild<QTabWidget*>(QStringLiteral("innerTabs")))
        ContentFit::sizeToCurrentPage(pages);
    if (auto* manuscript = builder->findChild<QTextEdit*>(QStringLiteral("manuscriptEdit"));
        manuscript && m_contentArea)
        ContentFit::keepCaretInView(manuscript, m_contentArea);
}

bool MainWindow::showOpenSermon(const QString& path)
{
    // A path that does not exist has no canonical form and matches nothing.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    for (SermonBuilder* builder : openSermonBuilders()) {
        const QString file = builder->currentFile();
        if (!file.isEmpty() && QFileInfo(file).canonicalFilePath() == canonical) {
            m_tabWidget->setCurrentWidget(builder);
            return true;
        }
    }
    return false;
}

void MainWindow::onSermonTitleChanged(const QString& title)
{
    auto* builder = qobject_cast<SermonBuilder*>(sender());
    const int index = builder ? m_tabWidget->indexOf(builder) : -1;
    if (index < 0)
        return;
    const QString simplified = title.simplified();
    setPageTitle(index, simplified.isEmpty() ? QStringLiteral("Sermon Builder") : simplified);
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
        setPageTitle(m_tabWidget->indexOf(target), translation);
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
        setPageTitle(m_tabWidget->currentIndex(), translation);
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
    setAiContext(text, bookName, chapter);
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
    AiHelper* ai = aiHelper();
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
    addPage(settings, QStringLiteral("Settings"), QIcon(QStringLiteral(":/setting.png")));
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
    addPage(search, QStringLiteral("Global Search"), QIcon(QStringLiteral(":/search.png")));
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
    addPage(library, QStringLiteral("My Library"), QIcon(QStringLiteral(":/library.png")));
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
    addPage(notes, QStringLiteral("My Notes"));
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
    addPage(calendar, QStringLiteral("Preaching Calendar"));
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
    bulletin->applyTheme(m_appliedTheme);
    bulletin->loadPlan(planId);
    addPage(bulletin, QStringLiteral("Bulletin"));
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
        if (pageTitle(i) == name) {
            m_tabWidget->setCurrentIndex(i);
            return;
        }
    }
    auto* reader = new DocumentReader(filePath, this);
    addPage(reader, name);
    m_tabWidget->setCurrentWidget(reader);
}
