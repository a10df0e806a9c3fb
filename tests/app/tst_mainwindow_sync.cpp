// The window's side of sync: reloading what a sync run brought in, telling
// the sync manager of each activation, the indicator and the Sync page, and
// the wait for the last sync while closing.

#include "fixtures.h"
#include "managertestsupport.h"
#include "promptanswerer.h"
#include "synctestsupport.h"
#include "testenv.h"
#include "testsyncserver.h"

#include "app/mainwindow.h"
#include "app/settingstab.h"
#include "core/storefile.h"
#include "core/apppaths.h"
#include "core/logger.h"
#include "planning/caremanager.h"
#include "planning/dayplannermanager.h"
#include "planning/eventmanager.h"
#include "planning/readingplanmanager.h"
#include "planning/serviceplanmanager.h"
#include "scripture/biblemanager.h"
#include "scripture/biblereader.h"
#include "scripture/librarytab.h"
#include "scripture/notemanager.h"
#include "scripture/notesbrowsertab.h"
#include "sermon/sermonbuilder.h"
#include "sermon/sermonlibrary.h"
#include "sync/synccrypto.h"
#include "sync/syncmanager.h"
#include "sync/syncsettingswidget.h"
#include "sync/syncstatuswidget.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QPainter>
#include <QPdfWriter>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QWindow>
#include <QtTest>

using namespace ManagerTest;
using Fault = TestSyncServer::Fault;
using FaultKind = TestSyncServer::FaultKind;

namespace {

bool writePdf(const QString& path, const QString& words)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.drawText(200, 200, words);
    return painter.end();
}

QString notesXml(const QString& text, const QString& color)
{
    return QStringLiteral("<?xml version=\"1.0\"?><notes><note book=\"Genesis\" chapter=\"1\" "
                          "verse=\"1\" color=\"%1\">%2</note></notes>")
        .arg(color, text);
}

QString abs(const QString& relative) { return AppPaths::root() + "/" + relative; }

QByteArray eventsJson(const QString& title)
{
    return QStringLiteral("[{\"id\": \"e1\", \"title\": \"%1\", \"date\": \"2025-05-04\"}]")
        .arg(title)
        .toUtf8();
}

} // namespace

class TestMainWindowSync : public QObject
{
    Q_OBJECT

private:
    TestSyncServer m_server;

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        Logger::init("test");
        QVERIFY(SyncCrypto::init());
        SyncTest::bypassProxies();
        QVERIFY(m_server.start());
        QApplication::setQuitOnLastWindowClosed(false);

        // Runs start only when a test starts them (activation is always
        // let through), so each run can be counted.
        SyncManager::Intervals intervals = testIntervals();
        intervals.activationGapSecs = 0;
        intervals.afterSaveDelayMs = 3600 * 1000;
        SyncManager::setInstanceIntervals(intervals);

