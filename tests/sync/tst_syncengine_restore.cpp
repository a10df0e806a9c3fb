// A sync server restored from a backup: every computer learns of it,
// whichever syncs first, through the server's reset, a restore marker one
// of them uploads, or an upload the server refuses for a version it forgot.

#include "sync/syncengine.h"
#include "sync/syncpayload.h"
#include "sync/syncworkerthread.h"
#include "synctestsupport.h"
#include "testenv.h"
#include "testsyncserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <functional>

using namespace SyncTest;
using Fault = TestSyncServer::Fault;
using FaultKind = TestSyncServer::FaultKind;

namespace {

// The exact progress line the engine emits when it takes the server's reset. sync() and
// syncWhileHeld count lines equal to it, so if the engine's wording changes and this string does
// not, every reset tally reads zero and the checks of one reset per computer fail.
const QString ResetLine = "The sync server said it lost its records (restored from a backup?); "
                          "every file was compared again and nothing newer was replaced.";
// The marker's path inside a folder. markersAccepted maps it through serverName to find its
// uploads, and settle checks that no local file path ends with it.
const QString MarkerPath = ".qly-restore";
// A fixed clock handed to each root through setNow, so that runs which depend on time see the same
// moments on every run. The offline and twice rows later move it on by hours or days.
const QDateTime Day0(QDate(2030, 5, 6), QTime(9, 0));

using Roots = QList<TestRoot*>;

// Reads "restoreId" from the root's state file. An absent field gives an empty string, so the
// callers check that it is not empty before they compare ids across computers.
QString heldId(TestRoot* root) { return readJson(root->statePath()).value("restoreId").toString(); }

// The progress line expected when a deletion made before the restore is sent to the server again.
// The moved row also looks for it in the log with a "Sync: " prefix.
QString deletedAgainLine(const QString& path)
{
    return QString("Deleted \"%1\" on the server again: it was deleted here before the server was "
                   "restored.")
        .arg(path);
}

// The text expected inside a failed run's error when a deletion is not sent again because the
// server holds a different text at that name.
QString otherTextKeptLine(const QString& path)
{
    return QString("\"%1\" was deleted here, but the server holds another text of it (an older "
                   "one, or one written on another computer), so that text was kept.")
        .arg(path);
}

} // namespace

// All test functions share one TestSyncServer. Each function makes a new account, so files and
// snapshots from one function do not reach the next. m_resets is the one tally of reset lines that
// the checks read.
class TestSyncEngineRestore : public QObject
{
    Q_OBJECT
    TestSyncServer m_server;
    // Reset lines seen per computer since the last clearResets().
    QMap<TestRoot*, int> m_resets;

    // Tests go through this wrapper rather than root->sync() so that every run's reset lines are
    // counted. A failed run still adds its lines.
    RunResult sync(TestRoot* root)
    {
        const RunResult r = root->sync();
        // A run that printed the reset line twice adds two, so a check that expects exactly one
        // reset also catches a doubled reset.
        m_resets[root] += int(r.progress.count(ResetLine));
        return r;
    }

    // Called from init, and after the first restore in the offline and twice rows, so that later
    // counts cover only the restore under test.
    void clearResets() { m_resets.clear(); }

    // Markers accepted by the server since the log was last cleared.
    int markersAccepted(TestRoot* root) const
    {
        // The server name comes from the root's own serverName, and only requests logged since the
        // last clearRequestLog are seen.
        const QString path = "/api/v1/files/" + root->serverName(MarkerPath);
        int n = 0;
        for (const TestSyncServer::LoggedRequest& request : m_server.requestLog()) {
            // Only a 200 reply counts. A dropped PUT, or one the server answers with another
            // status, leaves the count unchanged.
            if (request.method == "PUT" && request.path == path && request.status == 200)
                ++n;
        }
        return n;
    }

    // Three rounds of syncs everywhere, then: the same files on all,
    // every text in `texts` there, no marker written to a folder.
    void settle(const Roots& roots, const QList<QByteArray>& texts)
    {
        // Three rounds whose results are ignored, so that runs which fail on the way (refusals,
        // kept copies) get retried. Only the final round below must succeed.
        for (int pass = 0; pass < 3; ++pass) {
            for (TestRoot* root : roots)
                sync(root);
        }
        for (TestRoot* root : roots) {
            const RunResult r = sync(root);
            QVERIFY2(r.ok, qPrintable(r.error));
            // Each computer is compared with the first one in the list, so when this passes every
            // computer holds the same synced files.
            QCOMPARE(root->syncedFiles(), roots.first()->syncedFiles());
            const QStringList all = root->allFiles().keys();
            // The marker lives only on the server. A local file ending in MarkerPath would mean it
            // was downloaded into a folder.
            for (const QString& path : all)
                QVERIFY2(!path.endsWith(MarkerPath), qPrintable(path));
        }
        // Because every computer was just shown to be equal, checking the texts against the first
        // one's files covers them all.
        const QList<QByteArray> held = roots.first()->syncedFiles().values();
        for (const QByteArray& text : texts)
            QVERIFY2(held.contains(text), text.constData());
    }

    // Runs `root` on a worker thread while its first GET of `name` is
    // held, calls `meanwhile`, then lets the GET go on; the reset lines
    // of that run are counted.
    void syncWhileHeld(TestRoot* root, const QString& name, const std::function<void()>& meanwhile)
    {
        // The pattern is anchored at both ends, so only the GET of exactly this server name waits
        // at the server. Uploads and feed reads go through.
        m_server.addFault(Fault::on(FaultKind::Hold, "GET", "^/api/v1/files/" + name + "$"));
        // The engine runs on its own thread and is deleted through deleteLater when the thread
        // finishes, so it is destroyed after its event loop stops.
        SyncWorkerThread thread;
        auto* engine = new SyncEngine;
        engine->moveToThread(&thread);
        connect(&thread, &QThread::finished, engine, &QObject::deleteLater);
        thread.start();
        // The spies are connected before the run is queued, and the run starts only once the
        // worker's event loop picks up the queued call, so no finished or progress signal is
        // missed.
        QSignalSpy finished(engine, &SyncEngine::finished);
        QSignalSpy progress(engine, &SyncEngine::progress);
        const SyncJob job = root->job();
        QMetaObject::invokeMethod(
            engine, [engine, job] { engine->run(job); }, Qt::QueuedConnection);
        // qWaitFor keeps this thread's event loop turning for up to 20 seconds until the server
        // reports exactly one held request.
        const bool held = QTest::qWaitFor([this] { return m_server.heldCount() == 1; }, 20000);
        // If the hold never came, `meanwhile` is skipped, but the release, the wait and the thread
        // shutdown still run, so no engine is left running when the failure is reported below.
        if (held)
            meanwhile();
        // The held GET must be released before waiting for finished; otherwise the engine would
        // stay blocked until the timeout.
        m_server.releaseHeld();
        const bool ended = finished.wait(20000);
        thread.quit();
        QVERIFY(thread.wait(5000));
        m_server.clearFaults();
        // Checked only after the thread has stopped and the faults are cleared.
        QVERIFY2(held, "the check's GET was never sent");
        QVERIFY(ended);
        // This run bypasses sync(), so its reset lines are counted here from the spied progress,
        // where the first argument is the line's text.
        for (const QList<QVariant>& line : qAsConst(progress))
            m_resets[root] += line.at(0).toString() == ResetLine ? 1 : 0;
    }

