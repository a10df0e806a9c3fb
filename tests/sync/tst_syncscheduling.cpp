// When the sync manager runs the engine, what it does with the result, the
// status texts, and the wait at exit, against the test sync server with a
// clock the test moves and short intervals.

#include "managertestsupport.h"
#include "sync/synccrypto.h"
#include "sync/syncmanager.h"
#include "synctestsupport.h"
#include "testenv.h"
#include "testsyncserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace ManagerTest;
using Fault = TestSyncServer::Fault;
using FaultKind = TestSyncServer::FaultKind;

namespace {

// Separator between the status word and the time part of a status text, as in "Synced · just now".
const QString Dot = QStringLiteral(" \u00b7 ");

// Builds a fault that hits GET requests whose path starts with the change feed. times is how many
// matching requests it applies to; the tests pass -1 for holds they later lift with clearFaults.
// status is used only by Status faults.
Fault feedFault(FaultKind kind, int times = 1, int status = 0)
{
    return Fault::on(kind, "GET", QStringLiteral("^/api/v1/changes"), status, {}, times);
}

} // namespace

class TestSyncScheduling : public QObject
{
    Q_OBJECT

private:
    // One server for the whole run, started in initTestCase. Each test makes a fresh account
    // through computer(), and init resets the server's faults, held requests and log.
    TestSyncServer m_server;
    // Fake current time that every manager reads through clock(); tests move it to cross intervals
    // without waiting.
    QDateTime m_now;
    // Counter that makes each account address unique across the run, since the server outlives
    // each test.
    int m_accounts = 0;

    SyncManager::Clock clock()
    {
        // Captures this rather than a copy of m_now, so later changes to m_now are seen by
        // managers already built.
        return [this] { return m_now; };
    }

