/*
 * Tests how the main window runs its planning pages: the single preaching calendar tab, bulletin
 * tabs kept one per plan, and sermons and passages that the calendar hands to builders and Bible
 * readers. Before each test, init() empties the data folder, reloads every planning singleton and
 * writes two small Bibles, so no records carry over from one test to the next. Sync is imitated by
 * rewriting a file and emitting SyncManager::filesChangedBySync. StoreFile::waitForWrites runs
 * before and after, so no background save overlaps the checks. PromptAnswerer catches message
 * boxes, and its recorded requests let a test check that each warning is shown exactly once.
 */
#include "fixtures.h"
#include "promptanswerer.h"
#include "testenv.h"

#include "core/storefile.h"
#include "core/apppaths.h"
#include "core/logger.h"
#include "app/mainwindow.h"
#include "planning/bulletinbuildertab.h"
#include "planning/caremanager.h"
#include "planning/dayplannermanager.h"
#include "planning/dayplannerview.h"
#include "planning/eventmanager.h"
#include "planning/planningfile.h"
#include "planning/preachingcalendartab.h"
#include "planning/readingplanmanager.h"
#include "planning/serviceplanmanager.h"
#include "scripture/biblemanager.h"
#include "scripture/biblereader.h"
#include "scripture/librarysidebar.h"
#include "sermon/sermonbuilder.h"
#include "sermon/sermonlibrary.h"
#include "sync/syncmanager.h"

#include <QCalendarWidget>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

namespace {

// Captions in tab order, so a comparison checks both which pages are open and where they sit.
QStringList tabTitles(MainWindow& w)
{
    QStringList out;
    for (int i = 0; i < w.tabWidget()->count(); ++i)
        out << w.tabWidget()->tabText(i);
    return out;
}

// Menu titles exactly as shown, mnemonic ampersands included (e.g. "&File"); used to check that
// page menus come and go with their tabs.
QStringList menuTitles(MainWindow& w)
{
    QStringList out;
    for (QAction* a : w.menuBar()->actions())
        out << a->text();
    return out;
}

// Row texts of a list widget, from top to bottom.
QStringList texts(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Today's date as yyyy-MM-dd, the form the tests put in record date fields and use as the day
// planner's key.
QString today() { return QDate::currentDate().toString("yyyy-MM-dd"); }

// Opens the calendar the way the sidebar does and returns the first calendar page in the window,
// or null if the request built none.
PreachingCalendarTab* openCalendar(MainWindow& w)
{
    emit w.sidebar()->calendarRequested();
    return w.firstPage<PreachingCalendarTab>();
}

// Stores a new plan through the shared manager and returns the id the manager assigns; bulletins
// are then opened by that id.
QString storePlan(const QString& title, const QString& date)
{
    ServicePlan plan;
    plan.title = title;
    plan.date = date;
    return ServicePlanManager::instance()->addOrUpdatePlan(plan);
}

// Rewrites a file as another computer's sync would, then tells the window.
void syncIn(const QString& path, const QByteArray& bytes)
{
    // Waiting first keeps an earlier pending save from landing after these bytes and overwriting
    // them; waiting again lets the reactions to the signal, and any saves they start, finish
    // before the caller checks anything.
    StoreFile::waitForWrites();
    // On a failed write QVERIFY records the failure and returns from this helper only.
    QVERIFY(TestEnv::writeFile(path, bytes));
    emit SyncManager::instance()->filesChangedBySync({path});
    StoreFile::waitForWrites();
}

// Writes the records as a JSON array of each record's toJson(), the layout the tests give to
// synced event and plan files.
template <typename Record>
QByteArray recordsFile(const QList<Record>& records)
{
    QJsonArray array;
    for (const Record& record : records)
        array.append(record.toJson());
    return QJsonDocument(array).toJson();
}

} // namespace

// Each slot below is a test, and init() runs before every one of them.
class TestMainWindowPlanning : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before all tests; the test environment is prepared before the logger starts.
    void initTestCase()
    {
        TestEnv::prepare();
        Logger::init("test");
    }