    // The rows of noRestoreNoReset that end with every computer equal and
    // no reset: A and B hold "Sermons/f1.txt", synced by A.
    void quietRow(const QString& row, const TestAccount& account, TestRoot* a, TestRoot* b)
    {
        // Every row works on this file, which A uploaded and B has already pulled in
        // noRestoreNoReset.
        const QString path = "Sermons/f1.txt";
        const QString name = a->serverName(path);
        // Another computer's change, so that A's next pull lists one.
        int other = 0;
        // Each call writes a new file, Notes/b1.txt, then b2 and so on, and syncs B. This leaves
        // one change from another computer for A's next pull, so A's check has something listed
        // above its own uploads.
        const auto bSaves = [&] {
            ++other;
            QVERIFY(
                b->write(QString("Notes/b%1.txt").arg(other), "b " + QByteArray::number(other)));
            QVERIFY(sync(b).ok);
        };
        // Counts GETs of one exact server name in the request log, to show which file a check
        // fetched.
        const auto getsOf = [this](const QString& serverName) {
            return countRequests(m_server, "GET", "/api/v1/files/" + serverName);
        };
        // Past A's own upload: a read from cursor 0 checks nothing.
        QVERIFY(sync(a).ok);
        // A uploads three files and then pulls its own uploads back as listed changes.
        if (row == "own") {
            for (int i = 1; i <= 3; ++i)
                QVERIFY(a->write(QString("Notes/a%1.txt").arg(i), "a " + QByteArray::number(i)));
            QVERIFY(sync(a).ok);
            m_server.clearRequestLog();
            QVERIFY(sync(a).ok);
            // The newest of them was fetched once to check it; nothing else.
            QCOMPARE(countRequests(m_server, "GET", "/api/v1/files/"), 1);
            QCOMPARE(countRequests(m_server, "GET", "/api/v1/changes"), 1);
            m_server.clearRequestLog();
            QVERIFY(sync(a).ok);
            // The third run has nothing new listed, so only the feed is asked: one request in all,
            // and no check is repeated.
            QCOMPARE(m_server.requestCount(), 1);
            bSaves();
            QVERIFY(sync(a).ok);
        } else if (row == "kept deletion") {
            QVERIFY(b->write(path, "f1 edited on B"));
            QVERIFY(a->remove(path));
            QVERIFY(sync(a).ok);
            QVERIFY(sync(b).ok);
            QVERIFY(sync(a).ok);
            // A's deletion gave way to B's edit. The bSaves that follows gives A a listed change
            // to check with that kept deletion in its history.
            QCOMPARE(a->read(path), QByteArray("f1 edited on B"));
            bSaves();
            QVERIFY(sync(a).ok);
        } else if (row == "sent deletion") {
            QVERIFY(a->remove(path));
            QVERIFY(sync(a).ok);
            // Its own deletion listed: the next pull lists it no more.
            QVERIFY(sync(a).ok);
            QVERIFY(sync(b).ok);
            QVERIFY(!b->exists(path));
            bSaves();
            m_server.clearRequestLog();
            QVERIFY(sync(a).ok);
            QCOMPARE(getsOf(name), 1);
        } else if (row == "refused") {
            // Puts at f1's name a payload sealed for another server name. The `> 0` check only
            // confirms that the server accepted the put.
            QVERIFY(m_server.putBlob(account.email, name,
                                     a->sealFor(a->serverName("Notes/elsewhere.txt"), path, "x"))
                    > 0);
            // Both computers fail to take that download. Their later runs are not required to
            // succeed, but they must not take it for a restore.
            QVERIFY(!sync(a).ok);
            QVERIFY(!sync(b).ok);
            bSaves();
            sync(a);
            // B took it for refused too: its own text goes up over it.
            QVERIFY(b->write(path, "f1 saved again on B"));
            sync(b);
        } else if (row == "waiting") {
            // Every GET of f1's name answers 500 while this fault stands, so A cannot fetch B's
            // edit and the name stays waiting. The fault is cleared before the shared rounds in
            // noRestoreNoReset.
            m_server.addFault(
                Fault::on(FaultKind::Status, "GET", "^/api/v1/files/" + name + "$", 500, {}, -1));
            QVERIFY(b->write(path, "f1 edited on B"));
            QVERIFY(sync(b).ok);
            QVERIFY(!sync(a).ok);
            bSaves();
            QVERIFY(!sync(a).ok);
            m_server.clearFaults();
        } else if (row == "local edit") {
            bSaves();
            QVERIFY(a->write(path, "f1 edited on A"));
            QVERIFY(sync(a).ok);
        } else if (row == "large") {
            // A 2 MiB file uploaded after f1, which makes it A's newest.
            const QString big = "Sermons/big.txt";
            QVERIFY(a->write(big, QByteArray(2 * 1024 * 1024, 'b')));
            QVERIFY(sync(a).ok);
            QVERIFY(sync(a).ok);
            QVERIFY(sync(b).ok);
            bSaves();
            m_server.clearRequestLog();
            QVERIFY(sync(a).ok);
            // The check does not fetch the large file, even though it is the newest. It fetches f1
            // instead, once.
            QCOMPARE(getsOf(a->serverName(big)), 0);
            QCOMPARE(getsOf(name), 1);
        } else if (row == "no gen") {
            // A payload sealed with no lineage argument, so the entry carries no gen. The next
            // check fetches nothing of it.
            QVERIFY(m_server.putBlob(account.email, name, a->sealFor(name, path, "f1 with no gen"))
                    > 0);
            QVERIFY(sync(a).ok);
            QVERIFY(sync(b).ok);
            bSaves();
            m_server.clearRequestLog();
            QVERIFY(sync(a).ok);
            QCOMPARE(getsOf(name), 0);
        } else if (row == "hold save" || row == "hold delete") {
            bSaves();
            syncWhileHeld(a, name, [&] {
                if (row == "hold save")
                    QVERIFY(b->write(path, "f1 saved on B meanwhile"));
                else
                    QVERIFY(b->remove(path));
                QVERIFY(sync(b).ok);
            });
        } else if (row == "hold removed") {
            // Written, synced everywhere, then removed by A, which syncs twice so that its own
            // deletion has been listed back. Its name is the one A removed last.
            const QString gone = "Sermons/gone.txt";
            QVERIFY(a->write(gone, "gone"));
            QVERIFY(sync(a).ok);
            QVERIFY(sync(b).ok);
            QVERIFY(a->remove(gone));
            QVERIFY(sync(a).ok);
            QVERIFY(sync(a).ok);
            QVERIFY(sync(b).ok);
            bSaves();
            // While A's GET of the removed name is held, B writes that name again and syncs.
            syncWhileHeld(a, a->serverName(gone), [&] {
                QVERIFY(b->write(gone, "gone, written again on B"));
                QVERIFY(sync(b).ok);
            });
        }
    }

private slots:
    // The server starts once for every test function. The proxy bypass is set before any request
    // is sent.
    void initTestCase()
    {
        TestEnv::prepare();
        bypassProxies();
        QVERIFY(m_server.start());
    }

    // Clears what a test function may leave on the shared server: faults, the request log, the
    // pre-reply hook and the page size, and also the reset tallies.
    void init()
    {
        m_server.clearFaults();
        m_server.clearRequestLog();
        m_server.setPreReplyHook(nullptr);
        m_server.setPageSize(TestSyncServer::DefaultPageSize);
        clearResets();
    }