    // A computer signed in to an account of its own, with nothing synced yet.
    Computer computer(const SyncManager::Intervals& intervals = testIntervals(),
                      QByteArray* dataKey = nullptr, QString* email = nullptr)
    {
        const QString address = QStringLiteral("schedule%1@example.org").arg(++m_accounts);
        m_server.createAccount(address);
        const QByteArray key = SyncCrypto::randomBytes(SyncCrypto::KeyBytes);
        // The key and address go back to the caller so a second computer can sign in to the same
        // account with the same key.
        if (dataKey)
            *dataKey = key;
        if (email)
            *email = address;
        return signedInComputer(m_server, address, key, intervals, clock());
    }

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        QVERIFY(SyncCrypto::init());
        SyncTest::bypassProxies();
        QVERIFY(m_server.start());
    }

    void init()
    {
        // Each test starts from the real current time, with any hold or fault from an earlier test
        // lifted so it cannot leak in.
        m_now = QDateTime::currentDateTime();
        m_server.clearFaults();
        m_server.releaseHeld();
        m_server.clearRequestLog();
    }

    void agoText_data()
    {
        // Against 15:30 on the row day: under 60 s, and any future time, read "just now". Under an
        // hour gives whole minutes rounded down (3599 s → 59 min). Earlier the same day gives
        // "today" on a 12-hour clock, and any earlier day gives month and day instead.
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        const QDateTime now(QDate(2024, 3, 14), QTime(15, 30, 0));
        QTest::newRow("now") << now << "just now";
        QTest::newRow("59 s") << now.addSecs(-59) << "just now";
        QTest::newRow("in the future") << now.addSecs(600) << "just now";
        QTest::newRow("60 s") << now.addSecs(-60) << "1 min ago";
        QTest::newRow("3599 s") << now.addSecs(-3599) << "59 min ago";
        QTest::newRow("2 h, same day") << now.addSecs(-7200) << "today 1:30 PM";
        QTest::newRow("this morning") << QDateTime(QDate(2024, 3, 14), QTime(0, 5)) << "today 12:05 AM";
        QTest::newRow("yesterday evening") << QDateTime(QDate(2024, 3, 13), QTime(21, 5))
                                           << "Mar 13, 9:05 PM";
        QTest::newRow("new year") << QDateTime(QDate(2024, 1, 2), QTime(8, 7)) << "Jan 2, 8:07 AM";
    }

    void agoText()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QCOMPARE(SyncManager::agoText(time, QDateTime(QDate(2024, 3, 14), QTime(15, 30, 0))), text);
    }

    // The program's manager counts every reported change, signed in or not.
    void programManagerCountsChanges()
    {
        // The instance is process-wide, so the count is compared to its earlier value rather than
        // to zero.
        const int before = SyncManager::instance()->localChangeCount();
        notifySyncLocalChange();
        notifySyncLocalChange();
        QCOMPARE(SyncManager::instance()->localChangeCount(), before + 2);
        QVERIFY(!SyncManager::instance()->isSignedIn());
        QCOMPARE(SyncManager::instance()->status(), int(SyncStatus::Off));
    }

    void burstOfChangesGivesOneRun()
    {
        Computer pc = computer();
        // Five changes 30 ms apart must fold into one run: no request goes out during the burst,
        // exactly one follows, and none more within 600 ms.
        for (int i = 0; i < 5; ++i) {
            pc->localChangeMade();
            QTest::qWait(30);
        }
        QCOMPARE(pc->localChangeCount(), 5);
        QCOMPARE(feedGets(m_server), 0);
        QTRY_COMPARE_WITH_TIMEOUT(feedGets(m_server), 1, 10000);
        QVERIFY(waitIdle(*pc.manager));
        QTest::qWait(600);
        QCOMPARE(feedGets(m_server), 1);

        // With automatic sync off, changes wait for "Sync Now".
        pc->setAutoSync(false);
        // The change is still counted (6) although no run starts.
        pc->localChangeMade();
        QTest::qWait(600);
        QCOMPARE(feedGets(m_server), 1);
        QCOMPARE(pc->localChangeCount(), 6);
    }

    void changeDuringRunQueuesOneMore()
    {
        Computer pc = computer();
        // The hold keeps the first feed request open on the server, so the run stays in progress
        // while more changes and a second Sync Now arrive.
        m_server.addFault(feedFault(FaultKind::Hold));
        pc->syncNow();
        QTRY_COMPARE(m_server.heldCount(), 1);
        QCOMPARE(pc->status(), int(SyncStatus::Syncing));
        QCOMPARE(pc->statusText(), QStringLiteral("Syncing..."));

        pc->localChangeMade();
        pc->localChangeMade();
        QTest::qWait(500); // the after-save wait ends while the run is held
        pc->localChangeMade();
        pc->syncNow();
        // Neither the changes nor Sync Now start a second run beside the held one.
        QCOMPARE(feedGets(m_server), 1);

        m_server.releaseHeld();
        // Once the hold lifts and the first run ends, exactly one more run covers everything that
        // arrived meanwhile, and no third follows within 600 ms.
        QTRY_COMPARE_WITH_TIMEOUT(feedGets(m_server), 2, 10000);
        QVERIFY(waitIdle(*pc.manager));
        QTest::qWait(600);
        QCOMPARE(feedGets(m_server), 2);
        QCOMPARE(pc->statusText(), "Synced" + Dot + "just now");
    }

    void activationGap()
    {
        Computer pc = computer();
        const QDateTime start = m_now;
        pc->appActivated(); // no run yet: starts one
        QVERIFY(pc->isSyncing());
        QVERIFY(waitIdle(*pc.manager));
        QCOMPARE(feedGets(m_server), 1);

        // An activation 20 s after the last run does nothing, while one at 31 s starts a run, so
        // the gap in testIntervals lies between the two.
        m_now = start.addSecs(20);
        pc->appActivated();
        QVERIFY(!pc->isSyncing());
        m_now = start.addSecs(31);
        pc->appActivated();
        QVERIFY(pc->isSyncing());
        QVERIFY(waitIdle(*pc.manager));
        QCOMPARE(feedGets(m_server), 2);

        // With automatic sync off, even an hour's gap does not start a run on activation.
        pc->setAutoSync(false);
        m_now = start.addSecs(3600);
        pc->appActivated();
        QVERIFY(!pc->isSyncing());
        QTest::qWait(100);
        QCOMPARE(feedGets(m_server), 2);
    }

    void firstRunAfterStart()
    {
        SyncManager::Intervals intervals = testIntervals();
        intervals.firstSyncDelayMs = 200;
        Computer pc = computer(intervals);
        QCOMPARE(pc->statusText(), QStringLiteral("Not synced yet"));
        QTRY_COMPARE_WITH_TIMEOUT(feedGets(m_server), 1, 10000);
        QVERIFY(waitIdle(*pc.manager));

        // Switched off before the delay is up: no run.
        m_server.clearRequestLog();
        pc.restart(intervals, clock());
        pc->setAutoSync(false);
        // 500 ms is past the 200 ms first-run delay, so a run would have been logged had switching
        // off not stopped it.
        QTest::qWait(500);
        QCOMPARE(feedGets(m_server), 0);
        // Switching it on runs at once.
        pc->setAutoSync(true);
        QVERIFY(pc->isSyncing());
        QVERIFY(waitIdle(*pc.manager));
        QCOMPARE(feedGets(m_server), 1);
    }

    void statusTexts()
    {
        QString email;
        Computer pc = computer(testIntervals(), nullptr, &email);
        QCOMPARE(pc->status(), int(SyncStatus::NotSyncedYet));
        QCOMPARE(pc->statusDetail(),
                 QStringLiteral("Signed in as %1.\nChanges sync automatically. Click for sync settings.")
                     .arg(email));

        // Unreachable before any success: "Offline" alone.
        m_server.addFault(feedFault(FaultKind::Status, 1, 503));
        pc->syncNow();
        QVERIFY(waitIdle(*pc.manager));
        QCOMPARE(pc->status(), int(SyncStatus::Offline));
        QCOMPARE(pc->statusText(), QStringLiteral("Offline"));
        QCOMPARE(pc->statusDetail(), pc->lastSyncError() + "\nClick for sync settings.");

        // With no fault the run succeeds, clearing the error and stamping lastSyncTime from the
        // fake clock, which is why it equals m_now exactly.
        pc->syncNow();
        QVERIFY(waitIdle(*pc.manager));
        QCOMPARE(pc->status(), int(SyncStatus::Synced));
        QCOMPARE(pc->statusText(), "Synced" + Dot + "just now");
        QVERIFY(pc->lastSyncError().isEmpty());
        QCOMPARE(pc->lastSyncTime(), m_now);

        // A 500 reads as a problem, while the 503 earlier read as offline.
        m_server.addFault(feedFault(FaultKind::Status, 1, 500));
        pc->syncNow();
        QVERIFY(waitIdle(*pc.manager));
        QCOMPARE(pc->status(), int(SyncStatus::Problem));
        QCOMPARE(pc->statusText(), QStringLiteral("Sync problem"));
        QVERIFY(!pc->lastSyncError().isEmpty());
        QCOMPARE(pc->statusDetail(), pc->lastSyncError() + "\nClick for sync settings.");

        // A dropped connection after a success reads as offline with the last success time; the
        // clock moved five minutes gives "5 min ago".
        m_server.addFault(feedFault(FaultKind::Drop));
        m_now = m_now.addSecs(5 * 60);
        pc->syncNow();
        QVERIFY(waitIdle(*pc.manager));
        QCOMPARE(pc->statusText(), "Offline" + Dot + "last synced 5 min ago");

        pc->syncNow();
        QVERIFY(waitIdle(*pc.manager));
        QCOMPARE(pc->statusText(), "Synced" + Dot + "just now");

        pc->setAutoSync(false);
        // The two extra minutes on the clock show in the paused text without another run.
        m_now = m_now.addSecs(120);
        QCOMPARE(pc->status(), int(SyncStatus::Paused));
        QCOMPARE(pc->statusText(), "Sync paused" + Dot + "last synced 2 min ago");
        QCOMPARE(pc->statusDetail(),
                 QStringLiteral("Automatic sync is turned off. Click to sync or change this in Settings."));

        // What the status shows survives a restart.
        pc.restart(testIntervals(), clock());
        QCOMPARE(pc->statusText(), "Sync paused" + Dot + "last synced 2 min ago");
    }

    void syncingDetailShowsProgress()
    {
        Computer pc = computer();
        // A notes file gives the run something to upload, so it reports progress.
        TestEnv::writeFile(pc.dataRoot + "/Notes/user_notes.xml", "<notes/>");
        QStringList details;
        connect(pc.manager.get(), &SyncManager::syncProgress, pc.manager.get(),
                [&] { details.append(pc->statusDetail()); });
        pc->syncNow();
        // Right after Sync Now the detail names the server; every detail captured at a progress
        // report must differ from that text.
        QCOMPARE(pc->statusDetail(), QStringLiteral("Syncing with ") + m_server.baseUrl());
        QVERIFY(waitIdle(*pc.manager));
        QVERIFY(!details.isEmpty());
        QVERIFY(!details.contains(QStringLiteral("Syncing with ") + m_server.baseUrl()));
    }

    void signOutDuringRun()
    {
        Computer pc = computer();
        pc->syncNow();
        QVERIFY(waitIdle(*pc.manager));
        const QString state = pc->syncStatePath();
        // The first successful run leaves a sync state file behind.
        QVERIFY(QFile::exists(state));

        m_server.addFault(feedFault(FaultKind::Hold));
        m_now = m_now.addSecs(60);
        pc->syncNow();
        QTRY_COMPARE(m_server.heldCount(), 1);
        QSignalSpy changed(pc.manager.get(), &SyncManager::syncStatusChanged);
        pc->signOut();
        // The text turns to "Sync off" at once, while the held run is still winding down.
        QCOMPARE(pc->statusText(), QStringLiteral("Sync off"));

        // The run stops; its state stays for the next sign-in to judge.
        QTRY_VERIFY_WITH_TIMEOUT(!pc->isSyncing(), 10000);
        QVERIFY(QFile::exists(state));
        QVERIFY(pc->lastSyncError().isEmpty());
        QVERIFY(!pc->lastSyncTime().isValid());
        QCOMPARE(pc->statusText(), QStringLiteral("Sync off"));
        QVERIFY(changed.size() >= 2);
        // Sign-out empties the stored token in the account file; the last error and time are reset
        // as checked above.
        QVERIFY(readAccountFile(pc->storagePath()).value("token").toString().isEmpty());
    }

    void filesChangedBySyncAreAbsolute()
    {
        QByteArray key;
        QString email;
        Computer first = computer(testIntervals(), &key, &email);
        // A second computer on the same account and key, so it can fetch what the first uploads.
        Computer second = signedInComputer(m_server, email, key, testIntervals(), clock());
        QSignalSpy firstChanged(first.manager.get(), &SyncManager::filesChangedBySync);
        QSignalSpy secondChanged(second.manager.get(), &SyncManager::filesChangedBySync);

        QVERIFY(TestEnv::writeFile(first.dataRoot + "/Calendar/day_planner.json", "{\"days\":[]}"));
        first->syncNow();
        QVERIFY(waitIdle(*first.manager));
        QVERIFY(first->lastSyncError().isEmpty());
        QCOMPARE(firstChanged.size(), 0); // an upload writes nothing here

        second->syncNow();
        QVERIFY(waitIdle(*second.manager));
        // The download emits filesChangedBySync once, with full paths under this computer's data
        // root.
        QCOMPARE(secondChanged.size(), 1);
        QCOMPARE(secondChanged.first().first().toStringList(),
                 QStringList({second.dataRoot + "/Calendar/day_planner.json"}));
        QCOMPARE(TestEnv::readFile(second.dataRoot + "/Calendar/day_planner.json"),
                 QByteArray("{\"days\":[]}"));
    }

    // ------------------------------------------------------------ exit

    void flushReturnsAtOnceWhenIdle()
    {
        Computer pc = computer();
        QElapsedTimer timer;
        timer.start();
        pc->flushBeforeExit();
        // With nothing pending, the wait at exit returns at once and sends nothing.
        QVERIFY(timer.elapsed() < 2000);
        QCOMPARE(feedGets(m_server), 0);

        // A signed-out computer with a change waiting also returns at once.
        Computer signedOut = newComputer();
        signedOut->localChangeMade();
        timer.restart();
        signedOut->flushBeforeExit();
        QVERIFY(timer.elapsed() < 2000);
    }

    void flushCoversRunAndWaitingChange()
    {
        Computer pc = computer();
        m_server.addFault(feedFault(FaultKind::Hold));
        pc->syncNow();
        QTRY_COMPARE(m_server.heldCount(), 1);
        pc->localChangeMade();
        // The release is queued before flushBeforeExit because that call does not return until the
        // held run and the waiting change are done; the hold lifts 300 ms later.
        QTimer::singleShot(300, &m_server, [this] { m_server.releaseHeld(); });
        pc->flushBeforeExit();
        QVERIFY(!pc->isSyncing());
        // Two feed requests are expected: the held run and the run for the change made during it.
        QCOMPARE(feedGets(m_server), 2);
        QCOMPARE(pc->statusText(), "Synced" + Dot + "just now");

        // A change that only waits is synced too.
        pc->localChangeMade();
        pc->flushBeforeExit();
        QVERIFY(!pc->isSyncing());
        QCOMPARE(feedGets(m_server), 3);
    }

    void flushGivesUpAfterTimeout()
    {
        SyncManager::Intervals intervals = testIntervals();
        // The limit is 1500 ms with every feed request held. The wait must last about that long
        // (1400 allows timer slack) and then return with the run still going.
        intervals.exitFlushTimeoutMs = 1500;
        Computer pc = computer(intervals);
        m_server.addFault(feedFault(FaultKind::Hold, -1));
        pc->syncNow();
        QTRY_COMPARE(m_server.heldCount(), 1);
        pc->localChangeMade();
        QElapsedTimer timer;
        timer.start();
        pc->flushBeforeExit();
        const qint64 waited = timer.elapsed();
        QVERIFY2(waited >= 1400 && waited < 10000, qPrintable(QString::number(waited)));
        QVERIFY(pc->isSyncing());

        // The hold is lifted and the run allowed to end so it does not carry into the next test.
        m_server.clearFaults();
        m_server.releaseHeld();
        QVERIFY(waitIdle(*pc.manager));
    }

    void shutdownStopsHeldRun()
    {
        Computer pc = computer();
        m_server.addFault(feedFault(FaultKind::Hold, -1));
        pc->syncNow();
        QTRY_COMPARE(m_server.heldCount(), 1);
        QElapsedTimer timer;
        timer.start();
        // Shutdown must return within a second although the request is held, and the server must
        // then see the held request gone.
        pc->shutdown();
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QTRY_COMPARE(m_server.heldCount(), 0);

        // Nothing starts after it.
        m_server.clearRequestLog();
        QTest::qWait(100);
        pc->syncNow();
        pc->localChangeMade();
        QTest::qWait(500);
        QCOMPARE(feedGets(m_server), 0);
        // Shutting down an already shut-down computer again must not fail.
        pc->shutdown();
    }

    // Last: the application's aboutToQuit stops the worker.
    void aboutToQuitShutsDown()
    {
        Computer pc = computer();
        m_server.addFault(feedFault(FaultKind::Hold, -1));
        pc->syncNow();
        QTRY_COMPARE(m_server.heldCount(), 1);
        // The quit is queued so exec() starts the event loop and leaves it at once; quitting emits
        // aboutToQuit, which must drop the held request.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        QTRY_COMPARE(m_server.heldCount(), 0);
        m_server.clearRequestLog();
        // After that exit, Sync Now starts nothing.
        pc->syncNow();
        QTest::qWait(300);
        QCOMPARE(feedGets(m_server), 0);
    }
};

// Runs without a GUI; QCoreApplication is enough for the network and timers used here.
QTEST_GUILESS_MAIN(TestSyncScheduling)
#include "tst_syncscheduling.moc"
