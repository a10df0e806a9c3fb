#include "fixtures.h"
#include "labellook.h"
#include "modalanswerer.h"
#include "promptanswerer.h"
#include "testenv.h"
#include "unansweredprompts.h"

#include "ai/aihelper.h"
#include "ai/elidinglabel.h"
#include "app/mainwindow.h"
#include "app/screenfit.h"
#include "app/settingstab.h"
#include "core/apppaths.h"
#include "core/appsettings.h"
#include "core/logger.h"
#include "core/palette.h"
#include "core/settingsstore.h"
#include "core/tabpage.h"
#include "core/viewbound.h"
#include "planning/preachingcalendartab.h"
#include "scripture/biblemanager.h"
#include "scripture/biblereader.h"
#include "scripture/documentreader.h"
#include "scripture/librarysidebar.h"
#include "scripture/librarytab.h"
#include "sermon/sermonbuilder.h"
#include "sermon/slidebuilder.h"
#include "sync/syncmanager.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

QStringList titles(const QList<QAction*>& actions)
{
    QStringList out;
    for (QAction* a : actions)
        out << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return out;
}

QStringList tabTitles(MainWindow& w)
{
    QStringList out;
    for (int i = 0; i < w.tabWidget()->count(); ++i)
        out << w.tabWidget()->tabText(i);
    return out;
}

void saveTabs(const QStringList& tabs, int active = 0)
{
    QSettings s(AppPaths::settingsFile(), QSettings::IniFormat);
    s.setValue("Workspace/tabs", tabs);
    s.setValue("Workspace/activeIndex", active);
}

QMenu* submenu(QMenu* menu, const QString& title)
{
    for (QAction* a : menu->actions())
        if (a->menu() && a->text() == title)
            return a->menu();
    return nullptr;
}

const char* themeName(int theme)
{
    return theme == 0 ? "System Default" : theme == 1 ? "Dark" : "Light";
}

void saveTheme(int theme)
{
    QSettings s(AppPaths::settingsFile(), QSettings::IniFormat);
    s.setValue("Workspace/theme", theme);
}

// A one-page PDF for a document tab.
QString writePdf(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.drawText(200, 200, "Sermon notes");
    painter.end();
    return path;
}

// One tab of every kind the window opens, beside the two a fresh start shows.
void openEveryTabKind(MainWindow& w)
{
    auto* reader = w.firstPage<BibleReader>();
    QVERIFY(reader);
    w.openParallelView(reader, BibleManager::instance()->getTranslationNames().last());
    w.onSearchTabRequested("beginning");
    w.onLibraryRequested();
    w.onNotesRequested();
    w.onPreachingCalendarRequested();
    w.onOpenBulletinRequested(QString());
    w.onOpenDocumentRequested(writePdf(TestEnv::workDir() + "/docs/Notes.pdf"));
    w.onSettingsRequested();
    QCOMPARE(w.tabWidget()->count(), 10);
}

// The colour most of a widget's pixels show: its background, whatever its
// text or frame.
QColor mostShown(QWidget* widget)
{
    // Taken from the window, so a see-through field shows what is behind it.
    QWidget* window = widget->window();
    const QImage shot =
        window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())).toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ++counts[shot.pixel(x, y)];
    QRgb most = 0;
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > best) {
            best = it.value();
            most = it.key();
        }
    return QColor::fromRgb(most);
}

// The text fields of the window that the user sees: line edits, combo boxes,
// spin and date boxes (the line edit inside a box counts as the box).
QList<QWidget*> shownInputs(QWidget* window)
{
    QList<QWidget*> inputs;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->width() < 20)
            continue;
        const bool box =
            qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget);
        const bool line = qobject_cast<QLineEdit*>(widget)
            && !qobject_cast<QComboBox*>(widget->parentWidget())
            && !qobject_cast<QAbstractSpinBox*>(widget->parentWidget());
        const bool area = qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget);
        if (box || line || area)
            inputs.append(widget);
    }
    return inputs;
}

QString describe(QWidget* widget)
{
    QStringList path;
    for (QWidget* w = widget; w; w = w->parentWidget())
        path.prepend(QStringLiteral("%1#%2").arg(w->metaObject()->className(), w->objectName()));
    return path.join(" > ");
}

QString sizeText(const QSize& size)
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

// No start-up dialog runs while the window is shown.
void noStartupDialogs()
{
    QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat).setValue("firstRun_v2", false);
    QSettings synced(AppPaths::settingsFile(), QSettings::IniFormat);
    synced.setValue("showStartupDonationDialog", false);
    synced.setValue("Workspace/checkUpdateStartup", false);
}

// Shows the window as it first opens, 1280 by 800. The height is the window
// layout's business; the width is what toolbars have to fit.
bool showFirstWindow(MainWindow& w)
{
    w.showNormal();
    w.resize(1280, 800);
    return QTest::qWaitForWindowExposed(&w)
        && QTest::qWaitFor([&w] { return w.width() == 1280; }, 5000);
}