    void everyComputerLearnsOfTheRestore_data()
    {
        QTest::addColumn<QString>("row");
        QTest::newRow("A's uploads pass B's cursor") << "pass";
        QTest::newRow("both cursors past the head") << "past";
        QTest::newRow("behind the backup first") << "behind";
        QTest::newRow("the announcing run ends offline; the backup held an old marker")
            << "offline";
        QTest::newRow("a second restore within a day") << "twice";
    }
    void everyComputerLearnsOfTheRestore()
    {
        QFETCH(QString, row);
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        auto c = newRoot(m_server, account, "PC-3");
        // C takes part only in the behind row. In the other rows it is never synced and is left
        // out of settle.
        Roots roots = {a.get(), b.get()};
        if (row == "behind")
            roots.append(c.get());
        // All three clocks are set, including C's when it stays idle.
        for (TestRoot* root : {a.get(), b.get(), c.get()})
            root->setNow(Day0);
        QList<QByteArray> texts;
        // Records each text as one that must be on every computer at the end, then writes it.
        const auto write = [&texts](TestRoot* root, const QString& path, const QByteArray& text) {
            texts.append(text);
            return root->write(path, text);
        };
        // B edits these in the first row: its edits replace them.
        for (int i = 1; i <= 3; ++i) {
            const QByteArray text = "f" + QByteArray::number(i);
            // In the pass row these texts are written without being recorded, as B's edits will
            // replace them.
            QVERIFY(row == "pass" ? a->write(QString("Sermons/f%1.txt").arg(i), text)
                                  : write(a.get(), QString("Sermons/f%1.txt").arg(i), text));
        }
        // Not recorded: x is saved again after the backup.
        QVERIFY(a->write("Notes/x.txt", "x before the backup"));
        for (TestRoot* root : roots)
            QVERIFY(sync(root).ok);

        // A restore the computers took a while ago: the backup holds its marker.
        if (row == "offline" || row == "twice") {
            // A first restore: four saves by A move the head past the snapshot, B catches up, and
            // the server goes back to the snapshot. Both computers then take one reset and share
            // one restore id, and the marker A sent is now part of what the next backup holds.
            const int earlier = m_server.takeSnapshot(account.email);
            for (int i = 0; i < 4; ++i) {
                QVERIFY(a->write("Notes/busy.txt", QByteArray::number(i)));
                QVERIFY(sync(a.get()).ok);
            }
            QVERIFY(sync(b.get()).ok);
            QVERIFY(m_server.restoreSnapshot(account.email, earlier));
            settle(roots, texts);
            QCOMPARE(m_resets.value(a.get()), 1);
            QCOMPARE(m_resets.value(b.get()), 1);
            QVERIFY(!heldId(a.get()).isEmpty());
            QCOMPARE(heldId(b.get()), heldId(a.get()));
            clearResets();
            // Two days on, so the marker kept in the backup is old by the time of the second
            // restore.
            if (row == "offline") {
                for (TestRoot* root : roots)
                    root->setNow(Day0.addDays(2));
            }
        }

        const int backup = m_server.takeSnapshot(account.email);
        QVERIFY(backup > 0);
        // The number of saves A makes after the backup. Twelve in the past and offline rows, two
        // otherwise. A's cursor ends at least that many versions above the head the restored
        // server holds, for example twelve saves put A at least twelve past it.
        const int since = row == "past" || row == "offline" ? 12 : 2;
        for (int i = 0; i < since; ++i) {
            QVERIFY(a->write("Notes/x.txt", "x after the backup " + QByteArray::number(i)));
            QVERIFY(sync(a.get()).ok);
        }
        // Replaced by A's own edit in the rows where A edits it again.
        if (row != "behind" && row != "twice")
            texts.append("x after the backup " + QByteArray::number(since - 1));
        // In the twice row B does not sync here. Its cursor stays at the backup's head.
        if (row != "twice")
            QVERIFY(sync(b.get()).ok);
        QVERIFY(m_server.restoreSnapshot(account.email, backup));
        // Cleared so that markersAccepted counts only markers sent after this restore.
        m_server.clearRequestLog();

        // The first runs after the restore may name an older text kept as a
        // copy; the rows check what they took and sent.
        if (row == "pass") {
            // Eight uploads by A on the restored server carry the head past B's cursor before B
            // runs.
            for (int i = 1; i <= 8; ++i)
                QVERIFY(write(a.get(), QString("Notes/new%1.txt").arg(i),
                              "new " + QByteArray::number(i)));
            sync(a.get());
            QCOMPARE(m_resets.value(a.get()), 1);
            QCOMPARE(markersAccepted(a.get()), 1);
            for (int i = 1; i <= 3; ++i)
                QVERIFY(write(b.get(), QString("Sermons/f%1.txt").arg(i),
                              "f" + QByteArray::number(i) + " on B"));
            sync(b.get());
            QCOMPARE(m_resets.value(b.get()), 1);
        } else if (row == "past") {
            // Both cursors lie well past the restored head. A runs first and sends the marker, and
            // B must still learn of the restore from it.
            sync(a.get());
            sync(b.get());
            QCOMPARE(m_resets.value(b.get()), 1);
            QCOMPARE(markersAccepted(a.get()), 1);
        } else if (row == "behind") {
            // C's cursor stayed at the backup's head, so its ten uploads after the restore bring
            // no reset to C. A, whose cursor was past the head, takes it on its next run.
            for (int i = 1; i <= 10; ++i)
                QVERIFY(
                    write(c.get(), QString("Notes/c%1.txt").arg(i), "c " + QByteArray::number(i)));
            QVERIFY(sync(c.get()).ok);
            QCOMPARE(m_resets.value(c.get()), 0);
            QVERIFY(write(a.get(), "Notes/x.txt", "x edited on A after the restore"));
            sync(a.get());
            QCOMPARE(m_resets.value(a.get()), 1);
            QCOMPARE(markersAccepted(a.get()), 1);
        } else if (row == "offline") {
            const QString marker = a->serverName(MarkerPath);
            // The marker the older backup kept. A is to announce this restore with it.
            const qint64 kept = m_server.fileVersion(account.email, marker);
            QVERIFY(kept > 0);
            // Drops A's PUT of the marker, so the run ends offline. The state keeps
            // announceRestore equal to the kept marker's version, and the next run sends the
            // marker and removes the field.
            Fault drop = Fault::on(FaultKind::Drop, "PUT", "^/api/v1/files/" + marker + "$");
            m_server.addFault(drop);
            RunResult r = sync(a.get());
            QVERIFY(r.offline);
            QCOMPARE(readJson(a->statePath()).value("announceRestore").toInteger(), kept);
            QCOMPARE(markersAccepted(a.get()), 0);
            m_server.clearFaults();
            r = sync(a.get());
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(markersAccepted(a.get()), 1);
            QVERIFY(!readJson(a->statePath()).contains("announceRestore"));
        } else if (row == "twice") {
            // B, still at the backup, pushes the head past A's cursor, so
            // only A's refused upload can tell it.
            for (int i = 1; i <= 5; ++i)
                QVERIFY(
                    write(b.get(), QString("Notes/b%1.txt").arg(i), "b " + QByteArray::number(i)));
            QVERIFY(sync(b.get()).ok);
            QVERIFY(write(a.get(), "Notes/x.txt", "x edited on A after the second restore"));
            // One hour past Day0, A's refused upload is reported as a change made on another
            // computer, with no reset and no marker. Once the clock is moved to a day and two
            // hours past Day0, the next run takes the reset and sends one marker.
            for (TestRoot* root : roots)
                root->setNow(Day0.addSecs(3600));
            RunResult r = sync(a.get());
            QVERIFY(!r.ok);
            QCOMPARE(r.error,
                     QString("Couldn't upload \"Notes/x.txt\": it changed on another "
                             "computer during this sync. It will be tried again."));
            QCOMPARE(m_resets.value(a.get()), 0);
            QCOMPARE(markersAccepted(a.get()), 0);
            for (TestRoot* root : roots)
                root->setNow(Day0.addDays(1).addSecs(7200));
            r = sync(a.get());
            QCOMPARE(m_resets.value(a.get()), 1);
            QCOMPARE(markersAccepted(a.get()), 1);
        }

        // Every computer in the row takes exactly one reset. Only one marker, counted at A's
        // server name, is accepted. All of them end up holding A's restore id.
        settle(roots, texts);
        for (TestRoot* root : roots)
            QVERIFY2(m_resets.value(root) == 1, qPrintable(root->job().deviceLabel));
        QCOMPARE(markersAccepted(a.get()), 1);
        for (TestRoot* root : roots)
            QCOMPARE(heldId(root), heldId(a.get()));
        // In the pass row B's three edits won over A's older f texts, and B received the last of
        // A's eight new files.
        if (row == "pass") {
            for (int i = 1; i <= 3; ++i)
                QCOMPARE(a->read(QString("Sermons/f%1.txt").arg(i)),
                         "f" + QByteArray::number(i) + " on B");
            QCOMPARE(b->read("Notes/new8.txt"), QByteArray("new 8"));
        }
    }