    void init()
    {
        // Lets any save left from the previous test finish, so it cannot write into the folder
        // after the folder is removed.
        StoreFile::waitForWrites();
        QDir(TestEnv::dataRoot()).removeRecursively();
        // Reloading after the removal makes each singleton drop records it still held in memory.
        // The unary plus turns each captureless lambda into a plain function pointer, so the
        // braced list has a single element type.
        for (auto reload : {+[] { EventManager::instance()->reload(); },
                            +[] { CareManager::instance()->reload(); },
                            +[] { ServicePlanManager::instance()->reload(); },
                            +[] { DayPlannerManager::instance()->reload(); },
                            +[] { ReadingPlanManager::instance()->reload(); },
                            +[] { SermonLibrary::instance()->reload(); }})
            reload();
        // The reloads may start writes of their own; these finish before the Bible files are laid
        // down.
        StoreFile::waitForWrites();
        QDir(TestEnv::workDir() + "/bibles").removeRecursively();
        // Every one of the 66 books gets six identical entries of one "Verse" text. This is enough
        // for the book and chapter numbers the passage tests ask for.
        QMap<int, QList<QStringList>> books;
        for (int book = 1; book <= 66; ++book)
            books[book] = QList<QStringList>(6, QStringList{"Verse"});
        const QByteArray bible = Fixtures::bibleXml(books);
        // The two translation files share the same bytes; the window opens on "King James
        // Version", and a later test adds a "WEB" tab.
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishKJBible.xml", bible));
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishWEBBible.xml", bible));
        // Clearing before the scan drops translations that an earlier test added, such as the ESV
        // copy.
        BibleManager::instance()->clear();
        BibleManager::instance()->scanTranslations("bibles");
        // Stored in local settings before any window is built, which reads it at start.
        QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat).setValue("firstRun_v2", false);
    }

    void calendarTabIsSingle()
    {
        // With a fresh workspace the window opens a builder and a King James reader; the calendar
        // becomes the third tab and is current.
        MainWindow w;
        PreachingCalendarTab* calendar = openCalendar(w);
        QVERIFY(calendar);
        QCOMPARE(tabTitles(w), QStringList({"Sermon Builder", "King James Version", "Preaching Calendar"}));
        QCOMPARE(w.tabWidget()->currentWidget(), calendar);
        // The "Calendar" menu sits between View and Help only while the calendar tab is current.
        QCOMPARE(menuTitles(w), QStringList({"&File", "&Edit", "&View", "Calendar", "&Help"}));

        // Asked again, from the sidebar or a builder: refreshed and raised.
        w.tabWidget()->setCurrentIndex(1);
        // Raising another tab takes the calendar's menu away.
        QVERIFY(!menuTitles(w).contains("Calendar"));
        CalendarEvent event;
        event.title = "Elders";
        event.date = today();
        // The event is stored behind the tab; only the refresh that comes with the next request
        // shows it in today's list.
        EventManager::instance()->addOrUpdateEvent(event);
        emit w.sidebar()->calendarRequested();
        QCOMPARE(w.tabWidget()->count(), 3);
        QCOMPARE(w.tabWidget()->currentWidget(), calendar);
        QCOMPARE(texts(calendar->findChild<QListWidget*>("dayList")),
                 QStringList{"\U0001F4C5 Elders\nEvent"});
        // A request from the builder also raises the existing tab instead of adding a fourth.
        w.tabWidget()->setCurrentIndex(0);
        emit w.mainBuilder()->openPreachingCalendarRequested();
        QCOMPARE(w.tabWidget()->count(), 3);
        QCOMPARE(w.tabWidget()->currentWidget(), calendar);
        // Not kept with the workspace.
        QCOMPARE(w.workspaceEntries(), QStringList({"S", "B|King James Version|1|1"}));
    }

    // Building the calendar parses the Bible for the reading plan, which lets
    // other requests in: they open no second tab.
    void requestWhileBuilding()
    {
        // The saved workspace holds only a builder, so the window opens with one tab.
        QSettings(AppPaths::settingsFile(), QSettings::IniFormat).setValue("Workspace/tabs", QStringList{"S"});
        // The 60-day plan drives the planDays list, whose row count is checked below.
        ReadingPlanManager::instance()->setActivePlan("Psalms & Proverbs (60 Days)");
        MainWindow w;
        QCOMPARE(tabTitles(w), QStringList{"Sermon Builder"});
        // The window has read its translation; the plans prefer this one,
        // not read yet.
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishESVBible.xml",
                                   TestEnv::readFile(TestEnv::workDir() + "/bibles/EnglishKJBible.xml")));
        // The rescan only lists the new translation; its text is parsed later, while the calendar
        // is being built.
        BibleManager::instance()->scanTranslations("bibles");
        bool fired = false;
        // A zero-delay timer fires only once the event loop runs. Here that happens during the
        // parse inside openCalendar, so a second request arrives while the first tab is still
        // being built.
        QTimer::singleShot(0, &w, [&w, &fired] {
            fired = true;
            emit w.sidebar()->calendarRequested();
        });
        PreachingCalendarTab* calendar = openCalendar(w);
        // fired proves that the event loop ran before openCalendar returned.
        QVERIFY(fired);
        // The nested request found the tab under construction and built no second one.
        QCOMPARE(w.pages<PreachingCalendarTab>().size(), 1);
        QCOMPARE(calendar->findChild<QListWidget*>("planDays")->count(), 60);
    }

    void bulletinTabs()
    {
        MainWindow w;
        PreachingCalendarTab* calendar = openCalendar(w);
        // Two plans share one date, so the only difference between their bulletins is the id.
        const QString first = storePlan("Morning", "2024-03-10");
        const QString second = storePlan("Evening", "2024-03-10");

        // The bulletin opens as the current tab, captioned "Bulletin", with its title filled from
        // the stored plan.
        emit calendar->openBulletinRequested(first);
        auto* bulletin = w.currentPage<BulletinBuilderTab>();
        QVERIFY(bulletin);
        QCOMPARE(w.tabWidget()->tabText(w.tabWidget()->currentIndex()), QString("Bulletin"));
        QCOMPARE(bulletin->currentPlanId(), first);
        QCOMPARE(bulletin->findChild<QLineEdit*>("bulletinTitle")->text(), QString("Morning"));
        // A bulletin tab brings its own "Bulletin" menu.
        QVERIFY(menuTitles(w).contains("Bulletin"));

        // The same plan again: the open tab is raised.
        w.tabWidget()->setCurrentWidget(calendar);
        // Tabs are matched by plan id: the same id raises the open tab, and a new id opens a
        // second one.
        emit calendar->openBulletinRequested(first);
        QCOMPARE(w.currentPage<BulletinBuilderTab>(), bulletin);
        emit calendar->openBulletinRequested(second);
        QCOMPARE(w.pages<BulletinBuilderTab>().size(), 2);
        QCOMPARE(w.currentPage<BulletinBuilderTab>()->currentPlanId(), second);

        // A plan first stored while its tab is open is found under its id.
        w.onOpenBulletinRequested(QString());
        auto* fresh = w.currentPage<BulletinBuilderTab>();
        QCOMPARE(w.pages<BulletinBuilderTab>().size(), 3);
        // Adding an item stores the plan, which gives the tab an id.
        fresh->addItem();
        const QString given = fresh->currentPlanId();
        QVERIFY(!given.isEmpty());
        w.tabWidget()->setCurrentWidget(calendar);
        // Asking for that id now finds the blank tab, which has since been stored; no fourth tab
        // opens.
        w.onOpenBulletinRequested(given);
        QCOMPARE(w.currentPage<BulletinBuilderTab>(), fresh);
        QCOMPARE(w.pages<BulletinBuilderTab>().size(), 3);

        // Theme 2 reaches the calendar and every bulletin.
        w.applyTheme(2);
        QVERIFY(calendar->findChild<QCalendarWidget*>("calendarGrid")->styleSheet().contains(
            "QAbstractItemView:enabled { background-color: #ffffff;"));
        for (BulletinBuilderTab* tab : w.pages<BulletinBuilderTab>())
            QVERIFY(tab->styleSheet().contains("#f5f5f5"));

        // Deleting a bulletin in the calendar closes the tabs showing it.
        emit calendar->bulletinDeleted(second);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(w.pages<BulletinBuilderTab>().size(), 2);
        for (BulletinBuilderTab* tab : w.pages<BulletinBuilderTab>())
            QVERIFY(tab->currentPlanId() != second);
    }

    void sermonsAndPassages()
    {
        MainWindow w;
        PreachingCalendarTab* calendar = openCalendar(w);
        // Any message box the tests raise is answered with Ok, so none of them blocks.
        PromptAnswerer prompts;
        prompts.button(QMessageBox::Ok);
        const QString path = TestEnv::dataRoot() + "/Sermons/grace.odt";
        // The file holds plain text under an .odt name. The builder either shows it or raises a
        // prompt, and the check below accepts both.
        QVERIFY(TestEnv::writeFile(path, "sermon"));

        // A sermon goes to the first builder in tab order, which comes forward;
        // it shows the file or says why it cannot.
        emit calendar->openSermonRequested(path);
        QCOMPARE(w.tabWidget()->currentWidget(), w.mainBuilder());
        // A prompt counts only if it was the last one raised and its parent is the main builder.
        const bool asked = !prompts.requests.isEmpty() && prompts.requests.last().parent == w.mainBuilder();
        QVERIFY(w.mainBuilder()->currentFile() == path || asked);

        // A passage goes to the current Bible tab, else the first one.
        w.addNewBibleTab("WEB");
        // Book 43, chapter 3, checked on the reader that took it.
        emit calendar->openBiblePassageRequested(43, 3);
        auto* reader = w.currentPage<BibleReader>();
        QCOMPARE(reader->translation(), QString("WEB"));
        QCOMPARE(reader->book(), 43);
        QCOMPARE(reader->chapter(), 3);
        // Once the calendar is current no reader is current, so the first reader in tab order, the
        // King James one, takes book 1 chapter 2.
        w.tabWidget()->setCurrentWidget(calendar);
        emit calendar->openBiblePassageRequested(1, 2);
        reader = w.currentPage<BibleReader>();
        QCOMPARE(reader->translation(), QString("King James Version"));
        QCOMPARE(reader->chapter(), 2);

        // With no Bible tab the default translation opens.
        for (BibleReader* open : w.pages<BibleReader>())
            emit w.tabWidget()->tabCloseRequested(w.tabWidget()->indexOf(open));
        w.tabWidget()->setCurrentWidget(calendar);
        emit calendar->openBiblePassageRequested(19, 5);
        reader = w.currentPage<BibleReader>();
        QVERIFY(reader);
        // With no reader open, a new tab opens in the default translation at book 19, chapter 5.
        QCOMPARE(reader->translation(), BibleManager::instance()->defaultTranslationName());
        QCOMPARE(reader->book(), 19);
        QCOMPARE(reader->chapter(), 5);

        // With no builder open, a new one.
        emit w.tabWidget()->tabCloseRequested(w.tabWidget()->indexOf(w.mainBuilder()));
        QVERIFY(w.pages<SermonBuilder>().isEmpty());
        // Ok is set again for any prompt the new builder raises.
        prompts.button(QMessageBox::Ok);
        emit calendar->openSermonRequested(path);
        // A builder is created for the sermon and raised with its usual caption.
        QCOMPARE(w.pages<SermonBuilder>().size(), 1);
        QCOMPARE(w.tabWidget()->tabText(w.tabWidget()->currentIndex()), QString("Sermon Builder"));
    }

    void syncedDayPlansReloadOnlyThePlanner()
    {
        MainWindow w;
        PreachingCalendarTab* calendar = openCalendar(w);
        // The planner's notes box sits inside the calendar's day planner.
        auto* notes = calendar->dayPlanner()->findChild<QPlainTextEdit*>("plannerNotes");
        auto* day = calendar->findChild<QListWidget*>("dayList");

        // An event stored behind the tab's back stays unseen until the
        // calendar's own files change.
        CalendarEvent event;
        event.title = "Unseen";
        event.date = today();
        // The event is stored through the manager, but the calendar is not told about it.
        EventManager::instance()->addOrUpdateEvent(event);
        QJsonObject days;
        days.insert(today(), QJsonObject{{"notes", "From the other computer"}});
        // Syncing the day planner file reloads the planner alone. Its notes show the synced text,
        // while the day list still shows no event.
        syncIn(DayPlannerManager::instance()->filePath(),
               QJsonDocument(QJsonObject{{"days", days}, {"version", 1}}).toJson());
        QCOMPARE(notes->toPlainText(), QString("From the other computer"));
        QCOMPARE(texts(day), QStringList{"Nothing scheduled for this date."});

        // A rewritten event file lists its events.
        CalendarEvent synced;
        synced.id = "synced-1";
        synced.title = "From sync";
        synced.date = today();
        // A synced event file refreshes the day list, and today's date in the grid turns bold
        // (weight 700 is QFont::Bold).
        syncIn(EventManager::instance()->filePath(), recordsFile(QList<CalendarEvent>{synced}));
        QCOMPARE(texts(day), QStringList{"\U0001F4C5 From sync\nEvent"});
        QCOMPARE(calendar->findChild<QCalendarWidget*>("calendarGrid")->dateTextFormat(QDate::currentDate()).fontWeight(), 700);

        // A path in another case is another file.
        synced.title = "Case";
        // The file on disk now holds "Case", but the sync names the path in upper case.
        QVERIFY(TestEnv::writeFile(EventManager::instance()->filePath(), recordsFile(QList<CalendarEvent>{synced})));
        emit SyncManager::instance()->filesChangedBySync({EventManager::instance()->filePath().toUpper()});
        StoreFile::waitForWrites();
        // Paths are matched by exact case, so no reload happens and the list still shows "From
        // sync".
        QCOMPARE(texts(day), QStringList{"\U0001F4C5 From sync\nEvent"});
    }

    void syncedPlansReloadBulletins()
    {
        MainWindow w;
        // The window must be shown and exposed before a widget can take keyboard focus.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        PreachingCalendarTab* calendar = openCalendar(w);
        // Selecting the plans' date makes the day list show that date's plans.
        calendar->findChild<QCalendarWidget*>("calendarGrid")->setSelectedDate(QDate(2024, 3, 10));
        const QString kept = storePlan("Morning", "2024-03-10");
        const QString gone = storePlan("Evening", "2024-03-10");
        // The "gone" tab opens first; "kept" opens second and stays current.
        emit calendar->openBulletinRequested(gone);
        emit calendar->openBulletinRequested(kept);
        auto* keptTab = w.currentPage<BulletinBuilderTab>();
        // The blank tab was never stored, so the sync must neither close it nor fill it.
        w.onOpenBulletinRequested(QString()); // never stored: left alone
        auto* title = keptTab->findChild<QLineEdit*>("bulletinTitle");
        w.tabWidget()->setCurrentWidget(keptTab);
        w.activateWindow();
        title->setFocus();
        title->setCursorPosition(3);
        // Focus arrives through window events, so the check polls until it lands.
        QTRY_COMPARE(QApplication::focusWidget(), title);

        // The synced file holds only the kept plan, under a new title; the other plan is missing
        // from it, so its tab is closed.
        ServicePlan synced = ServicePlanManager::instance()->plan(kept);
        synced.title = "Morning Praise";
        syncIn(ServicePlanManager::instance()->filePath(), recordsFile(QList<ServicePlan>{synced}));

        // The focused tab shows the synced plan and keeps its cursor.
        QCOMPARE(title->text(), QString("Morning Praise"));
        // The focused title is refilled in place and keeps its cursor at 3.
        QCOMPARE(title->cursorPosition(), 3);
        // The closed tab is deleted later, so posted deletes are sent before counting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Left are the kept tab first and the blank one after it.
        QCOMPARE(w.pages<BulletinBuilderTab>().size(), 2);
        QCOMPARE(w.pages<BulletinBuilderTab>().at(0), keptTab);
        QVERIFY(w.pages<BulletinBuilderTab>().at(1)->currentPlanId().isEmpty());
        // The status bar tells the user that a tab was closed because of the sync.
        QCOMPARE(w.statusBar()->currentMessage(),
                 QString("A bulletin deleted on another computer was closed."));
        // The calendar lists what is left.
        QCOMPARE(texts(calendar->findChild<QListWidget*>("dayList")),
                 QStringList{"\U0001F4CB Morning Praise"});
        // Typing goes on into the synced plan.
        title->setText("Morning Praise!");
        keptTab->flushPendingSave();
        QCOMPARE(ServicePlanManager::instance()->plan(kept).title, QString("Morning Praise!"));
    }

    // Typing not yet stored when another computer's plans come in: the tab
    // keeps what was typed and writes it over the synced file, whose other
    // plans stay.
    void pendingBulletinTypingSurvivesASync()
    {
        MainWindow w;
        PreachingCalendarTab* calendar = openCalendar(w);
        const QString mine = storePlan("Morning", "2024-03-10");
        emit calendar->openBulletinRequested(mine);
        auto* bulletin = w.currentPage<BulletinBuilderTab>();
        QVERIFY(bulletin);
        auto* title = bulletin->findChild<QLineEdit*>("bulletinTitle");
        // Typing starts a save that has not yet been written.
        title->setText("Morning Worship, typed here");
        QVERIFY(bulletin->hasPendingSave());

        // "older" is the stored copy without the typed text, as the other computer still has it.
        ServicePlan older = ServicePlanManager::instance()->plan(mine);
        ServicePlan theirs;
        theirs.id = "their-plan";
        theirs.title = "Youth Night";
        theirs.date = "2024-03-15";
        // The synced file carries the old copy of this plan plus a plan from the other computer.
        syncIn(ServicePlanManager::instance()->filePath(),
               recordsFile(QList<ServicePlan>{older, theirs}));

        // The tab keeps the typed text and writes it into the manager, and the other computer's
        // plan stays in the manager too.
        QCOMPARE(title->text(), QString("Morning Worship, typed here"));
        QCOMPARE(ServicePlanManager::instance()->plan(mine).title,
                 QString("Morning Worship, typed here"));
        QCOMPARE(ServicePlanManager::instance()->plan("their-plan").title, QString("Youth Night"));
        // A reload from disk shows that both plans reached the file.
        ServicePlanManager::instance()->reload();
        QCOMPARE(ServicePlanManager::instance()->plan(mine).title,
                 QString("Morning Worship, typed here"));
        QCOMPARE(ServicePlanManager::instance()->plan("their-plan").title, QString("Youth Night"));

        // Closing the tab stores typing still pending.
        title->setText("Closing words");
        // Closing the tab through its close signal writes the typing that was still pending.
        emit w.tabWidget()->tabCloseRequested(w.tabWidget()->indexOf(bulletin));
        QCOMPARE(ServicePlanManager::instance()->plan(mine).title, QString("Closing words"));
    }

    // An unreadable planning file is announced once, with where its copy is
    // kept in the data folder; reading the same bytes again says nothing.
    void brokenPlanningFileIsAnnouncedOnce()
    {
        // A JSON array cut off in the middle, which cannot be parsed.
        const QByteArray broken = "[{\"id\": \"e1\", \"title\": \"Elders";
        // Written before the window exists, so the window's first read meets it.
        QVERIFY(TestEnv::writeFile(EventManager::instance()->filePath(), broken));
        PromptAnswerer answers;
        MainWindow w;
        // Ok is set only after the window is built.
        answers.button(QMessageBox::Ok);
        // Reloading plays the part of this run's first read, which makes the warning.
        EventManager::instance()->reload(); // as the first read of this run
        PreachingCalendarTab* calendar = openCalendar(w);
        QVERIFY(calendar);
        // Requests of the Dialog kind are left out, so only message prompts are counted.
        const auto told = [&answers] {
            QList<PromptRequest> out;
            for (const PromptRequest& r : answers.requests)
                if (r.kind != PromptRequest::Dialog)
                    out << r;
            return out;
        };
        // The warning arrives asynchronously, so the test polls for up to 30 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(told().size(), 1, 30000);
        // Exactly one copy of the broken file is kept under Cache/corrupt in the data folder.
        const QStringList copies =
            QDir(TestEnv::dataRoot() + "/Cache/corrupt").entryList(QDir::Files);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(told()[0].kind, PromptRequest::Warning);
        QCOMPARE(told()[0].title, QString("Planning File Unreadable"));
        // The message gives the copy's path relative to the data folder, ending with the copy's
        // file name.
        QCOMPARE(told()[0].text,
                 QString("Your calendar events could not be read, so Quillory started without "
                         "them. The unreadable file was kept unchanged in your Quillory data "
                         "folder at:\nCache/corrupt/%1")
                     .arg(copies[0]));

        // Syncing the same bytes again must not warn a second time; the 50 ms wait gives a late
        // prompt time to show.
        syncIn(EventManager::instance()->filePath(), broken);
        QTest::qWait(50);
        QCOMPARE(told().size(), 1);
        // The answerer also counts nothing as unexpected.
        QCOMPARE(answers.unexpected, 0);
    }

    // A synced events file over the budget is never read: the calendar opens
    // empty and the user is told where the file was kept; a change too large
    // to save is said once.
    void fileOverTheBudgetAndRefusedSaveAreTold()
    {
        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        MainWindow w;
        PreachingCalendarTab* calendar = openCalendar(w);
        QVERIFY(calendar);
        const auto told = [&answers](const QString& title) {
            QList<PromptRequest> out;
            for (const PromptRequest& r : answers.requests)
                if (r.title == title)
                    out << r;
            return out;
        };

        const QString path = EventManager::instance()->filePath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Resizing to one byte over kMaxPlanningFileBytes fills the file with zero bytes. Only
            // its size matters, because a file this large is never parsed.
            QVERIFY(file.resize(kMaxPlanningFileBytes + 1));
        }
        // The oversized file arrives by sync, so no event is loaded from it.
        emit SyncManager::instance()->filesChangedBySync({path});
        StoreFile::waitForWrites();
        QVERIFY(EventManager::instance()->allEvents().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(told("Planning File Unreadable").size(), 1, 30000);
        const QStringList copies =
            QDir(TestEnv::dataRoot() + "/Cache/corrupt").entryList(QDir::Files);
        QCOMPARE(copies.size(), 1);
        // The text gives the limit as 32 MiB and the path of the kept copy.
        QCOMPARE(told("Planning File Unreadable")[0].text,
                 QString("Your calendar events file is too large to read (over 32 MiB), so "
                         "Quillory started without them. The file was kept unchanged in your "
                         "Quillory data folder at:\nCache/corrupt/%1")
                     .arg(copies[0]));

        CalendarEvent huge;
        // The notes alone are kMaxPlanningFileBytes characters, so the saved file would pass the
        // limit.
        huge.notes = QString(int(kMaxPlanningFileBytes), QLatin1Char('x'));
        // Both this change and the next one are refused, yet only one "Save Failed" message
        // appears.
        const QString id = EventManager::instance()->addOrUpdateEvent(huge);
        StoreFile::waitForWrites();
        EventManager::instance()->addOrUpdateEvent(CalendarEvent());
        StoreFile::waitForWrites();
        QTRY_COMPARE(told("Save Failed").size(), 1);
        QCOMPARE(told("Save Failed")[0].text,
                 QString("Your calendar events would pass 32 MiB, the most Quillory reads back, "
                         "so the change was not saved. Remove some entries and try again."));
        // The wait gives any late second message time to show.
        QTest::qWait(50);
        QCOMPARE(told("Save Failed").size(), 1);
        // Once the large event is removed, the next save goes through and the file shrinks under
        // 4096 bytes.
        EventManager::instance()->removeEvent(id);
        StoreFile::waitForWrites();
        QVERIFY(QFileInfo(path).size() < 4096);
    }

    // A change that cannot be written is never shown as kept without a word:
    // the window names the file as the user finds it and why, once.
    void failedSaveIsTold()
    {
        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        MainWindow w;
        QVERIFY(openCalendar(w));
        const auto told = [&answers]() {
            QList<PromptRequest> out;
            for (const PromptRequest& r : answers.requests)
                if (r.title == "Save Failed")
                    out << r;
            return out;
        };

        const QString path = EventManager::instance()->filePath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        // The events file is replaced by a symbolic link to a file elsewhere.
        QFile::remove(path);
        const QString target = TestEnv::workDir() + "/elsewhere/events.json";
        QVERIFY(TestEnv::writeFile(target, "the target's own text"));
        QVERIFY(QFile::link(target, path));
        // The notifier forgets the failures it has already announced, so this failure is told
        // again.
        PlanningFileNotifier::instance()->forgetFailedSaves();

        CalendarEvent event;
        event.title = "Elders";
        event.date = today();
        // Both saves fail, and the message is still shown once.
        const QString id = EventManager::instance()->addOrUpdateEvent(event);
        EventManager::instance()->addOrUpdateEvent(event);
        QTRY_COMPARE(told().size(), 1);
        // The file is named by its path in the data folder, and the message says the change is
        // held until the app closes.
        QCOMPARE(told()[0].text,
                 QString("Your calendar events could not be saved to "
                         "Calendar/calendar_events.json. Calendar/calendar_events.json is a "
                         "symbolic link; Quillory does not write through links. Quillory keeps "
                         "the change until it closes and tries again with your next change."));
        QTest::qWait(50);
        QCOMPARE(told().size(), 1);
        // The link's target still has its own text, so nothing was written through the link.
        QCOMPARE(TestEnv::readFile(target), QByteArray("the target's own text"));
        // The change is still held in memory.
        QCOMPARE(EventManager::instance()->event(id).title, QString("Elders"));
        // The link is removed first, so the removal below can save to a real file.
        QVERIFY(QFile::remove(path));
        EventManager::instance()->removeEvent(id);
    }

    void closingKeepsPlannerText()
    {
        {
            MainWindow w;
            PreachingCalendarTab* calendar = openCalendar(w);
            // Text is typed into the planner and the window is closed at once, before any delayed
            // save could run.
            calendar->dayPlanner()
                ->findChild<QPlainTextEdit*>("plannerNotes")
                ->setPlainText("Typed before quitting");
            // close() returns true, and the notes are already stored.
            QVERIFY(w.close());
            QCOMPARE(DayPlannerManager::instance()->plan(today()).notes,
                     QString("Typed before quitting"));
        }

        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        PreachingCalendarTab* calendar = openCalendar(w);
        calendar->dayPlanner()
            ->findChild<QPlainTextEdit*>("plannerNotes")
            ->setPlainText("Typed before closing the tab");
        // Closing only the calendar tab also stores the planner's pending text.
        emit w.tabWidget()->tabCloseRequested(w.tabWidget()->indexOf(calendar));
        QVERIFY(w.pages<PreachingCalendarTab>().isEmpty());
        QCOMPARE(DayPlannerManager::instance()->plan(today()).notes,
                 QString("Typed before closing the tab"));
        // A new request builds a fresh calendar.
        QVERIFY(openCalendar(w));
    }
};

// QTEST_MAIN builds the application object and runs every slot. Including the .moc file compiles
// the meta-object code for this Q_OBJECT class, which is declared in the .cpp file.
QTEST_MAIN(TestMainWindowPlanning)
#include "tst_mainwindow_planning.moc"