// Every style sheet in a page, in order: what a theme sets on it.
QStringList styleSheets(QWidget* page)
{
    QStringList sheets{page->styleSheet()};
    for (QWidget* child : page->findChildren<QWidget*>())
        sheets << child->styleSheet();
    return sheets;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        Logger::init("test");
    }

    void init()
    {
        // Keep the log, empty the data root.
        QDir(TestEnv::dataRoot()).removeRecursively();
        QDir(TestEnv::workDir() + "/bibles").removeRecursively();
        QMap<int, QList<QStringList>> books;
        books[1] = {{"In the beginning", "And the earth"}, {"Thus the heavens"}};
        books[43] = {{"In the beginning was the Word"}, {"And the third day"}, {"There was a man", "The same came", "Jesus answered"}};
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishKJBible.xml", Fixtures::bibleXml(books)));
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishWEBBible.xml", Fixtures::bibleXml(books)));
        BibleManager::instance()->clear();
        BibleManager::instance()->scanTranslations("bibles");
    }

    void freshStart()
    {
        const qint64 logStart = QFileInfo(Logger::getLogPath()).size();
        MainWindow w;
        QCOMPARE(w.windowTitle(), QString("Quillory"));
        QVERIFY(w.isMaximized() || w.windowState().testFlag(Qt::WindowMaximized));
        // The default translation is not installed: the first one is used.
        QCOMPARE(tabTitles(w), QStringList({"Sermon Builder", "King James Version"}));
        QCOMPARE(w.tabWidget()->currentIndex(), 1);
        auto* reader = qobject_cast<BibleReader*>(w.tabWidget()->currentWidget());
        QVERIFY(reader);
        QCOMPARE(reader->translation(), QString("King James Version"));
        QCOMPARE(reader->book(), 1);
        QCOMPARE(reader->chapter(), 1);
        QVERIFY(!QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat).value("firstRun_v2", true).toBool());

        QFile log(Logger::getLogPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        log.seek(logStart);
        const QString text = QString::fromUtf8(log.readAll());
        qsizetype at = 0;
        for (const char* line : {"MainWindow initializing...", "[Milestone] \"MainWindow: Setting Window Icon\"",
                                 "[Milestone] \"MainWindow: Creating LibrarySidebar\"",
                                 "[Milestone] \"MainWindow: Finalizing UI Connections\"", "UI setup complete.",
                                 "Theme applied.", "Loading state...", "State loaded."}) {
            const qsizetype found = text.indexOf(QString::fromUtf8(line), at);
            QVERIFY2(found >= 0, line);
            at = found;
        }
    }

    void menuBarFollowsTheTab()
    {
        MainWindow w;
        // Bible tab current: its own menu stands between View and Help.
        QStringList bar = titles(w.menuBar()->actions());
        QCOMPARE(bar.first(), QString("&File"));
        QCOMPARE(bar.mid(0, 3), QStringList({"&File", "&Edit", "&View"}));
        QCOMPARE(bar.last(), QString("&Help"));
        QCOMPARE(bar.size(), 5);
        QCOMPARE(titles(w.viewMenu()->actions()),
                 QStringList({"Compare Side by Side With", "|", "Show/Hide Sidebar"}));
        QCOMPARE(titles(w.fileMenu()->actions()), QStringList({"Open Bible", "Settings", "|", "Exit"}));
        QCOMPARE(titles(w.editMenu()->actions()),
                 QStringList({"Undo", "Redo", "|", "Cut", "Copy", "Paste", "|", "Select All"}));
        QCOMPARE(titles(w.helpMenu()->actions()),
                 QStringList({"Help", "Welcome Tour", "Check for Updates", "About", "|", "Report Bug"}));

        // The sermon tab brings its file actions, its pane toggle and its
        // Format and Templates menus.
        w.tabWidget()->setCurrentIndex(0);
        QCOMPARE(titles(w.menuBar()->actions()),
                 QStringList({"&File", "&Edit", "&View", "Format", "Templates", "&Help"}));
        QCOMPARE(titles(w.viewMenu()->actions()),
                 QStringList({"Show Bible Pane", "|", "Show/Hide Sidebar"}));
        QCOMPARE(titles(w.fileMenu()->actions()).first(), QString("New Sermon"));

        // No tab at all.
        while (w.tabWidget()->count())
            w.tabWidget()->removeTab(0);
        QCOMPARE(titles(w.menuBar()->actions()), QStringList({"&File", "&Edit", "&View", "&Help"}));
    }

    void addTabMenu()
    {
        MainWindow w;
        w.tabWidget()->setCurrentIndex(0);
        QMenu* menu = w.buildAddTabMenu();
        QCOMPARE(titles(menu->actions()), QStringList({"Open Version", "Split View Comparison"}));
        QCOMPARE(titles(submenu(menu, "Open Version")->actions()),
                 QStringList({"King James Version", "WEB"}));
        QVERIFY(submenu(menu, "Split View Comparison")->actions().isEmpty());

        w.tabWidget()->setCurrentIndex(1);
        menu = w.buildAddTabMenu();
        QCOMPARE(titles(menu->actions()), QStringList({"Open Version", "Split View Comparison", "Chapter Notes"}));
        QCOMPARE(titles(submenu(menu, "Split View Comparison")->actions()),
                 QStringList({"King James Version", "WEB"}));

        // Choosing a version opens a new tab in it.
        submenu(menu, "Open Version")->actions().at(1)->trigger();
        QCOMPARE(tabTitles(w), QStringList({"Sermon Builder", "King James Version", "WEB"}));
        QCOMPARE(w.tabWidget()->currentIndex(), 2);

        auto* corner = w.tabWidget()->cornerWidget(Qt::TopRightCorner);
        QVERIFY(corner);
        auto* plus = corner->findChild<QPushButton*>();
        QCOMPARE(plus->text(), QString("+"));
        QCOMPARE(plus->toolTip(), QString("Open New Bible or Document"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY2(plus->isVisible() && plus->size() == QSize(28, 28),
                 qPrintable(QStringLiteral("%1x%2 in %3x%4").arg(plus->width()).arg(plus->height())
                                .arg(corner->width()).arg(corner->height())));
    }

    void sidebarCollapseRemembersItsWidth()
    {
        MainWindow w;
        w.resize(1280, 800);
        QList<int> sizes = w.splitter()->sizes();
        const int total = sizes[0] + sizes[1];
        w.splitter()->setSizes({350, total - 350});
        w.toggleSidebar();
        QVERIFY(w.sidebar()->isCollapsed());
        // 40 pixels, or the rail's minimum width when that is larger.
        const int collapsedWidth = w.splitter()->sizes()[0];
        QVERIFY2(collapsedWidth < 100, qPrintable(QString::number(collapsedWidth)));
        QCOMPARE(collapsedWidth, qMax(40, w.sidebar()->minimumSizeHint().width()));
        w.toggleSidebar();
        QVERIFY(!w.sidebar()->isCollapsed());
        QCOMPARE(w.splitter()->sizes()[0], 350);
    }

    // A name is shown as it was typed: no "&" turns into a mnemonic, no tag
    // into markup, in the recent menu, a tab, its tooltip and a picture button.
    void namesShownAsTyped()
    {
        noStartupDialogs();
        PromptAnswerer answers;
        MainWindow w;
        QVERIFY(showFirstWindow(w));
        SermonBuilder* builder = w.mainBuilder();
        w.tabWidget()->setCurrentWidget(builder);

        // A sermon titled with a tag, saved under a name with "&".
        const QString tagged = "<b>Notes</b>.pdf";
        builder->findChild<QLineEdit*>("titleEdit")->setText(tagged);
        const int sermonTab = w.tabWidget()->indexOf(builder);
        QCOMPARE(w.tabWidget()->tabText(sermonTab), tagged);
        QCOMPARE(w.pageTitle(sermonTab), tagged);
        QCOMPARE(w.tabWidget()->tabToolTip(sermonTab), "<p>&lt;b&gt;Notes&lt;/b&gt;.pdf</p>");

        const QString path = TestEnv::workDir() + "/Faith & Works.odt";
        QFile::remove(path);
        answers.text(path);
        QVERIFY(builder->saveSermon());
        QMenu* recent = builder->findChild<QMenu*>("recentMenu");
        QVERIFY(recent);
        QCOMPARE(recent->actions().value(0)->text(), QString("Faith && Works.odt"));

        // The same file opened as a document: its tab is the file's name.
        w.onOpenDocumentRequested(path);
        const int documentTab = w.tabWidget()->currentIndex();
        QVERIFY(w.currentPage<DocumentReader>());
        QCOMPARE(w.pageTitle(documentTab), QString("Faith & Works.odt"));
        QCOMPARE(w.tabWidget()->tabText(documentTab), QString("Faith && Works.odt"));
        QCOMPARE(w.tabWidget()->tabToolTip(documentTab), QString("<p>Faith &amp; Works.odt</p>"));
        // Opened again, it is found by its title and not opened twice.
        const int tabs = w.tabWidget()->count();
        w.onOpenDocumentRequested(path);
        QCOMPARE(w.tabWidget()->count(), tabs);
        QCOMPARE(w.tabWidget()->currentIndex(), documentTab);

        // A picture added for the slides, by a name with "&" and a tag.
        const QString picture = TestEnv::workDir() + "/Faith & <i>Works.png";
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        QVERIFY(image.save(picture, "PNG"));
        answers.text(picture);
        SlideBuilder* slides = builder->slideBuilder();
        slides->findChild<QPushButton*>("addImageButton")->click();
        QPushButton* button = nullptr;
        for (QPushButton* b : slides->findChild<QWidget*>("customGrid")->findChildren<QPushButton*>())
            button = b;
        QVERIFY(button);
        QCOMPARE(button->toolTip(), QString("<p>Faith &amp; &lt;i&gt;Works.png</p>"));
        QVERIFY(button->text().isEmpty() || button->text() == "Faith && <i>Works.png");
    }

    // The first window, 1280 by 800 with the side panel open: every action
    // of the slide builder shows whole inside the window, in one row or two,
    // and none hides behind an overflow button.
    void slideToolbarFitsTheFirstWindow()
    {
        noStartupDialogs();
        PromptAnswerer answers;
        MainWindow w;
        QVERIFY(showFirstWindow(w));
        QVERIFY(!w.sidebar()->isCollapsed());
        QVERIFY(w.sidebar()->isVisible() && w.sidebar()->width() > 100);
        SermonBuilder* builder = w.mainBuilder();
        w.tabWidget()->setCurrentWidget(builder);
        auto* inner = builder->findChild<QTabWidget*>("innerTabs");
        for (int i = 0; i < inner->count(); ++i)
            if (inner->tabText(i) == "Slides")
                inner->setCurrentIndex(i);
        SlideBuilder* slides = builder->slideBuilder();
        QTRY_VERIFY(slides->isVisible());
        QApplication::processEvents();

        QStringList seen;
        const auto inWindow = [&w](QWidget* item) {
            const QRect placed(item->mapTo(&w, QPoint(0, 0)), item->size());
            return item->isVisible() && w.rect().contains(placed)
                && item->width() >= item->sizeHint().width();
        };
        for (const char* name : {"slideToolBar", "slideToolBarRow2"}) {
            auto* bar = slides->findChild<QToolBar*>(name);
            QVERIFY(bar);
            for (QAction* a : bar->actions()) {
                if (a->isSeparator())
                    continue;
                seen << a->text();
                QWidget* item = bar->widgetForAction(a);
                QVERIFY2(item && inWindow(item), qPrintable(a->text()));
            }
            for (QWidget* more : bar->findChildren<QWidget*>("qt_toolbar_ext_button"))
                QVERIFY2(!more->isVisible(), name);
        }
        QCOMPARE(seen,
                 QStringList({"+ Add Slide", "- Delete", "\u29C9 Duplicate", "\u25B2 Up",
                              "\u25BC Down", "Insert Verse", "\u2726 Generate from Sermon",
                              "Export PDF", "Export ODP"}));
        auto* present = slides->findChild<QToolButton*>("presentButton");
        QVERIFY(present && inWindow(present));
        QCOMPARE(answers.unexpected, 0);
    }

    void themes()
    {
        MainWindow w;
        QVERIFY(MainWindow::themeStyleSheet(1).contains("#1e1e1e"));
        QVERIFY(MainWindow::themeStyleSheet(2).contains("#f3f3f3"));
        QVERIFY(MainWindow::themeStyleSheet(0).isEmpty());
        QVERIFY(MainWindow::themeStyleSheet(7).isEmpty());
        w.applyTheme(2);
        QCOMPARE(w.styleSheet(), MainWindow::themeStyleSheet(2));
        w.applyTheme(0);
        QVERIFY(w.styleSheet().isEmpty());
        w.applyTheme(1);
        QCOMPARE(w.styleSheet(), MainWindow::themeStyleSheet(1));
    }

    void newBibleTabTakesTheSavedTheme()
    {
        QSettings s(AppPaths::settingsFile(), QSettings::IniFormat);
        s.setValue("Workspace/theme", 2);
        s.sync();
        MainWindow w;
        QCOMPARE(w.theme(), 2);
        QCOMPARE(w.styleSheet(), MainWindow::themeStyleSheet(2));
        auto* view = w.tabWidget()->widget(1)->findChild<QTextBrowser*>("chapterView");
        QVERIFY(view);
        QVERIFY(view->toHtml().contains("#f3f3f3"));
    }

    // A workspace saved without the Sermon Builder does not build it at
    // start; the first use builds it out of sight, in the window's theme.
    // Light Mode: every tab the window opens, by any route, comes in the
    // theme in effect: applying it again changes nothing on the page.
    void newTabsTakeTheTheme()
    {
        saveTheme(2);
        QVERIFY(TestEnv::writeFile(AppPaths::root() + "/Sermons/Easter.txt", "He is risen."));
        PromptAnswerer answers;
        MainWindow w;
        QCOMPARE(w.theme(), 2);
        openEveryTabKind(w);

        // The builder routes, each with no builder open: New Sermon, the
        // calendar's sermon, the AI panel's text and sheet.
        auto* calendar = w.firstPage<PreachingCalendarTab>();
        const QList<std::function<void()>> routes = {
            [&w] { emit w.mainBuilder()->newSermonRequested(); },
            [&] { emit calendar->openSermonRequested(AppPaths::root() + "/Sermons/Easter.txt"); },
            [&w] { emit w.aiHelper()->requestAppendToSermon("An answer"); },
            [&w] {
                emit w.aiHelper()->requestUpdateSermonPrep(
                    QMap<QString, QString>{{"topic", "Hope"}}, true);
            },
        };
        QList<SermonBuilder*> routed;
        for (const auto& route : routes) {
            for (SermonBuilder* open : w.openSermonBuilders())
                w.tabWidget()->removeTab(w.tabWidget()->indexOf(open));
            route();
            QCOMPARE(w.openSermonBuilders().size(), 1);
            QVERIFY(w.openSermonBuilders().first() != w.mainBuilder());
            routed << w.openSermonBuilders().first();
            w.tabWidget()->removeTab(w.tabWidget()->indexOf(routed.last()));
        }
        QList<QWidget*> pages{w.mainBuilder()};
        for (SermonBuilder* builder : routed)
            pages << builder;
        for (int i = 0; i < w.tabWidget()->count(); ++i)
            pages << w.tabWidget()->widget(i);
        QCOMPARE(pages.size(), 14);
        for (QWidget* page : pages) {
            auto* tab = dynamic_cast<TabPage*>(page);
            QVERIFY(tab);
            const QStringList before = styleSheets(page);
            tab->applyTheme(2);
            QVERIFY2(styleSheets(page) == before, page->metaObject()->className());
        }
        QCOMPARE(answers.unexpected, 0);
    }

    // A long title shows its first 40 characters and "…" on its tab, the
    // whole title as the tab's tooltip, and leaves the other tabs in sight.
    void longTitlesAreCut()
    {
        QCOMPARE(MainWindow::shownTabTitle(QString(40, 'a')), QString(40, 'a'));
        QCOMPARE(MainWindow::shownTabTitle(QString(41, 'a')), QString(40, 'a') + QChar(0x2026));
        // A character outside the basic plane is never cut in half.
        const QString smile = QString(39, 'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + "bc";
        QCOMPARE(MainWindow::shownTabTitle(smile), QString(39, 'a') + QChar(0x2026));

        PromptAnswerer answers;
        MainWindow w;
        QVERIFY(showFirstWindow(w));
        w.onSettingsRequested();
        const QString title = "The Lord Is My Shepherd, I Shall Not Want: Walking Through the "
                              "Valley of the Shadow With the Good Shepherd Every Day";
        w.tabWidget()->setCurrentWidget(w.mainBuilder());
        w.mainBuilder()->findChild<QLineEdit*>("titleEdit")->setText(title);
        const int index = w.tabWidget()->indexOf(w.mainBuilder());
        QCOMPARE(w.tabWidget()->tabText(index), title.left(40) + QChar(0x2026));
        QCOMPARE(w.tabWidget()->tabToolTip(index), ViewBound::toolTip(title));
        QCOMPARE(w.pageTitle(index), title);
        QApplication::processEvents();
        QTabBar* bar = w.tabWidget()->tabBar();
        for (int i = 0; i < bar->count(); ++i)
            QVERIFY2(bar->rect().contains(bar->tabRect(i)), qPrintable(w.tabWidget()->tabText(i)));
    }

    // The first window, 1280 by 800 with the side panel open: the main
    // builder's format toolbar holds its actions in one row.
    void formatToolbarIsOneRowAt1280()
    {
        noStartupDialogs();
        PromptAnswerer answers;
        MainWindow w;
        QVERIFY(showFirstWindow(w));
        w.tabWidget()->setCurrentWidget(w.mainBuilder());
        auto* first = w.mainBuilder()->findChild<QToolBar*>("formatToolBar");
        auto* second = w.mainBuilder()->findChild<QToolBar*>("formatToolBarRow2");
        QVERIFY(first && second);
        // Every action shows in the first row once the layout has settled.
        const auto hidden = [&] {
            QStringList out;
            for (QAction* a : first->actions() + second->actions()) {
                QWidget* item = first->widgetForAction(a);
                if (!a->isSeparator() && !(item && item->isVisible()))
                    out << a->text();
            }
            return out;
        };
        QTRY_VERIFY2(first->isVisible() && !second->isVisible() && hidden().isEmpty(),
                     qPrintable(hidden().join(", ")));
        QCOMPARE(answers.unexpected, 0);
    }

    void mainBuilderWaitsForItsTab()
    {
        saveTabs({"B|King James Version|1|1"});
        {
            MainWindow w;
            w.show();
            QCOMPARE(tabTitles(w), QStringList({"King James Version"}));
            QVERIFY(w.findChildren<SermonBuilder*>().isEmpty());
            // A sync with no builder built touches none.
            emit SyncManager::instance()->filesChangedBySync(
                {AppPaths::dir("Sermons") + "/Synced.qsermon"});
            QVERIFY(w.findChildren<SermonBuilder*>().isEmpty());

            w.applyTheme(2);
            SermonBuilder* builder = w.mainBuilder();
            QVERIFY(builder);
            QCOMPARE(w.mainBuilder(), builder);
            QCOMPARE(w.findChildren<SermonBuilder*>().size(), 1);
            QVERIFY(!builder->isVisible());
            QCOMPARE(w.tabWidget()->indexOf(builder), -1);
            SermonBuilder light;
            light.applyTheme(2);
            QCOMPARE(builder->findChild<QTabWidget*>("innerTabs")->styleSheet(),
                     light.findChild<QTabWidget*>("innerTabs")->styleSheet());
        }

        saveTabs({"B|King James Version|1|1", "S"}, 1);
        MainWindow w;
        QCOMPARE(tabTitles(w), QStringList({"King James Version", "Sermon Builder"}));
        QCOMPARE(w.tabWidget()->widget(1), w.mainBuilder());
        QCOMPARE(w.findChildren<SermonBuilder*>().size(), 1);
    }

    void openSermonBuildersInTabOrder()
    {
        MainWindow w;
        w.tabWidget()->removeTab(0);   // the main builder's tab
        QVERIFY(w.mainBuilder());
        QVERIFY(w.openSermonBuilders().isEmpty());
        emit w.sidebar()->sermonBuilderRequested();
        emit w.sidebar()->sermonBuilderRequested();   // the first one again
        w.openSermonBuilders().first()->newSermonRequested();
        const QList<SermonBuilder*> builders = w.openSermonBuilders();
        QCOMPARE(builders.size(), 2);
        QVERIFY(!builders.contains(w.mainBuilder()));
        QCOMPARE(w.tabWidget()->indexOf(builders[0]), 1);
    }

    // One tab per file: every open route, in a tab other than the one
    // holding the sermon, brings that tab forward and opens nothing, also
    // through a link to the file. A file that does not exist matches no tab.
    void aSermonOpenInATabIsBroughtForward()
    {
        const QString path = AppPaths::dir("Sermons") + "/Easter.odt";
        PromptAnswerer answers;
        {
            SermonBuilder writer;
            writer.insertText("He is risen.");
            QVERIFY(writer.saveToFile(path)); // in the library and the recent list
        }
        const QString link = TestEnv::workDir() + "/Easter link.odt";
        QFile::remove(link);
        QVERIFY(QFile::link(path, link));

        MainWindow w;
        SermonBuilder* main = w.mainBuilder();
        QVERIFY(w.tabWidget()->indexOf(main) >= 0);
        emit main->newSermonRequested();
        auto* holder = qobject_cast<SermonBuilder*>(w.tabWidget()->currentWidget());
        QVERIFY(holder && holder != main);
        holder->loadSermon(path);
        QCOMPARE(holder->currentFile(), path);
        const int tabs = w.tabWidget()->count();

        const auto fileAction = [](SermonBuilder* b, const QString& text) -> QAction* {
            for (QAction* action : b->fileActions())
                if (action->text() == text)
                    return action;
            return nullptr;
        };
        const QList<QPair<QString, std::function<void()>>> routes = {
            {"Open",
             [&] {
                 answers.text(path);
                 fileAction(main, "Open Sermon...")->trigger();
             }},
            {"Recent",
             [&] {
                 // A tab made now lists the sermon among its recent ones.
                 emit main->newSermonRequested();
                 auto* fresh = qobject_cast<SermonBuilder*>(w.tabWidget()->currentWidget());
                 QVERIFY(fresh && fresh != holder && fresh != main);
                 bool found = false;
                 for (QAction* entry : fileAction(fresh, "Recent Sermons")->menu()->actions()) {
                     if (entry->data().toString() == path) {
                         found = true;
                         entry->trigger();
                     }
                 }
                 QVERIFY(found);
             }},
            {"library",
             [&] {
                 QTimer::singleShot(0, [&] {
                     QWidget* modal = nullptr;
                     QTRY_VERIFY((modal = QApplication::activeModalWidget()) != nullptr);
                     auto* list = modal->findChild<QListWidget*>("list");
                     for (int i = 0; list && i < list->count(); ++i)
                         if (list->item(i)->data(Qt::UserRole).toString() == path)
                             list->setCurrentRow(i);
                     modal->findChild<QPushButton*>("openButton")->click();
                 });
                 fileAction(main, "Browse Sermon Library...")->trigger();
             }},
            {"calendar",
             [&] {
                 w.onPreachingCalendarRequested();
                 emit w.firstPage<PreachingCalendarTab>()->openSermonRequested(path);
             }},
            {"a link", [&] { main->loadSermon(link); }},
        };
        for (const auto& route : routes) {
            w.tabWidget()->setCurrentWidget(main);
            const int builders = w.openSermonBuilders().size();
            route.second();
            QVERIFY2(w.tabWidget()->currentWidget() == holder, qPrintable(route.first));
            QVERIFY2(main->isBlank(), qPrintable(route.first));
            if (route.first == "Recent") {
                QCOMPARE(w.openSermonBuilders().size(), builders + 1);
                continue;
            }
            QCOMPARE(w.openSermonBuilders().size(), builders);
            if (route.first != "calendar")
                QVERIFY(w.tabWidget()->count() >= tabs);
        }
        QCOMPARE(answers.unexpected, 0);

        // A missing file while a blank tab is open: refused as before.
        w.tabWidget()->setCurrentWidget(main);
        answers.button(QMessageBox::Ok);
        main->loadSermon(AppPaths::dir("Sermons") + "/Gone.odt");
        QCOMPARE(answers.requests.last().title, QString("Open Sermon"));
        QCOMPARE(w.tabWidget()->currentWidget(), main);
        QVERIFY(main->isBlank());
        QCOMPARE(answers.unexpected, 0);
    }

    void aiPanelIsBuiltWhenItsPageFirstOpens()
    {
        saveTabs({"B|King James Version|43|2"});
        saveTheme(2);
        {
            QSettings synced(AppPaths::settingsFile(), QSettings::IniFormat);
            synced.setValue("Workspace/aiFontSize", 19);
            synced.setValue("Workspace/aiMaxTokens", 1500);
        }
        MainWindow w;
        QVERIFY(!w.findChild<AiHelper*>());
        auto* reader = w.firstPage<BibleReader>();
        QVERIFY(reader);

        // Opened from the rail, it is built with what the window has told it
        // so far, as if it had been there from the start.
        w.sidebar()->railButtons().at(LibrarySidebar::AiButton)->click();
        auto* ai = w.findChild<AiHelper*>();
        QVERIFY(ai);
        QCOMPARE(w.aiHelper(), ai);
        QCOMPARE(w.findChildren<AiHelper*>().size(), 1);
        QCOMPARE(w.sidebar()->findChild<QStackedWidget*>("pages")->currentWidget(), ai);
        QCOMPARE(ai->currentTranslation(), reader->translation());
        QCOMPARE(ai->activeBook(), QString("John"));
        QCOMPARE(ai->activeChapter(), 2);
        QCOMPARE(ai->contextText(), reader->currentText().trimmed());
        QCOMPARE(ai->fontSize(), 19);
        QCOMPARE(ai->aiMaxTokens(), 1500);
        QVERIFY(ai->contextLabel()->styleSheet().contains(
            Palette::color(ColorRole::AiContextActive, 2)));

        // It is wired: asking for the context gets the page's present one.
        QVERIFY(reader->displayChapter(reader->translation(), 43, 3, QString()));
        emit ai->aiRequestingContext();
        QCOMPARE(ai->activeChapter(), 3);
        QCOMPARE(ai->contextText(), reader->currentText().trimmed());
    }

    void aiPanelFollowsTheTabsTranslation()
    {
        MainWindow w;
        QVERIFY(w.sidebar()->isAncestorOf(w.aiHelper()));
        auto* reader = w.firstPage<BibleReader>();
        QVERIFY(reader);
        w.onSettingsRequested();
        w.aiHelper()->setCurrentTranslation("something else");
        w.tabWidget()->setCurrentWidget(reader);
        QCOMPARE(w.aiHelper()->currentTranslation(), reader->translation());
    }

    void chapterRouting()
    {
        MainWindow w;
        w.onSettingsRequested();
        QCOMPARE(tabTitles(w), QStringList({"Sermon Builder", "King James Version", "Settings"}));
        // Settings current, a Bible tab further left: that tab shows the chapter.
        emit w.sidebar()->chapterSelected("WEB", 43, 3);
        QCOMPARE(w.tabWidget()->currentIndex(), 1);
        auto* reader = qobject_cast<BibleReader*>(w.tabWidget()->currentWidget());
        QCOMPARE(reader->translation(), QString("WEB"));
        QCOMPARE(reader->book(), 43);
        QCOMPARE(reader->chapter(), 3);
        QCOMPARE(w.tabWidget()->tabText(1), QString("WEB"));

        // A reference link follows the sidebar's translation.
        w.onBibleReferenceClicked("Gen 2:1");
        QCOMPARE(reader->book(), 1);
        QCOMPARE(reader->chapter(), 2);
        w.onBibleReferenceClicked("not a reference");
        QCOMPARE(reader->chapter(), 2);

        // No Bible tab: a new one opens.
        w.tabWidget()->removeTab(1);
        w.onChapterSelected("King James Version", 43, 1);
        QCOMPARE(tabTitles(w), QStringList({"Sermon Builder", "Settings", "King James Version"}));
        reader = qobject_cast<BibleReader*>(w.tabWidget()->currentWidget());
        QCOMPARE(reader->book(), 43);

        // Previous chapter from chapter 1 does nothing; next goes on.
        emit reader->navigateRequested(-1);
        QCOMPARE(reader->chapter(), 1);
        emit reader->navigateRequested(1);
        QCOMPARE(reader->chapter(), 2);
    }

    void quotationGoesToTheFirstBuilder()
    {
        MainWindow w;
        auto* reader = qobject_cast<BibleReader*>(w.tabWidget()->widget(1));
        emit reader->verseSelected("<p>quoted</p>");
        QCOMPARE(w.tabWidget()->currentIndex(), 0);
        QVERIFY(w.mainBuilder()->currentText().contains("quoted"));

        // With no builder open, a new one receives it.
        w.tabWidget()->removeTab(0);
        emit reader->verseSelected("<p>second</p>");
        QCOMPARE(tabTitles(w), QStringList({"King James Version", "Sermon Builder"}));
        auto* builder = qobject_cast<SermonBuilder*>(w.tabWidget()->currentWidget());
        QVERIFY(builder && builder != w.mainBuilder());
        QVERIFY(builder->currentText().startsWith("MANUSCRIPT:\nsecond\n\nPREP SHEET:\n"));
    }

    void savedWorkspace()
    {
        {
            MainWindow w;
            emit w.sidebar()->chapterSelected("King James Version", 43, 3);
            w.onSettingsRequested();
            w.saveState();
        }
        // The tabs are this computer's; the preferences travel.
        QSettings local(AppPaths::localSettingsFile(), QSettings::IniFormat);
        QCOMPARE(local.value("Workspace/tabs").toStringList(),
                 QStringList({"S", "B|King James Version|43|3", "T"}));
        QCOMPARE(local.value("Workspace/activeIndex").toInt(), 2);
        QSettings s(AppPaths::settingsFile(), QSettings::IniFormat);
        QCOMPARE(s.value("Workspace/theme").toInt(), 1);
        QVERIFY(!s.contains("Workspace/tabs"));

        MainWindow restored;
        QCOMPARE(tabTitles(restored), QStringList({"Sermon Builder", "King James Version", "Settings"}));
        QCOMPARE(restored.tabWidget()->currentIndex(), 2);
        auto* reader = qobject_cast<BibleReader*>(restored.tabWidget()->widget(1));
        QCOMPARE(reader->chapter(), 3);
    }

    void restoreEdgeCases_data()
    {
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("two S entries") << QStringList{"S", "B|WEB|1|1", "S"}
                                       << QStringList{"WEB", "Sermon Builder"};
        QTest::newRow("unknown entries") << QStringList{"X", "Y|1"} << QStringList{};
        QTest::newRow("older form") << QStringList{"WEB|43|2"} << QStringList{"WEB"};
        QTest::newRow("B of three parts") << QStringList{"B|43|2"} << QStringList{"B"};
    }

    void restoreEdgeCases()
    {
        QFETCH(QStringList, tabs);
        QFETCH(QStringList, titles);
        saveTabs(tabs, 99);
        MainWindow w;
        QCOMPARE(tabTitles(w), titles);
    }

    void editCommands()
    {
        QTextBrowser browser;
        QVERIFY(MainWindow::canRunEditCommand(&browser, "copy", false));
        QVERIFY(MainWindow::canRunEditCommand(&browser, "selectAll", false));
        QVERIFY(!MainWindow::canRunEditCommand(&browser, "cut", true));
        QVERIFY(!MainWindow::canRunEditCommand(&browser, "paste", true));
        QPushButton button;
        QVERIFY(!MainWindow::canRunEditCommand(&button, "copy", false));
        QVERIFY(!MainWindow::canRunEditCommand(nullptr, "copy", false));
        QLineEdit line;
        QVERIFY(MainWindow::canRunEditCommand(&line, "undo", true));
    }

    // Closing one tab never questions the page that slides into its place;
    // only the Settings tab's own close asks about its changes.
    void closingATabAsksOnlyAboutThatTab()
    {
        saveTabs({"S", "B|King James Version|43|3"}, 1);
        MainWindow w;
        w.onSettingsRequested();
        auto* settings = w.currentPage<SettingsTab>();
        QVERIFY(settings);
        settings->fontSizeBox()->setValue(31); // left unsaved

        PromptAnswerer answers;
        answers.button(QMessageBox::Discard); // leaving Settings for the Bible tab
        w.tabWidget()->setCurrentIndex(1);
        QCOMPARE(answers.requests.size(), 1);
        QVERIFY(answers.requests[0].text.endsWith("before leaving?"));
        auto* reader = w.currentPage<BibleReader>();
        QVERIFY(reader);

        // The builder's tab goes: the reader and Settings move down a place.
        emit w.tabWidget()->tabCloseRequested(0);
        QCOMPARE(tabTitles(w), QStringList({"King James Version", "Settings"}));
        QCOMPARE(w.tabWidget()->currentWidget(), reader);
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.unexpected, 0);

        // Closing Settings itself still asks; Cancel keeps it and the reader current.
        answers.button(QMessageBox::Cancel);
        emit w.tabWidget()->tabCloseRequested(1);
        QCOMPARE(answers.requests.size(), 2);
        QCOMPARE(answers.requests[1].title, QString("Unsaved Settings"));
        QVERIFY(answers.requests[1].text.endsWith("before closing?"));
        QCOMPARE(tabTitles(w), QStringList({"King James Version", "Settings"}));
        QCOMPARE(w.tabWidget()->currentWidget(), reader);

        // Closing the current tab brings Settings forward without a question.
        emit w.tabWidget()->tabCloseRequested(0);
        QCOMPARE(w.tabWidget()->currentWidget(), settings);
        QCOMPARE(answers.requests.size(), 2);
        QCOMPARE(answers.unexpected, 0);
    }

    void closingAsksAboutUnsavedSermons()
    {
        MainWindow w;
        w.mainBuilder()->insertText("words");
        PromptAnswerer answers;
        answers.button(QMessageBox::Cancel);
        QVERIFY(!w.close());
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].title, QString("Unsaved Changes"));
        QCOMPARE(answers.requests[0].text, QString("Sermon in tab 1 has unsaved changes. Save before quitting?"));

        // Save with the save dialog cancelled keeps the window open.
        answers.button(QMessageBox::Save);
        answers.cancel();
        QVERIFY(!w.close());
        QCOMPARE(answers.requests.last().kind, PromptRequest::SaveFile);

        // A save that fails says so and keeps the window open.
        const QString path = TestEnv::workDir() + "/not-yet/Words.odt";
        answers.button(QMessageBox::Save);
        answers.text(path);
        answers.button(QMessageBox::Ok);
        QVERIFY(!w.close());
        QCOMPARE(answers.requests.last().title, QString("Save Failed"));
        QVERIFY(!QFileInfo::exists(path));

        // Closing the tab with Cancel keeps it.
        answers.button(QMessageBox::Cancel);
        emit w.tabWidget()->tabCloseRequested(0);
        QCOMPARE(w.tabWidget()->count(), 2);
        QCOMPARE(answers.requests.last().text, QString("Do you want to save changes to this sermon before closing?"));

        // Save writes the sermon (to the name Save As gave it) and closes the tab.
        QVERIFY(QDir().mkpath(TestEnv::workDir() + "/not-yet"));
        answers.button(QMessageBox::Save);
        emit w.tabWidget()->tabCloseRequested(0);
        QCOMPARE(w.tabWidget()->count(), 1);
        QVERIFY(w.mainBuilder());
        QVERIFY(!w.mainBuilder()->isModified());
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(answers.unexpected, 0);
    }

    // A setting written on the way (the recent files) where a link stands
    // is told once in the run, naming the file and why; nothing is written
    // through the link.
    void settingsThatCannotBeSavedAreToldOnce()
    {
        noStartupDialogs();
        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        MainWindow w;
        const auto told = [&answers] {
            QList<PromptRequest> out;
            for (const PromptRequest& r : answers.requests)
                if (r.title == "Save Failed")
                    out << r;
            return out;
        };
        const QString path = AppPaths::localSettingsFile();
        const QString target = TestEnv::workDir() + "/linked-recent.ini";
        QVERIFY(TestEnv::writeFile(target, "[General]\nkept=1\n"));
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::link(target, path));
        SettingsStoreNotifier::instance()->forget();

        QVERIFY(!AppSettings::setRecentFiles({"/sermons/a.odt"}));
        QVERIFY(!AppSettings::setRecentFiles({"/sermons/b.odt"}));
        QTRY_COMPARE(told().size(), 1);
        QCOMPARE(told()[0].text,
                 QString("Your settings could not be saved to Settings/this-computer.ini. "
                         "Settings/this-computer.ini is a symbolic link; Quillory does not write "
                         "through links. They stay in effect until Quillory closes."));
        QTest::qWait(50);
        QCOMPARE(told().size(), 1);
        QCOMPARE(TestEnv::readFile(target), QByteArray("[General]\nkept=1\n"));
        QVERIFY(QFile::remove(path));
    }

    // Tabs and layout that cannot be saved on close are told once, with the
    // reason, and the window closes all the same; a link standing for
    // this-computer.ini and its target stay as they were.
    void closeWithALinkedLocalSettingsFile()
    {
        noStartupDialogs();
        MainWindow w;
        const QString path = AppPaths::localSettingsFile();
        const QString target = TestEnv::workDir() + "/linked-this-computer.ini";
        const QByteArray content = "[Workspace]\nlocalModel=theirs.gguf\n";
        QVERIFY(TestEnv::writeFile(target, content));
        QVERIFY(QFile::setPermissions(
            target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::link(target, path));

        SettingsStoreNotifier::instance()->forget();
        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        QVERIFY(w.close());
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests[0].kind, PromptRequest::Warning);
        QCOMPARE(answers.requests[0].title, QString("Save Failed"));
        QCOMPARE(answers.requests[0].text,
                 QString("Your open tabs and window layout could not be saved to "
                         "Settings/this-computer.ini. Settings/this-computer.ini is a symbolic "
                         "link; Quillory does not write through links. Quillory will open with "
                         "the tabs it saved last."));
        // Nothing more is told afterwards, for this file or the other.
        QCoreApplication::processEvents();
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.unexpected, 0);

        QCOMPARE(QFileInfo(path).symLinkTarget(), target);
        QCOMPARE(TestEnv::readFile(target), content);
        QCOMPARE(QFileInfo(target).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::ReadGroup | QFile::ReadOther);
        QVERIFY(TestEnv::readFile(AppPaths::settingsFile()).contains("fontSize"));
        QVERIFY(QFile::remove(path));
    }

    // The window fits a laptop screen (1366 x 768 less panel and title): its
    // least size stays within 1024 x 700 in every theme with any tab
    // current, and at that size every rail button and the status bar show.
    void windowFitsALaptop_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<bool>("everyTab");
        for (int theme : {0, 1, 2})
            for (bool everyTab : {false, true})
                QTest::addRow("%s, %s", themeName(theme), everyTab ? "every tab kind" : "fresh")
                    << theme << everyTab;
    }

    void windowFitsALaptop()
    {
        QFETCH(int, theme);
        QFETCH(bool, everyTab);
        saveTheme(theme);
        MainWindow w;
        QCOMPARE(w.theme(), theme);
        if (everyTab)
            openEveryTabKind(w);
        w.showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // Only the page shown counts; a Sermon Builder, its inner pages
        // and prep sheets included, may ask more (its manuscript keeps five
        // lines).
        if (everyTab) {
            SermonBuilder* builder = w.mainBuilder();
            QVERIFY(builder);
            builder->openExpositoryPrep();
            builder->openTopicalPrep();
            builder->openTextualPrep();
        }
        const QSize laptop(1024, 540);
        const QSize builderLaptop(1024, 595);
        // The format tool bar's rows of each Sermon Builder page checked.
        QList<int> builderRows;
        // The content's least size (the splitter's) with the menu and status
        // bars: below it the content scrolls.
        auto fits = [&](const QString& where) {
            QCoreApplication::processEvents();
            const QSize bound = qobject_cast<SermonBuilder*>(w.tabWidget()->currentWidget())
                ? builderLaptop
                : laptop;
            const QSize splitter =
                w.splitter()->minimumSizeHint().expandedTo(w.splitter()->minimumSize());
            const QSize least(splitter.width(),
                              splitter.height() + w.menuBar()->sizeHint().height()
                                  + w.statusBar()->sizeHint().height());
            QVERIFY2(least.width() <= bound.width(), qPrintable(where + ": " + sizeText(least)));
            QVERIFY2(least.height() <= bound.height(), qPrintable(where + ": " + sizeText(least)));
            if (bound == builderLaptop)
                builderRows << builderToolBarRows(w);
        };
        for (int i = 0; i < w.tabWidget()->count(); ++i) {
            w.tabWidget()->setCurrentIndex(i);
            fits(w.tabWidget()->tabText(i));
            if (QTest::currentTestFailed())
                return;
            auto* builder = qobject_cast<SermonBuilder*>(w.tabWidget()->widget(i));
            auto* inner = builder ? builder->findChild<QTabWidget*>() : nullptr;
            for (int j = 0; inner && j < inner->count(); ++j) {
                inner->setCurrentIndex(j);
                fits(w.tabWidget()->tabText(i) + " / " + inner->tabText(j));
                if (QTest::currentTestFailed())
                    return;
            }
        }
        // The Sermon Builder fits at its tallest: its format tool bar wraps
        // to a second row at these widths.
        QVERIFY(!builderRows.isEmpty());
        QVERIFY2(builderRows.contains(2),
                 qPrintable(QStringLiteral("%1 rows").arg(builderRows.first())));

        // At that size the status bar shows and the rail scrolls instead of
        // asking for height.
        for (int i = 0; i < w.tabWidget()->count(); ++i)
            if (!qobject_cast<SermonBuilder*>(w.tabWidget()->widget(i))) {
                w.tabWidget()->setCurrentIndex(i);
                break;
            }
        w.resize(laptop);
        QTRY_COMPARE(w.size(), laptop);
        QVERIFY(w.statusBar()->isVisible());
        QVERIFY(w.rect().contains(w.statusBar()->geometry()));
        QVERIFY(w.centralWidget()->geometry().bottom() < w.statusBar()->geometry().top());
        // The content fits: nothing scrolls.
        QTRY_COMPARE(w.contentArea()->widget()->size(), w.contentArea()->viewport()->size());
        QVERIFY(!w.contentArea()->horizontalScrollBar()->isVisible());
        QVERIFY(!w.contentArea()->verticalScrollBar()->isVisible());
        QScrollArea* rail = w.sidebar()->railArea();
        QTRY_VERIFY(rail->viewport()->height() > 0);
        QVERIFY(rail->minimumSizeHint().height() < 100);
        const QList<QToolButton*> buttons = w.sidebar()->railButtons();
        QVERIFY(!buttons.isEmpty());
        rail->ensureWidgetVisible(buttons.last());
        QCoreApplication::processEvents();
        {
            const QRect shown(buttons.last()->mapTo(rail->viewport(), QPoint(0, 0)),
                              buttons.last()->size());
            QVERIFY(rail->viewport()->rect().contains(shown));
        }

        // A common laptop window still shows the whole rail unscrolled.
        w.resize(1024, 700);
        QTRY_COMPARE(w.size(), QSize(1024, 700));
        QWidget* viewport = rail->viewport();
        QTRY_VERIFY(viewport->height() > 600);
        for (QToolButton* button : buttons) {
            const QRect shown(button->mapTo(viewport, QPoint(0, 0)), button->size());
            QVERIFY2(viewport->rect().contains(shown), qPrintable(button->text()));
        }
        QCOMPARE(rail->verticalScrollBar()->maximum(), 0);
        QVERIFY(w.statusBar()->isVisible());
        QVERIFY(w.rect().contains(w.statusBar()->geometry()));
    }

    // How many rows the current Sermon Builder's format tool bar shows in.
    static int builderToolBarRows(MainWindow& w)
    {
        auto* builder = qobject_cast<SermonBuilder*>(w.tabWidget()->currentWidget());
        auto* row2 =
            builder ? builder->findChild<QToolBar*>(QStringLiteral("formatToolBarRow2")) : nullptr;
        return row2 && !row2->isHidden() ? 2 : 1;
    }

    // A 1366×768 screen at 150 %, 125 % and 100 %: the manuscript keeps
    // five lines of its own font and the window scrolls instead; at 125 %
    // the Sermon Builder still shows whole.
    void manuscriptKeepsFiveLines_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("150 %") << QSize(910, 496) << true;
        QTest::newRow("125 %") << QSize(1093, 595) << false;
        QTest::newRow("100 %") << QSize(1366, 768) << false;
    }

    void manuscriptKeepsFiveLines()
    {
        QFETCH(QSize, window);
        QFETCH(bool, scrolls);
        saveTheme(1);
        MainWindow w;
        w.showNormal();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.resize(window);
        QTRY_COMPARE(w.size(), window);
        SermonBuilder* builder = w.mainBuilder();
        w.tabWidget()->setCurrentWidget(builder);
        auto* manuscript = builder->findChild<QTextEdit*>(QStringLiteral("manuscriptEdit"));
        QVERIFY(manuscript);
        QScrollArea* content = w.contentArea();
        QCoreApplication::processEvents();
        // Five lines of the editor's own font, as it lays them out.
        QTextDocument five;
        five.setDefaultFont(manuscript->font());
        five.setDocumentMargin(manuscript->document()->documentMargin());
        for (int line = 1; line < SermonBuilder::kManuscriptLeastLines; ++line)
            QTextCursor(&five).insertBlock();
        QCOMPARE(five.blockCount(), SermonBuilder::kManuscriptLeastLines);
        const qreal fiveLines = five.size().height();
        QVERIFY(fiveLines >= SermonBuilder::kManuscriptLeastLines
                    * QFontMetricsF(manuscript->font()).height());
        QTRY_VERIFY2(manuscript->viewport()->height() >= fiveLines,
                     qPrintable(QString::number(manuscript->viewport()->height())));
        if (!scrolls) {
            QTRY_COMPARE(content->widget()->width(), content->viewport()->width());
            const int over = content->widget()->height() - content->viewport()->height();
            QVERIFY2(over <= 0, qPrintable(QStringLiteral("%1 px over").arg(over)));
            QCOMPARE(content->verticalScrollBar()->maximum(), 0);
            return;
        }

        // Typed into, the manuscript shows its five lines and the caret
        // inside the content area.
        manuscript->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(manuscript->hasFocus());
        const auto shownLines = [&] {
            const QRect page(manuscript->viewport()->mapTo(content->viewport(), QPoint(0, 0)),
                             manuscript->viewport()->size());
            return page.intersected(content->viewport()->rect()).height();
        };
        const auto caretShown = [&] {
            const QRect caret = manuscript->cursorRect();
            const QRect at(manuscript->viewport()->mapTo(content->viewport(), caret.topLeft()),
                           caret.size());
            return content->viewport()->rect().contains(at);
        };
        QTest::keyClicks(manuscript, QStringLiteral("Grace"));
        QTRY_VERIFY2(shownLines() >= fiveLines, qPrintable(QString::number(shownLines())));
        QTRY_VERIFY(caretShown());
        for (int line = 1; line <= 30; ++line) {
            QTest::keyClick(manuscript, Qt::Key_Return);
            QTest::keyClicks(manuscript, QStringLiteral("Line %1").arg(line));
        }
        QTRY_VERIFY(caretShown());
        QTRY_VERIFY2(shownLines() >= fiveLines, qPrintable(QString::number(shownLines())));
        // Back at the top, the first line shows.
        QTest::keyClick(manuscript, Qt::Key_Home, Qt::ControlModifier);
        QTRY_VERIFY(caretShown());
    }

    // At 200 % on a 1366×768 screen the window's inside is 683×384 less
    // the panel and title bar: the window asks at most 640×300, and what
    // does not fit scrolls inside it while the menu and status bars stay.
    void windowFitsAScaledLaptop_data()
    {
        QTest::addColumn<int>("theme");
        for (int theme : {0, 1, 2})
            QTest::newRow(themeName(theme)) << theme;
    }

    void windowFitsAScaledLaptop()
    {
        QFETCH(int, theme);
        saveTheme(theme);
        MainWindow w;
        openEveryTabKind(w);
        w.mainBuilder()->openExpositoryPrep();
        w.showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QSize most(640, 300);
        for (int i = 0; i < w.tabWidget()->count(); ++i) {
            w.tabWidget()->setCurrentIndex(i);
            QCoreApplication::processEvents();
            const QSize least = w.minimumSizeHint().expandedTo(w.minimumSize());
            QVERIFY2(least.width() <= most.width() && least.height() <= most.height(),
                     qPrintable(w.tabWidget()->tabText(i) + ": " + sizeText(least)));
        }
        w.resize(most);
        QTRY_COMPARE(w.size(), most);
        QVERIFY(w.statusBar()->isVisible());
        QVERIFY(w.rect().contains(w.statusBar()->geometry()));
        QVERIFY(w.menuBar()->isVisible());
        QScrollArea* content = w.contentArea();
        QVERIFY(content);
        QCOMPARE(content->focusPolicy(), Qt::NoFocus);
        QTRY_VERIFY(content->verticalScrollBar()->maximum() > 0
                    || content->horizontalScrollBar()->maximum() > 0);
        // Shown where the window shows it: inside both scroll areas.
        const auto shownInWindow = [&](QWidget* widget) {
            const QRect inContent(widget->mapTo(content->viewport(), QPoint(0, 0)), widget->size());
            return content->viewport()->rect().contains(inContent);
        };
        // The last rail button.
        QScrollArea* rail = w.sidebar()->railArea();
        QToolButton* last = w.sidebar()->railButtons().last();
        // Scrolled to once the page shown has laid the window out.
        QTRY_VERIFY((rail->ensureWidgetVisible(last), content->ensureWidgetVisible(last),
                     shownInWindow(last)));
        QVERIFY(rail->viewport()->rect().contains(
            QRect(last->mapTo(rail->viewport(), QPoint(0, 0)), last->size())));
        QVERIFY2(shownInWindow(last),
                 qPrintable(QStringLiteral("the last rail button cannot be scrolled to: at %1,%2 "
                                           "in a view of %3x%4")
                                .arg(last->mapTo(content->viewport(), QPoint(0, 0)).x())
                                .arg(last->mapTo(content->viewport(), QPoint(0, 0)).y())
                                .arg(content->viewport()->width())
                                .arg(content->viewport()->height())));
        // The tab bar's right edge: its corner button.
        content->ensureWidgetVisible(w.addTabButton());
        QCoreApplication::processEvents();
        QVERIFY2(shownInWindow(w.addTabButton()), "the tab bar's right edge cannot be scrolled to");
    }

    // Space on the corner "+" opens its menu under the button, wherever the
    // pointer rests.
    void cornerMenuOpensUnderItsButton()
    {
        saveTheme(1);
        MainWindow w;
        w.showNormal();
        // Inside the test's screen, so the menu need not be moved back.
        w.resize(600, 500);
        w.move(0, 0);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QPushButton* add = w.addTabButton();
        QVERIFY(add);
        QCOMPARE(add->accessibleName(), QStringLiteral("Open New Bible or Document"));
        QCursor::setPos(w.mapToGlobal(QPoint(20, w.height() - 20)));
        QRect shownAt;
        ModalAnswerer answers;
        answers.then([&shownAt](QWidget* menu) {
            shownAt = menu->geometry();
            menu->close();
        });
        add->setFocus();
        QTest::keyClick(add, Qt::Key_Space);
        QTRY_COMPARE(answers.pending(), 0);
        // Its top at the button's foot, beside the button (a menu that would
        // leave the screen is moved back along it).
        const QRect button(add->mapToGlobal(QPoint(0, 0)), add->size());
        const QString where = QStringLiteral("at %1,%2 %3x%4; the button at %5,%6 %7x%8")
                                  .arg(shownAt.x())
                                  .arg(shownAt.y())
                                  .arg(shownAt.width())
                                  .arg(shownAt.height())
                                  .arg(button.x())
                                  .arg(button.y())
                                  .arg(button.width())
                                  .arg(button.height());
        QVERIFY2(std::abs(shownAt.top() - (button.bottom() + 1)) <= 4, qPrintable(where));
        const QRect screen = add->screen()->geometry();
        QVERIFY2(shownAt.left() == button.left() || shownAt.right() == screen.right(),
                 qPrintable(where));
    }

    // The first size and a saved geometry are kept within the screens.
    void fitToScreen_data()
    {
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("fitted");
        const QRect laptop(0, 0, 1366, 728);
        const QRect second(1366, 0, 1920, 1040);
        QTest::newRow("fits") << QRect(40, 20, 1280, 700) << QList<QRect>{laptop}
                              << QRect(40, 20, 1280, 700);
        QTest::newRow("too large")
            << QRect(0, 0, 1280, 910) << QList<QRect>{laptop} << QRect(0, 0, 1280, 728);
        QTest::newRow("too large and moved")
            << QRect(200, 100, 1600, 1000) << QList<QRect>{laptop} << QRect(0, 0, 1366, 728);
        QTest::newRow("partly off the right edge")
            << QRect(600, 100, 1024, 700) << QList<QRect>{laptop} << QRect(342, 28, 1024, 700);
        QTest::newRow("off screen") << QRect(-3000, 2000, 1024, 700) << QList<QRect>{laptop, second}
                                    << QRect(0, 28, 1024, 700);
        QTest::newRow("second screen") << QRect(1500, 50, 1600, 900) << QList<QRect>{laptop, second}
                                       << QRect(1500, 50, 1600, 900);
        QTest::newRow("mostly on the second screen")
            << QRect(1000, 100, 1280, 800) << QList<QRect>{laptop, second}
            << QRect(1366, 100, 1280, 800);
        QTest::newRow("panel at the top")
            << QRect(0, 0, 800, 600) << QList<QRect>{QRect(0, 32, 1366, 736)}
            << QRect(0, 32, 800, 600);
        QTest::newRow("no screens")
            << QRect(5, 5, 1280, 800) << QList<QRect>{} << QRect(5, 5, 1280, 800);
    }

    void fitToScreen()
    {
        QFETCH(QRect, wanted);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, fitted);
        QCOMPARE(::fitToScreen(wanted, screens), fitted);
    }

    // The window comes up within the screen (offscreen: 800 x 800), also
    // from a geometry saved on a larger one; a later resize is not held back.
    void windowStartsOnTheScreen()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        {
            MainWindow w;
            QVERIFY(screen.contains(w.normalGeometry()));
            QMainWindow large;
            large.setGeometry(screen.x() + 500, screen.y() + 300, 1280, 910);
            QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat)
                .setValue("geometry", large.saveGeometry());
        }
        MainWindow restored;
        QVERIFY2(screen.contains(restored.normalGeometry()),
                 qPrintable(sizeText(restored.normalGeometry().size())));
        restored.showNormal();
        restored.resize(1280, 800);
        QTRY_COMPARE(restored.size(), QSize(1280, 800));
    }

    // The rail marks the page shown: leaving Settings for a Bible tab
    // leaves no rail button of a tab page checked.
    void railMarksTheShownPage()
    {
        MainWindow w;
        LibrarySidebar* sidebar = w.sidebar();
        QTest::mouseClick(sidebar->railButtons()[LibrarySidebar::SettingsButton], Qt::LeftButton);
        QVERIFY(w.currentPage<SettingsTab>());
        QCOMPARE(sidebar->checkedButton(), LibrarySidebar::SettingsButton);

        w.tabWidget()->setCurrentWidget(w.firstPage<BibleReader>());
        QVERIFY(!sidebar->railButtons()[LibrarySidebar::SettingsButton]->isChecked());
        QCOMPARE(sidebar->checkedButton(), LibrarySidebar::BibleButton);

        w.tabWidget()->setCurrentWidget(w.mainBuilder());
        QCOMPARE(sidebar->checkedButton(), LibrarySidebar::SermonButton);
        w.onPreachingCalendarRequested();
        QCOMPARE(sidebar->checkedButton(), LibrarySidebar::CalendarButton);

        // With the panel hidden and a Bible tab shown, no button is checked.
        w.toggleSidebar();
        w.tabWidget()->setCurrentWidget(w.firstPage<BibleReader>());
        QCOMPARE(sidebar->checkedButton(), LibrarySidebar::NoRailButton);
        w.tabWidget()->setCurrentWidget(w.firstPage<SettingsTab>());
        QCOMPARE(sidebar->checkedButton(), LibrarySidebar::SettingsButton);
    }

    // Light Mode: every text field shows the light field colours (white,
    // dark text, a grey border), on every kind of tab, except the fields of
    // the pages that keep one dark look in every theme.
    void lightInputsAreLight()
    {
        saveTheme(2);
        MainWindow w;
        openEveryTabKind(w);
        w.showNormal();
        w.resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QStringList dark;
        int seen = 0;
        for (int i = 0; i < w.tabWidget()->count(); ++i) {
            w.tabWidget()->setCurrentIndex(i);
            QWidget* page = w.tabWidget()->currentWidget();
            if (qobject_cast<LibraryTab*>(page) || qobject_cast<DocumentReader*>(page))
                continue;
            // Each inner page of the tab too (Settings pages, the Slides tab,
            // the calendar's lists and day planner).
            QList<std::pair<QStackedWidget*, int>> innerPages{{nullptr, 0}};
            for (QStackedWidget* inner : page->findChildren<QStackedWidget*>())
                for (int k = 0; k < inner->count(); ++k)
                    innerPages.append({inner, k});
            for (const auto& [inner, k] : innerPages) {
                if (inner)
                    inner->setCurrentIndex(k);
                QCoreApplication::processEvents();
                for (QWidget* input : shownInputs(page)) {
                    ++seen;
                    const QColor shown = mostShown(input);
                    if (shown.lightness() < 230)
                        dark << describe(input) + " " + shown.name();
                }
            }
        }
        // The sidebar's pages.
        for (bool aiPage : {false, true}) {
            if (aiPage)
                w.sidebar()->openAiTab();
            QCoreApplication::processEvents();
            for (QWidget* input : shownInputs(w.sidebar())) {
                ++seen;
                if (mostShown(input).lightness() < 230)
                    dark << describe(input) + " " + mostShown(input).name();
            }
        }
        QVERIFY(seen > 15);
        QVERIFY2(dark.isEmpty(), qPrintable(dark.join('\n')));
    }

    // At 1280 by 800 the calendar's list tabs, the Bible reader's side tabs
    // and the AI panel's header read whole; the rail's labels do at 800 and
    // at 700 pixels high.
    void partsReadWhole_data()
    {
        QTest::addColumn<int>("theme");
        for (int theme : {0, 1, 2})
            QTest::newRow(themeName(theme)) << theme;
    }

    void partsReadWhole()
    {
        QFETCH(int, theme);
        saveTheme(theme);
        MainWindow w;
        w.showNormal();
        w.resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QStringList cut;
        const auto tabsWhole = [&cut](QTabBar* bar) {
            QVERIFY(bar);
            QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible() && bar->width() > 0, 20000);
            QCoreApplication::processEvents();
            for (int i = 0; i < bar->count(); ++i) {
                const QRect tab = bar->tabRect(i);
                const int text = bar->fontMetrics().horizontalAdvance(bar->tabText(i));
                if (tab.right() >= bar->width() || tab.left() < 0 || text > tab.width())
                    cut << bar->tabText(i);
            }
            for (QToolButton* scroll : bar->findChildren<QToolButton*>())
                if (scroll->isVisible())
                    cut << "scroll buttons of " + bar->tabText(0);
        };

        w.onPreachingCalendarRequested();
        auto* lists = w.findChild<QTabWidget*>("calendarListTabs");
        QVERIFY(lists);
        tabsWhole(lists->tabBar());

        // The Bible reader's side panel, as it opens.
        auto* reader = w.firstPage<BibleReader>();
        QVERIFY(reader);
        w.tabWidget()->setCurrentWidget(reader);
        reader->toggleAnnotations(true);
        auto* sideTabs = reader->findChild<QTabWidget*>("sideTabs");
        QVERIFY(sideTabs);
        tabsWhole(sideTabs->tabBar());

        // The AI header in each state of the local server.
        w.sidebar()->openAiTab();
        AiHelper* ai = w.aiHelper();
        QTRY_VERIFY_WITH_TIMEOUT(ai->isVisible(), 20000);
        for (AiHelper::State state : {AiHelper::Starting, AiHelper::Running, AiHelper::Stopped}) {
            ai->updateState(state);
            QCoreApplication::processEvents();
            for (QLabel* label : {ai->statusLabel(), ai->ramLabel()}) {
                auto* eliding = qobject_cast<ElidingLabel*>(label);
                QVERIFY(eliding);
                if (eliding->isElided())
                    cut << eliding->text();
            }
            QPushButton* status = ai->statusButton();
            if (status->fontMetrics().horizontalAdvance(status->text())
                > status->contentsRect().width())
                cut << status->text();
        }

        // The rail's labels, at the window's height and at a short one.
        const auto railWhole = [&cut, &w] {
            for (QToolButton* button : w.sidebar()->railButtons()) {
                // The label's room: the button less its padding and border.
                const int room = button->width() - 10;
                if (button->fontMetrics().horizontalAdvance(button->text()) > room)
                    cut << button->text() + " (rail at " + QString::number(w.height()) + ")";
            }
        };
        railWhole();
        w.resize(1280, 700);
        QTRY_VERIFY_WITH_TIMEOUT(w.height() <= 700, 20000);
        QCoreApplication::processEvents();
        railWhole();
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
    }

    // The About text stands out from the box it is shown in, in every theme.
    void aboutTextContrast_data()
    {
        QTest::addColumn<int>("theme");
        for (int theme : {0, 1, 2})
            QTest::newRow(themeName(theme)) << theme;
    }

    void aboutTextContrast()
    {
        QFETCH(int, theme);
        saveTheme(theme);
        // No welcome or update box may come up over the About box.
        noStartupDialogs();
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QColor text;
        QColor link;
        QColor behind;
        ModalAnswerer modal;
        modal.then([&](QWidget* box) {
            static const QRegularExpression color("<p style='[^']*; color: (#[0-9a-fA-F]{6})");
            static const QRegularExpression linkColor("<a href='[^']*' style='color: (#[0-9a-fA-F]{6})");
            for (QLabel* label : box->findChildren<QLabel*>()) {
                const QRegularExpressionMatch m = color.match(label->text());
                if (m.hasMatch())
                    text = QColor(m.captured(1));
                const QRegularExpressionMatch l = linkColor.match(label->text());
                if (l.hasMatch())
                    link = QColor(l.captured(1));
            }
            behind = box->grab().toImage().pixelColor(2, 2);
            qobject_cast<QDialog*>(box)->accept();
        });
        w.onAbout();
        QCOMPARE(modal.pending(), 0);
        QCOMPARE(modal.titles, QStringList({"About Quillory"}));
        QVERIFY(text.isValid() && link.isValid());
        for (const QColor& shown : {text, link})
            QVERIFY2(contrast(shown, behind) >= 4.5,
                     qPrintable(shown.name() + " on " + behind.name() + ": "
                                + QString::number(contrast(shown, behind))));
        // Dark keeps its grey.
        if (theme == 1)
            QCOMPARE(text.name(), QString("#cccccc"));
    }

    // System Default: the Calendar page is dark throughout, its heading on
    // the page's own colour rather than in a box of its own.
    void systemDefaultCalendarIsDarkThroughout()
    {
        saveTheme(0);
        MainWindow w;
        w.onPreachingCalendarRequested();
        w.showNormal();
        w.resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* calendar = w.currentPage<PreachingCalendarTab>();
        QVERIFY(calendar);
        QCoreApplication::processEvents();
        const QImage page = calendar->grab().toImage();
        auto* heading = calendar->findChild<QLabel*>("calendarTitle");
        QVERIFY(heading);
        const QPoint beside = heading->mapTo(calendar, QPoint(heading->width() + 4, 1));
        const QColor pageColor = page.pixelColor(2, 2);
        QVERIFY2(pageColor.lightness() < 60, qPrintable(pageColor.name()));
        QCOMPARE(page.pixelColor(beside).name(), pageColor.name());
        QCOMPARE(mostShown(heading).name(), pageColor.name());
        // The page below the lists is the page's colour too.
        QCOMPARE(page.pixelColor(2, page.height() - 3).name(), pageColor.name());
    }

    // A window that lives past its start-up delays, with nothing to answer
    // its dialogs (a first run, the support prompt on), does not wait on
    // them: each is turned down unopened and the test goes on.
    void startupDialogsNobodyAnswersHoldNothing()
    {
        const int before = UnansweredPrompts::count();
        MainWindow w;
        QTRY_COMPARE_WITH_TIMEOUT(UnansweredPrompts::count(), before + 2, 20000);
        QCOMPARE(UnansweredPrompts::lastTitle(), QString("Support Quillory"));
        QVERIFY(!QApplication::activeModalWidget());
        // Turned down unopened: the prompt's setting is left as it was.
        QVERIFY(!QSettings(AppPaths::settingsFile(), QSettings::IniFormat)
                     .contains("showStartupDonationDialog"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