    // Deletions, moves and renames made since the backup the server was
    // restored from: the very text removed goes away again, wherever the
    // computer that removed it stands in the order; any other text at that
    // name (the backup's older one, one written elsewhere) stays.
    void deletionsBeforeTheRestoreGoUpAgain_data()
    {
        QTest::addColumn<QString>("row");
        QTest::newRow("A deleted, moved into a new folder and renamed") << "moved";
        QTest::newRow("B applied A's deletion; A never syncs again") << "applied";
        QTest::newRow("B edits the file A deleted after the restore") << "edited";
        QTest::newRow("A edited, then deleted, after the backup") << "backup";
        QTest::newRow("C wrote it again after A's deletion and syncs after A") << "again";
        QTest::newRow("no restore: put back from the sync trash while A was signed out")
            << "putback";
    }
    void deletionsBeforeTheRestoreGoUpAgain()
    {
        QFETCH(QString, row);
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        auto c = newRoot(m_server, account, "PC-3");
        const QString f2 = "Sermons/f2.txt";
        const QString f2Name = a->serverName(f2);
        // Four files uploaded by A and pulled by B. C syncs only in the again row, as it plays a
        // part there before the restore.
        for (int i = 1; i <= 4; ++i)
            QVERIFY(a->write(QString("Sermons/f%1.txt").arg(i), "f" + QByteArray::number(i)));
        QVERIFY(sync(a.get()).ok);
        QVERIFY(sync(b.get()).ok);
        if (row == "again")
            QVERIFY(sync(c.get()).ok);
        // Texts that must be on every computer in the end.
        QList<QByteArray> texts = {"f1"};
        // Uploads that take a computer's cursor past the head the backup holds.
        const auto passTheHead = [this, &texts](TestRoot* root, const QString& path) {
            for (int i = 0; i < 3; ++i) {
                const QByteArray text = path.toUtf8() + " " + QByteArray::number(i);
                QVERIFY(root->write(path, text));
                QVERIFY(sync(root).ok);
                if (i == 2)
                    texts.append(text);
            }
        };
        // The snapshot is taken before any deletion, so restoring it brings f2 back as a live
        // file.
        const int backup = m_server.takeSnapshot(account.email);
        QVERIFY(backup > 0);

        // In this row the server is never restored. A deletion undone on another computer must not
        // be sent again by a computer coming back from sign-out.
        if (row == "putback") {
            QVERIFY(a->remove(f2));
            QVERIFY(sync(a.get()).ok);
            QVERIFY(sync(a.get()).ok);
            QVERIFY(sync(b.get()).ok);
            QVERIFY(!b->exists(f2));
            // A signs out; B puts the file back from its sync trash.
            QByteArray trashed;
            // B's deleted copy is found under its sync trash by a path ending in f2's name, and
            // written back with the same bytes.
            const QMap<QString, QByteArray> all = b->allFiles();
            for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
                if (it.key().startsWith("Cache/sync-trash/") && it.key().endsWith(f2))
                    trashed = it.value();
            }
            QCOMPARE(trashed, QByteArray("f2"));
            QVERIFY(b->write(f2, trashed));
            QVERIFY(sync(b.get()).ok);
            m_server.clearRequestLog();
            // A signs in again with a fresh session and runs once marked as after sign-in. It must
            // keep B's restored f2, send no DELETE and take no reset.
            a->setToken(m_server.addSession(account.email, "PC-1"));
            a->setAfterSignIn(true);
            const RunResult r = sync(a.get());
            a->setAfterSignIn(false);
            QVERIFY2(r.ok, qPrintable(r.error));
            QVERIFY(!r.progress.contains(deletedAgainLine(f2)));
            QCOMPARE(a->read(f2), QByteArray("f2"));
            texts += {"f2", "f3", "f4"};
            settle({a.get(), b.get()}, texts);
            QCOMPARE(countRequests(m_server, "DELETE", "/"), 0);
            QCOMPARE(m_resets.value(a.get()), 0);
            return;
        }

        if (row == "moved") {
            // A deletes f2, moves f3 into a new folder and renames f4, each as a write of the new
            // name followed by a removal of the old one. All three old names are deletions made
            // after the backup.
            QVERIFY(a->remove(f2));
            QVERIFY(a->write("Archive/f3.txt", "f3"));
            QVERIFY(a->remove("Sermons/f3.txt"));
            QVERIFY(a->write("Sermons/f4 renamed.txt", "f4"));
            QVERIFY(a->remove("Sermons/f4.txt"));
            QVERIFY(sync(a.get()).ok);
            passTheHead(a.get(), "Notes/busy.txt");
            QVERIFY(sync(b.get()).ok);
            QCOMPARE(b->syncedFiles(), a->syncedFiles());
            texts += {"f3", "f4"};
        } else if (row == "applied") {
            // B applies A's deletion. Only B will be left to tell the restored server.
            QVERIFY(a->remove(f2));
            QVERIFY(sync(a.get()).ok);
            QVERIFY(sync(b.get()).ok);
            QVERIFY(!b->exists(f2));
            texts += {"f3", "f4"};
        } else if (row == "edited") {
            // A deletes f2 and passes the head. After the restore, B edits the f2 the server
            // brought back, so A meets a different text there.
            QVERIFY(a->remove(f2));
            QVERIFY(sync(a.get()).ok);
            passTheHead(a.get(), "Notes/busy.txt");
            texts += {"f2 edited on B after the restore", "f3", "f4"};
        } else if (row == "backup") {
            // The text A deleted is its own edit. The backup holds the older "f2", which is
            // another text, so A keeps it.
            QVERIFY(a->write(f2, "f2 edited on A"));
            QVERIFY(sync(a.get()).ok);
            QVERIFY(a->remove(f2));
            QVERIFY(sync(a.get()).ok);
            passTheHead(a.get(), "Notes/busy.txt");
            texts += {"f2", "f3", "f4"};
        } else if (row == "again") {
            QVERIFY(a->remove(f2));
            QVERIFY(sync(a.get()).ok);
            passTheHead(a.get(), "Notes/busy.txt");
            // C applies the deletion, writes f2 again and passes the head, so C's text carries a
            // generation above the version of A's deletion.
            QVERIFY(sync(c.get()).ok);
            QVERIFY(!c->exists(f2));
            QVERIFY(c->write(f2, "f2 written on C after the deletion"));
            QVERIFY(sync(c.get()).ok);
            passTheHead(c.get(), "Notes/c.txt");
            texts += {"f2 written on C after the deletion", "f3", "f4"};
        }

        QVERIFY(m_server.restoreSnapshot(account.email, backup));
        // The restore brought f2 back as a live file, not as a tombstone.
        QVERIFY(!m_server.isTombstone(account.email, f2Name));
        m_server.clearRequestLog();
        // Collects log output from here on. The moved row expects each deletion sent again to be
        // logged once with a "Sync: " prefix.
        LogLines log;