        QMap<int, QList<QStringList>> books;
        books[1] = {{"In the beginning", "And the earth"}, {"Thus the heavens"}};
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishKJBible.xml",
                                   Fixtures::bibleXml(books)));
        BibleManager::instance()->scanTranslations(TestEnv::workDir() + "/bibles");
    }

    void init()
    {
        StoreFile::waitForWrites();
        QDir(TestEnv::dataRoot()).removeRecursively();
        NoteManager::instance()->loadNotes();
        SermonLibrary::instance()->reload();
        StoreFile::waitForWrites();
        QSettings(AppPaths::settingsFile(), QSettings::IniFormat)
            .setValue("Workspace/tabs", QStringList({"S", "B|King James Version|1|1"}));
        m_server.clearFaults();
        m_server.releaseHeld();
    }

    // First, while no planning store was built: a sync builds none of them
    // (the calendar reads its files when it opens); once one is in use, it
    // reads a synced file of its own exactly once.
    void syncReloadsOnlyPlanningStoresInUse()
    {
        if (EventManager::existing())
            QSKIP("a planning store was built before this test");
        const QStringList planning = {EventManager::path(), CareManager::path(),
                                      ServicePlanManager::path(), ReadingPlanManager::path(),
                                      DayPlannerManager::path()};
        QVERIFY(TestEnv::writeFile(EventManager::path(), eventsJson("From the other computer")));
        PromptAnswerer answers;
        MainWindow w;
        LogLines log;
        const QString read = "Reading planning file " + EventManager::path() + " (%1 bytes)";

        emit SyncManager::instance()->filesChangedBySync(planning);
        StoreFile::waitForWrites();
        QVERIFY(!EventManager::existing());
        QVERIFY(!CareManager::existing());
        QVERIFY(!ServicePlanManager::existing());
        QVERIFY(!ReadingPlanManager::existing());
        QVERIFY(!DayPlannerManager::existing());

        w.onPreachingCalendarRequested();
        QVERIFY(EventManager::existing());
        QCOMPARE(EventManager::instance()->event("e1").title, QString("From the other computer"));
        QCOMPARE(log.count(read.arg(eventsJson("From the other computer").size())), 1);

        QVERIFY(TestEnv::writeFile(EventManager::path(), eventsJson("Synced again")));
        emit SyncManager::instance()->filesChangedBySync({EventManager::path()});
        StoreFile::waitForWrites();
        QCOMPARE(EventManager::instance()->event("e1").title, QString("Synced again"));
        QCOMPARE(log.count(read.arg(eventsJson("Synced again").size())), 1);
    }

    // What each synced path sets off, on real stores in the data root: the
    // notes file, a new document in the library (only the list is read
    // again) and the synced settings have all changed on disk.
    void reactions_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<bool>("notes");
        QTest::addColumn<bool>("library");
        QTest::addColumn<bool>("settings");

        const QString notes = abs("Notes/user_notes.xml");
        QTest::newRow("notes") << QStringList{notes} << true << false << false;
        QTest::newRow("library, any depth")
            << QStringList{abs("Library/a/b.pdf")} << false << true << false;
        QTest::newRow("library, in another case")
            << QStringList{abs("library/x")} << false << false << false;
        QTest::newRow("a file named Library")
            << QStringList{abs("Library"), abs("Notes/Library")} << false << false << false;
        QTest::newRow("backslashes")
            << QStringList{QString(notes).replace('/', '\\'),
                           abs("Library\\a.pdf"), abs("Settings\\settings.ini")}
            << false << false << false;
        QTest::newRow("another letter case")
            << QStringList{abs("notes/user_notes.xml"), abs("Settings/Settings.ini")}
            << false << false << false;
        QTest::newRow("settings") << QStringList{abs("Settings/settings.ini")} << false << false
                                  << true;
        QTest::newRow("all at once")
            << QStringList{abs("Library/new.pdf"), abs("Settings/settings.ini"), notes} << true
            << true << true;
    }

    void reactions()
    {
        QFETCH(QStringList, paths);
        QFETCH(bool, notes);
        QFETCH(bool, library);
        QFETCH(bool, settings);

        NoteManager::instance()->saveNote("Genesis", 1, 1, "Before the sync", QString());
        MainWindow w;
        auto* reader = w.firstPage<BibleReader>();
        QVERIFY(reader);
        w.onNotesRequested();
        auto* myNotes = w.currentPage<NotesBrowserTab>();
        QVERIFY(myNotes);
        w.onLibraryRequested();
        auto* myLibrary = w.currentPage<LibraryTab>();
        QVERIFY(myLibrary);
        QTest::qWait(0);
        QTextBrowser* page = reader->findChild<QTextBrowser*>("chapterView");
        QVERIFY(!page->toHtml().contains("background-color:#90ee90"));
        QCOMPARE(myNotes->findChild<QListWidget*>("noteList")->count(), 1);
        QCOMPARE(myLibrary->list()->count(), 0);
        QCOMPARE(w.theme(), 1);

        // What the sync run wrote, once this computer's writes landed.
        StoreFile::waitForWrites();
        QVERIFY(TestEnv::writeFile(NoteManager::instance()->filePath(),
                                   notesXml("From the other computer", "#90ee90").toUtf8()));
        QVERIFY(TestEnv::writeFile(abs("Library/notes/c.txt"), "x"));
        QVERIFY(writePdf(abs("Library/new.pdf"), "New"));
        {
            QSettings synced(AppPaths::settingsFile(), QSettings::IniFormat);
            synced.setValue("Workspace/theme", 2);
        }

        emit SyncManager::instance()->filesChangedBySync(paths);
        StoreFile::waitForWrites();

        QCOMPARE(NoteManager::instance()->getNote("Genesis", 1, 1),
                 notes ? QString("From the other computer") : QString("Before the sync"));
        // The open tabs show it at once, without waiting for their own refresh.
        QCOMPARE(page->toHtml().contains("background-color:#90ee90"), notes);
        QCOMPARE(myNotes->findChild<QListWidget*>("noteList")->item(0)->text().contains(
                     "From the other computer"),
                 notes);
        QCOMPARE(myLibrary->list()->count(), library ? 1 : 0);
        QCOMPARE(w.theme(), settings ? 2 : 1);
    }

    // Only the main builder follows its sermon, even with its tab closed; a
    // second editor of a synced sermon is left alone.
    void mainBuilderIsTold()
    {
        MainWindow w;
        const QString mainFile = abs("Sermons/Grace.odt");
        const QString otherFile = abs("Sermons/Hope.odt");
        QDir().mkpath(abs("Sermons"));
        QVERIFY(w.mainBuilder()->saveToFile(mainFile));
        QVERIFY(w.mainBuilder()->saveToFile(otherFile));
        w.mainBuilder()->loadSermon(mainFile);
        auto* second = new SermonBuilder(&w);
        w.setupSermonBuilderTab(second);
        w.tabWidget()->addTab(second, "Sermon Builder");
        second->loadSermon(otherFile);
        QCOMPARE(w.mainBuilder()->currentFile(), mainFile);
        QCOMPARE(second->currentFile(), otherFile);
        QVERIFY(!w.mainBuilder()->isModified());

        emit w.tabWidget()->tabCloseRequested(w.tabWidget()->indexOf(w.mainBuilder()));
        QCOMPARE(w.tabWidget()->indexOf(w.mainBuilder()), -1);

        QVERIFY(QFile::remove(mainFile));
        QVERIFY(QFile::remove(otherFile));
        emit SyncManager::instance()->filesChangedBySync({mainFile, otherFile});
        StoreFile::waitForWrites();

        // Gone elsewhere: the main builder keeps the text to be saved again.
        QVERIFY(w.mainBuilder()->isModified());
        QCOMPARE(w.statusBar()->currentMessage(),
                 QString("\"Grace\" was deleted on another computer. It's still open here; save "
                         "it to keep it."));
        QVERIFY(!second->isModified());
    }

    // The indicator sits in the status bar; a click opens the Sync page.
    void indicatorOpensSyncPage()
    {
        MainWindow w;
        auto* indicator = w.findChild<SyncStatusWidget*>();
        QVERIFY(indicator);
        QCOMPARE(indicator->parentWidget(), static_cast<QWidget*>(w.statusBar()));
        QCOMPARE(indicator->label()->text(), QString("Sync off"));
        QVERIFY(!w.firstPage<SettingsTab>());

        indicator->resize(120, 20);
        QTest::mouseClick(indicator, Qt::LeftButton);
        auto* settings = w.currentPage<SettingsTab>();
        QVERIFY(settings);
        QCOMPARE(settings->pages()->tabText(settings->pages()->currentIndex()), QString("Sync"));
        QVERIFY(settings->syncSettings());

        // Clicked again from another page and tab: the same tab, the Sync page.
        settings->pages()->setCurrentIndex(0);
        w.tabWidget()->setCurrentIndex(0);
        QTest::mouseClick(indicator, Qt::LeftButton);
        QCOMPARE(w.currentPage<SettingsTab>(), settings);
        QCOMPARE(w.pages<SettingsTab>().size(), 1);
        QCOMPARE(settings->pages()->tabText(settings->pages()->currentIndex()), QString("Sync"));

        // The theme reaches the Sync page through the Settings tab.
        w.applyTheme(2);
        QCOMPARE(settings->syncSettings()->theme(), 2);
        w.applyTheme(1);
        QCOMPARE(settings->syncSettings()->theme(), 1);
    }

    // The data folder was moved away (or its disk is not mounted) and the
    // window recreates an empty one at start: sync refuses and says why, the
    // server keeps every file, and signing in again brings them back.
    // Two computers of one account, each closed with its own tabs between
    // runs: the synced settings file never gets a conflict copy, and each
    // computer opens with its own tabs again.
    void eachComputerKeepsItsTabs()
    {
        SyncManager* sync = SyncManager::instance();
        const Account account = newFastAccount(m_server, "tabs@example.org");
        sync->signIn(m_server.baseUrl(), account.email, account.password);
        QTRY_VERIFY_WITH_TIMEOUT(sync->isSignedIn(), 20000);
        QVERIFY(waitIdle(*sync));
        Computer laptop = signedInComputer(m_server, account.email, account.dataKey);
        PromptAnswerer answers;

        // The laptop's window runs over the laptop's data folder: its HOME.
        const QByteArray desktopHome = qgetenv("HOME");
        const auto onLaptop = [&](bool on) {
            qputenv("HOME", on ? laptop.folder.toUtf8() : desktopHome);
            QCOMPARE(AppPaths::root(), on ? laptop.dataRoot : TestEnv::dataRoot());
        };
        // A start that checks the tabs it opens, adds one and closes.
        const auto session = [](const QStringList& expected,
                                const std::function<void(MainWindow&)>& add) {
            MainWindow w;
            QCOMPARE(w.workspaceEntries(), expected);
            if (add)
                add(w);
            QVERIFY(w.close());
        };
        const QStringList fresh = {"S", "B|King James Version|1|1"};
        const QStringList desktopTabs = fresh + QStringList{"H"};
        const QStringList laptopTabs = fresh + QStringList{"T"};

        // The desktop starts from an earlier version's workspace (in the
        // synced file) and closes with a search tab.
        session(fresh, [](MainWindow& w) { w.onSearchTabRequested(); });
        QVERIFY(waitIdle(*sync));
        QVERIFY(waitIdle(*laptop.manager));
        laptop->syncNow();
        QVERIFY(waitIdle(*laptop.manager));
        QVERIFY(QFileInfo::exists(laptop.dataRoot + "/Settings/settings.ini"));

        // The laptop opens a fresh workspace, not the desktop's, and closes
        // with Settings; the desktop closes again before either syncs.
        onLaptop(true);
        session(fresh, [](MainWindow& w) { w.onSettingsRequested(); });
        onLaptop(false);
        session(desktopTabs, {});
        QVERIFY(waitIdle(*sync));
        for (int round = 0; round < 2; ++round) {
            laptop->syncNow();
            QVERIFY(waitIdle(*laptop.manager));
            QVERIFY2(laptop->lastSyncError().isEmpty(), qPrintable(laptop->lastSyncError()));
            sync->syncNow();
            QVERIFY(waitIdle(*sync));
            QVERIFY2(sync->lastSyncError().isEmpty(), qPrintable(sync->lastSyncError()));
        }

        for (const QString& root : {TestEnv::dataRoot(), laptop.dataRoot}) {
            const QStringList copies =
                QDir(root + "/Settings").entryList({"*conflict*"}, QDir::Files | QDir::Hidden);
            QVERIFY2(copies.isEmpty(), qPrintable(root + ": " + copies.join(", ")));
        }
        session(desktopTabs, {});
        QVERIFY(waitIdle(*sync));
        onLaptop(true);
        session(laptopTabs, {});
        onLaptop(false);
        QVERIFY(waitIdle(*sync));
        sync->signOut();
        QVERIFY(waitIdle(*sync));
    }

    void movedDataFolderEmptiesNothing()
    {
        SyncManager* sync = SyncManager::instance();
        const Account account = newFastAccount(m_server, "moved@example.org");
        sync->signIn(m_server.baseUrl(), account.email, account.password);
        QTRY_VERIFY_WITH_TIMEOUT(sync->isSignedIn(), 20000);
        QVERIFY(waitIdle(*sync));
        QVERIFY(TestEnv::writeFile(abs("Sermons/Grace.odt"), "grace"));
        QVERIFY(TestEnv::writeFile(abs("Calendar/calendar_events.json"), "[]"));
        sync->syncNow();
        QVERIFY(waitIdle(*sync));
        QVERIFY2(sync->lastSyncError().isEmpty(), qPrintable(sync->lastSyncError()));
        const int live = m_server.liveNames(account.email).size();
        QVERIFY(live >= 2);

        QVERIFY(QDir().rename(TestEnv::dataRoot(), TestEnv::home() + "/moved-away"));
        m_server.clearRequestLog();
        {
            MainWindow w;
            QVERIFY(QFileInfo(TestEnv::dataRoot()).isDir());
            sync->syncNow();
            QVERIFY(waitIdle(*sync));
            QCOMPARE(SyncTest::countRequests(m_server, "PUT", "/"), 0);
            QCOMPARE(SyncTest::countRequests(m_server, "DELETE", "/"), 0);
            QVERIFY(feedGets(m_server) >= 1);
            const QString refusal =
                "Your data folder isn't the one this computer synced before (it may have been "
                "moved, or its disk isn't connected), so nothing was synced. If you moved it, "
                "move it back or connect its disk. To sync this folder instead, sign out and sign "
                "in again; files that differ are kept as conflict copies.";
            QCOMPARE(sync->lastSyncError(), refusal);
            auto* indicator = w.findChild<SyncStatusWidget*>();
            QVERIFY(indicator);
            QTRY_COMPARE(indicator->label()->text(), QString("Sync problem"));
            QVERIFY(sync->statusDetail().startsWith(refusal));
            QCOMPARE(m_server.liveNames(account.email).size(), live);

            // The way out: sign out, sign in, and this folder is synced from scratch.
            sync->signOut();
            QVERIFY(waitIdle(*sync));
            sync->signIn(m_server.baseUrl(), account.email, account.password);
            QTRY_VERIFY_WITH_TIMEOUT(sync->isSignedIn(), 20000);
            QVERIFY(waitIdle(*sync));
            QVERIFY2(sync->lastSyncError().isEmpty(), qPrintable(sync->lastSyncError()));
            QCOMPARE(SyncTest::countRequests(m_server, "DELETE", "/"), 0);
            QCOMPARE(m_server.liveNames(account.email).size(), live);
            QCOMPARE(TestEnv::readFile(abs("Sermons/Grace.odt")), QByteArray("grace"));
            QCOMPARE(indicator->label()->text().left(6), QString("Synced"));
        }
        sync->signOut();
        QVERIFY(waitIdle(*sync));
    }

    // Signed in with automatic sync: every return to the window asks for a
    // run, once; leaving it or repeating the news asks nothing. Closing then
    // waits for the change that saving the window state left waiting.
    void activationAndClosing()
    {
        SyncManager* sync = SyncManager::instance();
        const Account account = newFastAccount(m_server, "window@example.org");
        sync->signIn(m_server.baseUrl(), account.email, account.password);
        QTRY_VERIFY_WITH_TIMEOUT(sync->isSignedIn(), 20000);
        QVERIFY(waitIdle(*sync));

        auto w = std::make_unique<MainWindow>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QWidget elsewhere;
        elsewhere.show();
        QApplication::setActiveWindow(&elsewhere);
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        QTRY_VERIFY(!w->isActiveWindow());
        QVERIFY(waitIdle(*sync));
        m_server.clearRequestLog();

        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTRY_COMPARE(feedGets(m_server), 1);
        QVERIFY(waitIdle(*sync));
        QEvent again(QEvent::ActivationChange);
        QApplication::sendEvent(w.get(), &again);
        QApplication::setActiveWindow(&elsewhere);
        QTRY_VERIFY(!w->isActiveWindow());
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QVERIFY(waitIdle(*sync));
        QTest::qWait(100);
        QCOMPARE(feedGets(m_server), 2);

        // Closing: the status line says why it waits, the window takes no
        // input meanwhile, and a second close changes nothing.
        m_server.addFault(Fault::on(FaultKind::Hold, "GET", "^/api/v1/changes"));
        QString shown;
        bool clickOpenedSettings = true;
        bool dialogAnswered = false;
        bool visibleAfterCloseRequest = false;
        bool visibleAfterClose = false;
        QTimer::singleShot(0, this, [&] {
            QTRY_COMPARE(m_server.heldCount(), 1);
            shown = w->statusBar()->currentMessage();
            // A click on the indicator would open the Settings tab.
            QTest::mouseClick(w->findChild<SyncStatusWidget*>(), Qt::LeftButton);
            clickOpenedSettings = w->firstPage<SettingsTab>() != nullptr;
            // A box shown over the window meanwhile still takes its answer.
            QMessageBox box(QMessageBox::Question, "Meanwhile", "Still there?",
                            QMessageBox::Yes | QMessageBox::No, w.get());
            box.show();
            QVERIFY(QTest::qWaitForWindowExposed(&box));
            QTest::mouseClick(box.button(QMessageBox::Yes), Qt::LeftButton);
            dialogAnswered = box.clickedButton() == box.button(QMessageBox::Yes);
            box.close();
            // As the window manager's close button sends it.
            QCloseEvent request;
            QCoreApplication::sendEvent(w->windowHandle(), &request);
            visibleAfterCloseRequest = w->isVisible() && !request.isAccepted();
            w->close();
            visibleAfterClose = w->isVisible();
            m_server.releaseHeld();
        });
        QVERIFY(w->close());
        QCOMPARE(shown, QString("Syncing your latest changes before closing..."));
        QVERIFY(!clickOpenedSettings);
        QVERIFY(dialogAnswered);
        QVERIFY(visibleAfterCloseRequest);
        QVERIFY(visibleAfterClose);
        QVERIFY(!sync->isSyncing());
        QCOMPARE(feedGets(m_server), 3);
        QVERIFY(!w->isVisible());

        sync->signOut();
        QVERIFY(waitIdle(*sync));
        QVERIFY(!sync->isSignedIn());
    }
};

QTEST_MAIN(TestMainWindowSync)
#include "tst_mainwindow_sync.moc"