        Roots roots = {a.get(), b.get()};
        if (row == "moved") {
            const RunResult r = sync(a.get());
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(m_resets.value(a.get()), 1);
            // Each of the three old names gets exactly one deleted-again line and ends as a
            // tombstone on the server.
            for (const QString& path : {f2, QString("Sermons/f3.txt"), QString("Sermons/f4.txt")}) {
                QCOMPARE(r.progress.count(deletedAgainLine(path)), 1);
                QCOMPARE(log.count("Sync: " + deletedAgainLine(path)), 1);
                QVERIFY(m_server.isTombstone(account.email, a->serverName(path)));
            }
            // Sent before the uploads of the run.
            const QList<TestSyncServer::LoggedRequest> requests = m_server.requestLog();
            // A request's index gives its order in the log. At least one DELETE is required, and
            // the first PUT must come after the last DELETE. A run with no PUT leaves firstPut at
            // zero and fails.
            int lastDelete = 0;
            int firstPut = 0;
            for (const TestSyncServer::LoggedRequest& request : requests) {
                if (request.method == "DELETE")
                    lastDelete = request.index;
                if (request.method == "PUT" && firstPut == 0)
                    firstPut = request.index;
            }
            QVERIFY(lastDelete > 0);
            QVERIFY(firstPut > lastDelete);
        } else if (row == "applied") {
            // B is the only one left to tell the restored server; C joins later.
            const RunResult r = sync(b.get());
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(r.progress.count(deletedAgainLine(f2)), 1);
            QVERIFY(m_server.isTombstone(account.email, f2Name));
            // C never synced before, so it joins in settle from a fresh folder.
            roots = {b.get(), c.get()};
        } else if (row == "edited") {
            QVERIFY(b->write(f2, "f2 edited on B after the restore"));
            QVERIFY(sync(b.get()).ok);
            const RunResult r = sync(a.get());
            // A's run fails, with the error naming f2 as a text kept. A now holds B's edit and has
            // sent no DELETE.
            QVERIFY(!r.ok);
            QVERIFY2(r.error.contains(otherTextKeptLine(f2)), qPrintable(r.error));
            QCOMPARE(a->read(f2), QByteArray("f2 edited on B after the restore"));
            QCOMPARE(countRequests(m_server, "DELETE", "/"), 0);
        } else if (row == "backup") {
            const RunResult r = sync(a.get());
            QVERIFY(!r.ok);
            QVERIFY2(r.error.contains(otherTextKeptLine(f2)), qPrintable(r.error));
            // A keeps the backup's "f2" rather than deleting it, because the text the server holds
            // is not the one A removed.
            QCOMPARE(a->read(f2), QByteArray("f2"));
            QCOMPARE(countRequests(m_server, "DELETE", "/"), 0);
        } else if (row == "again") {
            // All three computers take part in settle for this row.
            roots = {a.get(), b.get(), c.get()};
            const RunResult r = sync(a.get());
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(r.progress.count(deletedAgainLine(f2)), 1);
            // The deletion's version lies below the generation of C's text:
            // C keeps it and sends it again.
            QVERIFY(sync(c.get()).ok);
            QCOMPARE(c->read(f2), QByteArray("f2 written on C after the deletion"));
            QVERIFY(!m_server.isTombstone(account.email, f2Name));
        }

        settle(roots, texts);
        for (TestRoot* root : qAsConst(roots)) {
            if (row == "moved") {
                // The moved and renamed texts remain under their new names, and the old names stay
                // gone on every computer.
                QVERIFY(!root->exists("Sermons/f3.txt"));
                QVERIFY(!root->exists("Sermons/f4.txt"));
                QCOMPARE(root->read("Archive/f3.txt"), QByteArray("f3"));
                QCOMPARE(root->read("Sermons/f4 renamed.txt"), QByteArray("f4"));
            }
            if (row == "moved" || row == "applied")
                QVERIFY(!root->exists(f2));
        }
        if (row == "edited")
            QCOMPARE(b->read(f2), QByteArray("f2 edited on B after the restore"));
        if (row == "backup")
            QCOMPARE(b->read(f2), QByteArray("f2"));
        if (row == "again")
            QCOMPARE(a->read(f2), QByteArray("f2 written on C after the deletion"));
    }

    // Two computers take the server's reset at once: the one whose marker
    // reaches the server second holds the first one's, and neither takes
    // a reset again.
    void markerRacesLeaveOne()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        QVERIFY(a->write("Notes/a.txt", "a"));
        QVERIFY(sync(a.get()).ok);
        QVERIFY(sync(b.get()).ok);
        // A makes six saves after the backup and B catches up, so both cursors lie past the
        // restored head and both take the server's reset.
        const int backup = m_server.takeSnapshot(account.email);
        for (int i = 0; i < 6; ++i) {
            QVERIFY(a->write("Notes/busy.txt", QByteArray::number(i)));
            QVERIFY(sync(a.get()).ok);
        }
        QVERIFY(sync(b.get()).ok);
        QVERIFY(m_server.restoreSnapshot(account.email, backup));
        m_server.clearRequestLog();

        // A's marker waits at the server while B runs whole.
        const QString marker = a->serverName(MarkerPath);
        // The hold is built field by field. It catches only A's PUT of the marker, so A's run
        // stalls at that upload.
        Fault hold;
        hold.kind = FaultKind::Hold;
        hold.method = "PUT";
        hold.pathPattern = "^/api/v1/files/" + marker + "$";
        m_server.addFault(hold);
        SyncWorkerThread thread;
        auto* engine = new SyncEngine;
        engine->moveToThread(&thread);
        connect(&thread, &QThread::finished, engine, &QObject::deleteLater);
        thread.start();
        QSignalSpy finished(engine, &SyncEngine::finished);
        const SyncJob job = a->job();
        // The job is copied into the queued call, and the run starts in the worker's event loop.
        QMetaObject::invokeMethod(
            engine, [engine, job] { engine->run(job); }, Qt::QueuedConnection);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.heldCount(), 1, 20000);

        // While A's marker waits, B runs start to finish, takes the reset and sends its own
        // marker, which the server accepts.
        QVERIFY(sync(b.get()).ok);
        QCOMPARE(m_resets.value(b.get()), 1);
        QCOMPARE(markersAccepted(b.get()), 1);
        m_server.releaseHeld();
        QVERIFY(finished.wait(20000));
        // A's run still finishes successfully once its held PUT is released.
        QVERIFY(finished.first().at(0).toBool());
        thread.quit();
        QVERIFY(thread.wait(5000));
        // One accepted marker in the log, although both computers sent one.
        QCOMPARE(markersAccepted(a.get()), 1);
        // toInteger of an absent field also gives 0, so this holds whether the field is missing or
        // zero.
        QCOMPARE(readJson(a->statePath()).value("announceRestore").toInteger(), 0);

        // A's held run bypassed sync() and its progress was not spied, so A's tally below covers
        // only these later runs. Neither computer takes a reset again.
        for (int run = 0; run < 2; ++run) {
            for (TestRoot* root : {a.get(), b.get()}) {
                const RunResult r = sync(root);
                QVERIFY2(r.ok, qPrintable(r.error));
            }
        }
        QCOMPARE(m_resets.value(a.get()), 0);
        QCOMPARE(m_resets.value(b.get()), 1);
        QCOMPARE(markersAccepted(a.get()), 1);
        QVERIFY(!heldId(a.get()).isEmpty());
        QCOMPARE(heldId(a.get()), heldId(b.get()));
        QVERIFY(!readJson(a->statePath()).contains("announceRestore"));
        QCOMPARE(a->syncedFiles(), b->syncedFiles());
    }

    // A deletion listed below the generation of the text here (a text that
    // went up after a restore carries a generation above the versions) keeps
    // the file, and the entry takes the deletion's version: the edit made
    // here goes up on the tombstone, with no refusal taken for a restore.
    void keptDeletionLeavesNoStaleBase()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        const QString path = "Notes/x.txt";
        const QString name = a->serverName(path);
        QVERIFY(a->write(path, "x"));
        QVERIFY(sync(a.get()).ok);
        PayloadLineage lineage;
        // The lineage names "x" as the text it replaced, with gen 100, which is above this file's
        // version here as the heading describes. The payload is put on the server directly, as
        // though another computer had sent it.
        lineage.base = sha256Hex("x");
        lineage.gen = 100;
        QVERIFY(m_server.putBlob(account.email, name, a->sealFor(name, path, "x, high", lineage))
                > 0);
        QVERIFY(sync(a.get()).ok);
        QVERIFY(sync(b.get()).ok);
        QCOMPARE(b->read(path), QByteArray("x, high"));
        // A deletes the file. The tombstone's version is below the gen of the text B holds.
        QVERIFY(a->remove(path));
        QVERIFY(sync(a.get()).ok);
        QVERIFY(m_server.isTombstone(account.email, name));

        QVERIFY(b->write(path, "x edited on B"));
        m_server.clearRequestLog();
        // B's edit goes up over the tombstone without being refused as a restore: no reset, no
        // marker, and the name is live again.
        const RunResult r = sync(b.get());
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(m_resets.value(b.get()), 0);
        QCOMPARE(markersAccepted(b.get()), 0);
        QVERIFY(!m_server.isTombstone(account.email, name));
        QVERIFY(sync(a.get()).ok);
        QCOMPARE(a->read(path), QByteArray("x edited on B"));
    }

    // The computer that saved last learns that the restored server forgot
    // its work, whichever of the two syncs first after the restore.
    void forgottenWorkGoesUpAgain_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("aFirst");
        for (const bool aFirst : {true, false}) {
            const char* first = aFirst ? ", A first" : ", B first";
            // Each case runs twice, once with A first and once with B first after the restore, so
            // the outcome cannot depend on which computer learns of the restore first.
            QTest::addRow("A saved last, B edits on the reused number%s", first)
                << "reused" << aFirst;
            QTest::addRow("the laptop is off while A saves past its cursor%s", first)
                << "laptop" << aFirst;
            QTest::addRow("A only deleted since the backup, B saves twice%s", first)
                << "deleted" << aFirst;
            QTest::addRow("the feed lists B's file below its version%s", first)
                << "below" << aFirst;
        }
    }
    void forgottenWorkGoesUpAgain()
    {
        QFETCH(QString, row);
        QFETCH(bool, aFirst);
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        const Roots roots = {a.get(), b.get()};
        for (TestRoot* root : roots)
            root->setNow(Day0);
        QList<QByteArray> texts;
        const auto write = [&texts](TestRoot* root, const QString& path, const QByteArray& text) {
            texts.append(text);
            return root->write(path, text);
        };

        if (row == "reused") {
            const QString path = "Sermons/s.txt";
            QVERIFY(a->write(path, "s"));
            QVERIFY(sync(a.get()).ok);
            QVERIFY(sync(b.get()).ok);
            const int backup = m_server.takeSnapshot(account.email);
            QVERIFY(write(a.get(), path, "s saved on A after the backup"));
            QVERIFY(sync(a.get()).ok);
            // The version A's save took, which the restore forgets.
            const qint64 forgotten = m_server.fileVersion(account.email, a->serverName(path));
            QVERIFY(m_server.restoreSnapshot(account.email, backup));
            if (aFirst)
                sync(a.get());
            QVERIFY(write(b.get(), path, "s saved on B after the restore"));
            sync(b.get());
            if (!aFirst) {
                // B's text took the number of A's forgotten one.
                QCOMPARE(m_server.fileVersion(account.email, a->serverName(path)), forgotten);
                sync(a.get());
            }
            QCOMPARE(m_resets.value(a.get()), 1);
        } else if (row == "laptop") {
            QVERIFY(write(a.get(), "Notes/a0.txt", "a0"));
            QVERIFY(sync(a.get()).ok);
            QVERIFY(sync(b.get()).ok);
            const int backup = m_server.takeSnapshot(account.email);
            // Five saves by A, then a further sync, so A's cursor lies five or more versions past
            // the backup's head.
            for (int i = 1; i <= 5; ++i) {
                QVERIFY(a->write("Notes/a0.txt", "a0 edited " + QByteArray::number(i)));
                QVERIFY(sync(a.get()).ok);
            }
            texts.append("a0 edited 5");
            QVERIFY(sync(a.get()).ok);
            // B's new file goes up before the restore. Its text is one the restored server
            // forgets.
            QVERIFY(write(b.get(), "Sermons/laptop.txt", "B's sermon, synced before the restore"));
            QVERIFY(sync(b.get()).ok);
            QVERIFY(m_server.restoreSnapshot(account.email, backup));
            if (aFirst) {
                // A takes the server's reset and saves on past B's cursor;
                // its marker lies below that cursor.
                sync(a.get());
                QCOMPARE(m_resets.value(a.get()), 1);
                // After its reset A saves six more times, so the marker's version ends at or below
                // B's cursor, which is read from B's state. B cannot learn of the restore from the
                // marker listed above its cursor.
                for (int i = 1; i <= 6; ++i) {
                    QVERIFY(write(a.get(), QString("Notes/y%1.txt").arg(i),
                                  "y" + QByteArray::number(i)));
                    QVERIFY(sync(a.get()).ok);
                }
                const qint64 markerVersion =
                    m_server.fileVersion(account.email, a->serverName(MarkerPath));
                QVERIFY(markerVersion > 0);
                QVERIFY(markerVersion <= readJson(b->statePath()).value("cursor").toInteger());
                sync(b.get());
                QCOMPARE(m_resets.value(b.get()), 1);
            } else {
                sync(b.get());
                QCOMPARE(m_resets.value(b.get()), 1);
                QVERIFY(write(a.get(), "Notes/y1.txt", "y1"));
                sync(a.get());
            }
        } else if (row == "deleted") {
            // f2 is not recorded as an expected text, since A deletes it after the backup.
            // keep.txt is.
            QVERIFY(a->write("Sermons/f2.txt", "f2"));
            QVERIFY(write(a.get(), "Notes/keep.txt", "keep"));
            QVERIFY(sync(a.get()).ok);
            QVERIFY(sync(b.get()).ok);
            const int backup = m_server.takeSnapshot(account.email);
            QVERIFY(a->remove("Sermons/f2.txt"));
            QVERIFY(sync(a.get()).ok);
            QVERIFY(m_server.restoreSnapshot(account.email, backup));
            if (aFirst) {
                // Nothing listed: the feed alone is asked.
                m_server.clearRequestLog();
                QVERIFY(sync(a.get()).ok);
                QCOMPARE(m_server.requestCount(), 1);
            }
            // Two saves by B move the restored head on. A's next run takes one reset, and its
            // deletion of f2 reaches every computer.
            for (int i = 1; i <= 2; ++i) {
                QVERIFY(write(b.get(), QString("Notes/b%1.txt").arg(i),
                              "saved on B after the restore " + QByteArray::number(i)));
                QVERIFY(sync(b.get()).ok);
            }
            sync(a.get());
            QCOMPARE(m_resets.value(a.get()), 1);
            settle(roots, texts);
            for (TestRoot* root : roots)
                QVERIFY2(!root->exists("Sermons/f2.txt"), qPrintable(root->job().deviceLabel));
        } else if (row == "below") {
            for (int i = 1; i <= 2; ++i)
                QVERIFY(a->write(QString("Notes/b%1.txt").arg(i), "b" + QByteArray::number(i)));
            QVERIFY(sync(a.get()).ok);
            QVERIFY(sync(b.get()).ok);
            const int backup = m_server.takeSnapshot(account.email);
            for (int i = 1; i <= 2; ++i)
                QVERIFY(write(b.get(), QString("Notes/b%1.txt").arg(i),
                              "b" + QByteArray::number(i) + " edited on B"));
            QVERIFY(sync(b.get()).ok);
            // The file B sent last: A's edit of it takes a number below B's.
            QString top;
            qint64 topVersion = 0;
            // Picks the file whose version is highest after B's edits. A's edit of it on the
            // restored server then takes a number below B's, which the check below confirms.
            for (int i = 1; i <= 2; ++i) {
                const QString path = QString("Notes/b%1.txt").arg(i);
                const qint64 version = m_server.fileVersion(account.email, a->serverName(path));
                if (version > topVersion) {
                    top = path;
                    topVersion = version;
                }
            }
            QVERIFY(m_server.restoreSnapshot(account.email, backup));
            if (aFirst) {
                QVERIFY(write(a.get(), top, "edited on A after the restore"));
                QVERIFY(sync(a.get()).ok);
                QVERIFY(m_server.fileVersion(account.email, a->serverName(top)) < topVersion);
                m_server.clearRequestLog();
                sync(b.get());
                QCOMPARE(m_resets.value(b.get()), 1);
                // The page stopped at the listing: nothing of it was fetched
                // before the re-read.
                const QList<TestSyncServer::LoggedRequest> log = m_server.requestLog();
                QVERIFY(log.size() >= 2);
                QVERIFY(log.at(0).path.startsWith("/api/v1/changes"));
                QVERIFY(log.at(1).path.startsWith("/api/v1/changes?since=0"));
            } else {
                sync(b.get());
                QCOMPARE(m_resets.value(b.get()), 1);
                QVERIFY(write(a.get(), top, "edited on A after the restore"));
                sync(a.get());
            }
        }

        // The rows that did not settle do so here. The row that did is settled again. Each
        // computer takes at most one reset.
        settle(roots, texts);
        for (TestRoot* root : roots)
            QVERIFY2(m_resets.value(root) <= 1, qPrintable(root->job().deviceLabel));
    }

    // Three computers edit, rename, move and delete texts, a record store
    // and packages, sync in random order (some runs stopped midway), and
    // the server is restored once from a snapshot taken earlier in the walk.
    // In the end every folder is the same, no computer took a reset before
    // the restore, and every text no computer discarded is in a synced file,
    // but for a text only the restore forgot, which its computer keeps under
    // Cache (its sync trash or replaced files; the walk logs which).
    void restoreWalksConverge_data()
    {
        QTest::addColumn<quint32>("seed");
        // Four fixed seeds give four walks that play out the same way on every run.
        for (const quint32 seed : {11u, 29u, 47u, 83u})
            QTest::addRow("seed %u", seed) << seed;
    }
    void restoreWalksConverge()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        auto c = newRoot(m_server, account, "PC-3");
        const Roots roots = {a.get(), b.get(), c.get()};
        const QDateTime start = QDateTime::currentDateTime();
        for (TestRoot* root : roots)
            root->setNow(start);
        const QString store = "Calendar/prayer_requests.json";
        const QStringList folders = {"Notes", "Sermons", "Archive/Old"};
        QSet<QByteArray> written;
        QSet<QByteArray> discarded;
        QSet<QByteArray> forgettable; // written after the snapshot, before the restore
        int step = 0;
        // Each call returns a text unique to this seed and step, for example "text-11-5", and
        // records it as written.
        const auto token = [&] {
            const QByteArray text =
                QByteArray("text-") + QByteArray::number(seed) + "-" + QByteArray::number(++step);
            written.insert(text);
            return text;
        };
        // Marks as discarded every written text found inside bytes that a computer overwrites or
        // deletes. Those texts need not survive.
        const auto discard = [&](const QByteArray& bytes) {
            for (const QByteArray& text : qAsConst(written)) {
                if (bytes.contains(text))
                    discarded.insert(text);
            }
        };
        const auto storeRecords = [&](TestRoot* root) {
            return QJsonDocument::fromJson(root->read(store)).array();
        };
        const auto writeStore = [&](TestRoot* root, const QJsonArray& records) {
            return root->write(store, QJsonDocument(records).toJson(QJsonDocument::Compact));
        };
        // Writes Sermons/start1.txt, Notes/start2.txt and so on: i % 2 alternates between the
        // first two folders.
        for (int i = 1; i <= 4; ++i)
            QVERIFY(a->write(folders.at(i % 2) + QString("/start%1.txt").arg(i), token()));
        QVERIFY(a->write("Sermons/start.odt", "PK odt " + token()));
        QVERIFY(writeStore(a.get(),
                           {QJsonObject{{"id", "r0"},
                                        {"person", "Ruth"},
                                        {"request", QString::fromLatin1(token())}}}));
        for (TestRoot* root : roots)
            QVERIFY(sync(root).ok);

        int snapshot = 0;
        bool restored = false;
        const int steps = 60;
        // The snapshot falls on turn 10 to 24, and the restore 8 to 27 turns later, so at turn 51
        // at the latest, within the 60 turns. The check after the loop confirms that it happened.
        const int snapshotAt = 10 + int(random.bounded(15));
        const int restoreAt = snapshotAt + 8 + int(random.bounded(20));
        for (int turn = 0; turn < steps; ++turn) {
            if (turn == snapshotAt) {
                snapshot = m_server.takeSnapshot(account.email);
                QVERIFY(snapshot > 0);
            }
            if (turn == restoreAt) {
                // No computer may take a reset before the server has actually been restored.
                for (TestRoot* root : roots)
                    QVERIFY2(m_resets.value(root) == 0, qPrintable(root->job().deviceLabel));
                QVERIFY(m_server.restoreSnapshot(account.email, snapshot));
                restored = true;
            }
            // A minute a turn from now (the replaced files of each run stay
            // apart, and none is older than the time they are kept).
            for (TestRoot* each : roots)
                each->setNow(start.addSecs(60 * (turn + 1)));
            // A random computer acts each turn, and its synced files, other than the store, are
            // the paths that can be edited, deleted or moved.
            TestRoot* root = roots.at(int(random.bounded(3)));
            QStringList texts;
            const QMap<QString, QByteArray> files = root->syncedFiles();
            for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
                if (it.key() != store)
                    texts.append(it.key());
            }
            const QString path =
                texts.isEmpty() ? QString() : texts.at(int(random.bounded(texts.size())));
            // Ops 0 to 2 sync, 3 writes a new file, 4 edits, 5 deletes, 6 renames, 7 moves, and 8
            // and 9 change the record store. With no path to pick, op 3 is taken instead.
            const int op = int(random.bounded(10));
            // A text written between the snapshot and the restore is one the restore may forget,
            // so it may end up only under Cache.
            const auto wrote = [&](const QByteArray& text) {
                if (snapshot > 0 && !restored)
                    forgettable.insert(text);
            };
            if (op <= 2) {
                // A sync, now and then stopped midway.
                QObject context;
                int lines = 0;
                // One sync in four is canceled at its first to sixth progress line. Otherwise
                // stopAt is -1, which the count never reaches.
                const int stopAt = random.bounded(4) == 0 ? 1 + int(random.bounded(6)) : -1;
                connect(&root->engine(), &SyncEngine::progress, &context, [&lines, stopAt, root] {
                    if (++lines == stopAt)
                        root->engine().cancel();
                });
                sync(root);
            } else if (op == 3 || path.isEmpty()) {
                const QString suffix = random.bounded(3) == 0 ? ".odt" : ".txt";
                const QString made = folders.at(int(random.bounded(folders.size())))
                    + QString("/w%1").arg(step + 1) + suffix;
                const QByteArray text = token();
                wrote(text);
                QVERIFY(root->write(made, text));
            } else if (op == 4) {
                discard(files.value(path));
                const QByteArray text = token();
                wrote(text);
                QVERIFY(root->write(path, text));
            } else if (op == 5) {
                discard(files.value(path));
                QVERIFY(root->remove(path));
            } else if (op == 6 || op == 7) {
                // Renamed in its folder, or moved to another one.
                const QString name = path.mid(path.lastIndexOf('/') + 1);
                const QString folder = path.left(path.lastIndexOf('/'));
                const QString target = op == 6
                    ? folder + "/renamed-" + name
                    : folders.at(int(random.bounded(folders.size()))) + "/" + name;
                // A target that already exists, or equals the source, skips the rest of the turn.
                // The clocks have already moved on.
                if (target == path || root->exists(target))
                    continue;
                // A move keeps the text under its new name, so nothing is discarded.
                QVERIFY(root->write(target, files.value(path)));
                QVERIFY(root->remove(path));
            } else {
                QJsonArray records = storeRecords(root);
                const QByteArray text = token();
                wrote(text);
                if (op == 8 || records.isEmpty()) {
                    records.append(QJsonObject{{"id", QString("r%1").arg(step)},
                                               {"person", "Ruth"},
                                               {"request", QString::fromLatin1(text)}});
                } else {
                    const int at = int(random.bounded(records.size()));
                    QJsonObject record = records.at(at).toObject();
                    // The record's old request text is replaced, so it is marked discarded.
                    discard(record.value("request").toString().toLatin1());
                    record.insert("request", QString::fromLatin1(text));
                    records.replace(at, record);
                }
                QVERIFY(writeStore(root, records));
            }
        }
        QVERIFY(restored);

        // Four rounds whose results are ignored let canceled and refused runs finish. The final
        // round must succeed on every computer.
        for (int pass = 0; pass < 4; ++pass) {
            for (TestRoot* root : roots)
                sync(root);
        }
        for (TestRoot* root : roots) {
            const RunResult r = sync(root);
            QVERIFY2(r.ok, qPrintable(root->job().deviceLabel + ": " + r.error));
        }
        const QMap<QString, QByteArray> final = a->syncedFiles();
        for (TestRoot* root : roots) {
            const QMap<QString, QByteArray> here = root->syncedFiles();
            QStringList differ;
            // Paths are taken from both sides, and "(none)" marks a path one side lacks, so a
            // missing file shows up in the difference list.
            QSet<QString> paths(here.keyBegin(), here.keyEnd());
            for (auto it = final.keyBegin(); it != final.keyEnd(); ++it)
                paths.insert(*it);
            for (const QString& path : qAsConst(paths)) {
                if (here.value(path, "(none)") != final.value(path, "(none)"))
                    differ.append(path + ": " + here.value(path, "(none)") + " | "
                                  + final.value(path, "(none)"));
            }
            differ.sort();
            QVERIFY2(
                differ.isEmpty(),
                qPrintable(root->job().deviceLabel + " differs from PC-1: " + differ.join("; ")));
            QVERIFY2(m_resets.value(root) <= 1, qPrintable(root->job().deviceLabel));
        }
        QByteArray all;
        for (const QByteArray& bytes : final)
            all += bytes + '\n';
        QByteArray kept;
        for (TestRoot* root : roots) {
            const QMap<QString, QByteArray> everything = root->allFiles();
            for (const QByteArray& bytes : everything)
                kept += bytes + '\n';
        }
        // A text that was written, never discarded, and is in no synced file must be one written
        // between the snapshot and the restore, and must still be found in some file on some
        // computer. It is logged as forgotten.
        QStringList trashed;
        for (const QByteArray& text : qAsConst(written)) {
            if (discarded.contains(text) || all.contains(text))
                continue;
            QVERIFY2(forgettable.contains(text) && kept.contains(text), text.constData());
            trashed.append(QString::fromLatin1(text));
        }
        if (!trashed.isEmpty())
            qInfo().noquote() << "Forgotten by the restore, kept under Cache only:"
                              << trashed.join(", ");
    }

    // What is no restore takes no reset and sends no marker: an upload
    // refused because another computer's landed between this computer's
    // pull and push, and an old marker met by a first run that the page
    // budget stopped before it and later runs finished.
    void noRestoreNoReset_data()
    {
        QTest::addColumn<QString>("row");
        QTest::newRow("an upload landed between pull and push") << "landed";
        QTest::newRow("a first run over several runs meets an old marker") << "old marker";
        QTest::newRow("own uploads listed") << "own";
        QTest::newRow("a deletion kept for an edit here") << "kept deletion";
        QTest::newRow("a deletion sent from here") << "sent deletion";
        QTest::newRow("a refused download") << "refused";
        QTest::newRow("a name waiting for the server") << "waiting";
        QTest::newRow("a local edit of the newest file") << "local edit";
        QTest::newRow("a file over 1 MiB") << "large";
        QTest::newRow("an entry with no gen") << "no gen";
        QTest::newRow("B saves the checked file while A's GET is held") << "hold save";
        QTest::newRow("B deletes the checked file while A's GET is held") << "hold delete";
        QTest::newRow("B writes the name A removed last while A's GET is held") << "hold removed";
    }
    void noRestoreNoReset()
    {
        QFETCH(QString, row);
        // Only the old marker row follows the first-run path, starting from a computer that has
        // never synced.
        const bool firstRun = row == "old marker";
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        const QString path = "Sermons/f1.txt";
        QVERIFY(a->write(path, "f1"));
        QVERIFY(sync(a.get()).ok);
        QVERIFY(sync(b.get()).ok);
        const QString marker = a->serverName(MarkerPath);
        if (row != "landed" && !firstRun) {
            quietRow(row, account, a.get(), b.get());
            // A failed QVERIFY inside quietRow returns only from quietRow, so the failure is
            // checked here before going on.
            if (QTest::currentTestFailed())
                return;
            for (int pass = 0; pass < 2; ++pass) {
                for (TestRoot* root : {a.get(), b.get()})
                    sync(root);
            }
            for (TestRoot* root : {a.get(), b.get()}) {
                QVERIFY2(m_resets.value(root) == 0, qPrintable(root->job().deviceLabel));
                QCOMPARE(markersAccepted(root), 0);
            }
            // The marker's server name stays at -1, meaning nothing was ever stored there in these
            // rows.
            QCOMPARE(m_server.fileVersion(account.email, marker), -1);
            QCOMPARE(a->syncedFiles(), b->syncedFiles());
            return;
        }

        if (!firstRun) {
            const QString name = a->serverName(path);
            PayloadLineage lineage;
            lineage.base = sha256Hex("f1");
            // The other text claims to follow "f1", with a gen one above the file's current
            // version, as a regular edit from elsewhere would.
            lineage.gen = m_server.fileVersion(account.email, name) + 1;
            const QByteArray elsewhere = a->sealFor(name, path, "f1 edited elsewhere", lineage);
            std::atomic_bool landed{false};
            // On the first feed read of B's run, the other text is put on the server, so it lands
            // between B's pull and B's push. exchange makes sure it is put only once.
            m_server.setPreReplyHook([&](const TestSyncServer::LoggedRequest& request) {
                if (request.method == "GET" && request.path.startsWith("/api/v1/changes")
                    && !landed.exchange(true))
                    m_server.putBlob(account.email, name, elsewhere);
            });
            QVERIFY(b->write(path, "f1 edited on B"));
            m_server.clearRequestLog();
            const RunResult r = sync(b.get());
            m_server.setPreReplyHook(nullptr);
            QVERIFY2(r.ok, qPrintable(r.error));
            QVERIFY(landed);
            // B ends holding the other text at the name, and its own edit survives in another
            // synced file. No reset and no marker come of the refusal.
            QCOMPARE(b->read(path), QByteArray("f1 edited elsewhere"));
            QVERIFY(b->syncedFiles().values().contains("f1 edited on B"));
            QCOMPARE(m_resets.value(b.get()), 0);
            QCOMPARE(markersAccepted(b.get()), 0);
            QCOMPARE(m_server.fileVersion(account.email, marker), -1);
            return;
        }

        // An old restore: its marker lies amid the feed.
        const int backup = m_server.takeSnapshot(account.email);
        for (int i = 0; i < 4; ++i) {
            QVERIFY(a->write("Notes/busy.txt", QByteArray::number(i)));
            QVERIFY(sync(a.get()).ok);
        }
        QVERIFY(m_server.restoreSnapshot(account.email, backup));
        QVERIFY(sync(a.get()).ok);
        QCOMPARE(m_resets.value(a.get()), 1);
        const qint64 markerVersion = m_server.fileVersion(account.email, marker);
        QVERIFY(markerVersion > 0);
        for (int i = 1; i <= 6; ++i)
            QVERIFY(
                a->write(QString("Notes/later%1.txt").arg(i), "later " + QByteArray::number(i)));
        QVERIFY(sync(a.get()).ok);

        auto c = newRoot(m_server, account, "PC-3");
        // With one entry per page and a budget of one page per run, C's first run stops early and
        // marks itself as reading from the start. Up to forty more runs must finish it.
        m_server.setPageSize(1);
        c->engine().setFeedPageBudget(1);
        m_server.clearRequestLog();
        RunResult r = sync(c.get());
        QVERIFY(!r.ok);
        QVERIFY(readJson(c->statePath()).value("fromStart").toBool());
        for (int run = 0; run < 40 && !r.ok; ++run)
            r = sync(c.get());
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(!readJson(c->statePath()).contains("fromStart"));
        // Meeting the old marker along the way brings C no reset and no new marker. C takes the
        // restore id A holds.
        QCOMPARE(m_resets.value(c.get()), 0);
        QCOMPARE(markersAccepted(c.get()), 0);
        QCOMPARE(m_server.fileVersion(account.email, marker), markerVersion);
        QCOMPARE(heldId(c.get()), heldId(a.get()));
        QCOMPARE(c->syncedFiles(), a->syncedFiles());
    }
};

// Runs the test functions without a GUI application object.
QTEST_GUILESS_MAIN(TestSyncEngineRestore)
#include "tst_syncengine_restore.moc"
