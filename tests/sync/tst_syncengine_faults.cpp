// Nothing is lost: every request of a two-computer sync failed in turn, a
// crash at every request, random edits over three computers, and stopping a
// run that waits on the server.

#include "sync/syncengine.h"
#include "sync/syncpayload.h"
#include "sync/syncworkerthread.h"
#include "synctestsupport.h"
#include "testenv.h"
#include "testsyncserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

#include <sys/stat.h>

using namespace SyncTest;
using Fault = TestSyncServer::Fault;
using FaultKind = TestSyncServer::FaultKind;

namespace {

const QString OfflineText =
    QStringLiteral("Couldn't reach the sync server. Your changes will sync when the connection is back.");

using Roots = QList<TestRoot*>;

// Runs every root in turn until a whole pass changes nothing and all roots
// hold the same files; false when that does not happen within `passes`.
bool converge(const Roots& roots, int passes = 5, QString* why = nullptr)
{
    // Each pass runs every root once, in list order, so with two roots and the default 5 passes
    // this makes at most ten sync runs before giving up.
    for (int pass = 0; pass < passes; ++pass) {
        // A pass counts as quiet only if every run in it succeeded and reported no changed paths;
        // one failure or one change anywhere means another pass is needed.
        bool quiet = true;
        for (TestRoot* root : roots) {
            const RunResult r = root->sync();
            if (!r.ok) {
                // Only the error of the last failing run is kept, so a later failure overwrites an
                // earlier one. A stale error is left in place when a later pass succeeds, so
                // callers read it only when converge returns false.
                if (why)
                    *why = r.error;
                quiet = false;
            }
            if (!r.changedPaths.isEmpty())
                quiet = false;
        }
        // Every root is compared with the first root's synced files. With a single root this is
        // always true, so only the quiet check decides.
        bool same = true;
        for (TestRoot* root : roots)
            same = same && root->syncedFiles() == roots.first()->syncedFiles();
        // Both conditions are needed: a quiet pass with differing files means some change never
        // travelled, and equal files after a busy pass may still change on the next one.
        if (quiet && same)
            return true;
    }
    return false;
}

// The contents the computers hold that never reached the server: new files
// and edits no computer's state knows. Those must survive anything. A content
// some state knows did reach the server (even when the computer that sent it
// never heard back) and may be replaced by a newer version.
QSet<QByteArray> unsyncedContents(const Roots& roots)
{
    // Every root's state file lists its entries under "files". Each entry becomes a "path|hash"
    // key, so a content counts as known only at the path where some state recorded it.
    QSet<QString> known;
    for (TestRoot* root : roots) {
        const QJsonObject files = readJson(root->statePath()).value("files").toObject();
        for (const QJsonValue& entry : files)
            known.insert(entry.toObject().value("path").toString() + "|"
                         + entry.toObject().value("hash").toString());
    }
    QSet<QByteArray> own;
    for (TestRoot* root : roots) {
        const QMap<QString, QByteArray> current = root->syncedFiles();
        for (auto it = current.begin(); it != current.end(); ++it) {
            // The current bytes are hashed with the same sha256 hex form the state stores. A file
            // known at one path but copied to another is therefore still counted as unsynced.
            if (!known.contains(it.key() + "|" + sha256Hex(it.value())))
                own.insert(it.value());
        }
    }
    // Only the bytes are returned, not the paths. Later checks look for the bytes anywhere, so a
    // content that survives as a conflict copy, in the sync trash or as a replaced copy still
    // counts, and identical contents collapse into one entry.
    return own;
}

// The union of the bytes of every file each root holds. allFiles includes the Cache folders, which
// replacedCopiesBoundedBySize reads through it, so contents moved aside by sync are found as well.
QSet<QByteArray> everything(const Roots& roots)
{
    QSet<QByteArray> all;
    for (TestRoot* root : roots) {
        const QMap<QString, QByteArray> files = root->allFiles();
        for (const QByteArray& content : files)
            all.insert(content);
    }
    return all;
}

} // namespace

// All test functions share one server started in initTestCase. Each test creates fresh accounts
// and roots, and init clears faults, the request log, the reply hook and the page size between
// functions and data rows.
class TestSyncEngineFaults : public QObject
{
    Q_OBJECT
    TestSyncServer m_server;

    // Two synced computers, then edits, creations, deletions and a conflict
    // on both, waiting for their runs.
    struct Scenario {
        // A fresh account per scenario, so the server's feed for it starts empty and request
        // counts start from the same point every time.
        TestAccount account;
        std::unique_ptr<TestRoot> a;
        std::unique_ptr<TestRoot> b;
        // Bytes that checkNothingLost must find somewhere on either computer after the runs; it is
        // filled once, before any run of the scenario.
        QSet<QByteArray> mustSurvive;
    };

    // Every call builds an identical starting point. everyRequestFailsInTurn and
    // crashAtEveryRequest rely on this to make the request count of a clean run match the requests
    // of each faulted one.
    Scenario prepareScenario()
    {
        Scenario s;
        s.account = newAccount(m_server);
        s.a = newRoot(m_server, s.account, "PC-1");
        s.b = newRoot(m_server, s.account, "PC-2");
        const QList<QPair<QString, QByteArray>> base = {
            {"keep.txt", "keep"}, {"Notes/edit.txt", "edit v1"}, {"Notes/gone.txt", "gone"},
            {"both.txt", "both v1"}, {"Calendar/kept.json", "kept v1"}};
        // A writes the five base files and syncs, then B syncs, so both computers and both states
        // know all five path and hash pairs before the divergent edits.
        for (const auto& file : base)
            s.a->write(file.first, file.second);
        s.a->sync();
        s.b->sync();

        // The edits that follow are never synced here. A edits, creates, deletes and changes
        // both.txt; B changes both.txt too (a conflict), edits the kept.json that A deleted (an
        // edit against a deletion), and adds new files, one in a new nested folder.
        s.a->write("Notes/edit.txt", "edit v2 on A");
        s.a->write("Sermons/new A.odt", "new on A");
        s.a->remove("Notes/gone.txt");
        s.a->write("both.txt", "both on A");
        s.a->remove("Calendar/kept.json");
        s.b->write("both.txt", "both on B");
        s.b->write("Sermons/new B.odt", "new on B");
        s.b->write("Calendar/kept.json", "kept edited on B");
        s.b->write("Notes/deep/new.txt", "deep on B");

        // What each computer wrote itself, and what one computer holds of a
        // file the other deleted (that goes to the sync trash). Contents that
        // came from the server may be replaced by newer versions.
        s.mustSurvive = unsyncedContents({s.a.get(), s.b.get()});
        // A path held by only one side is a file the other side deleted, for example
        // Notes/gone.txt, which only B still has with "gone", or a new file. Its bytes must
        // survive; duplicates with the unsynced set are harmless in a set.
        const QMap<QString, QByteArray> onA = s.a->syncedFiles();
        const QMap<QString, QByteArray> onB = s.b->syncedFiles();
        for (auto it = onA.begin(); it != onA.end(); ++it) {
            if (!onB.contains(it.key()))
                s.mustSurvive.insert(it.value());
        }
        for (auto it = onB.begin(); it != onB.end(); ++it) {
            if (!onA.contains(it.key()))
                s.mustSurvive.insert(it.value());
        }
        return s;
    }

    // The bytes are searched in every file of both roots, including the Cache folders, so a
    // content kept as a conflict copy, a replaced copy or in the sync trash passes. A failed
    // QVERIFY2 here returns only from this helper.
    void checkNothingLost(const Scenario& s)
    {
        const QSet<QByteArray> all = everything({s.a.get(), s.b.get()});
        for (const QByteArray& content : s.mustSurvive)
            QVERIFY2(all.contains(content), content.constData());
    }

private slots:
    // Runs once before all tests: the environment, proxy settings and server are set up for the
    // whole file.
    void initTestCase()
    {
        TestEnv::prepare();
        bypassProxies();
        QVERIFY(m_server.start());
    }

    // Runs before every test function and every data row, so a fault or hook left by one row can't
    // reach the next.
    void init()
    {
        m_server.clearFaults();
        m_server.clearRequestLog();
        m_server.setPreReplyHook(nullptr);
        m_server.setPageSize(TestSyncServer::DefaultPageSize);
    }

    // A change this computer can't write waits on the retry list while the
    // feed goes on: later changes arrive in the same run, the reason is
    // named, and the change is written once nothing stands in its way.
    void unwritableChangeWaitsAlone_data()
    {
        // path is where the unwritable file would go, folderInTheWay chooses the blocking cause,
        // and error is the exact message each failing run must report.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("folderInTheWay");
        QTest::addColumn<QString>("error");
        // The file name part is 300 characters plus ".txt", 304 in all, well past the 255-byte
        // name limit of common file systems.
        const QString longPath = "Notes/" + QString(300, 'n') + ".txt";
        QTest::newRow("name too long")
            << longPath << false
            << QString("Couldn't save \"%1\" here: its name is too long for this computer.")
                   .arg(longPath);
        QTest::newRow("folder in the way")
            << "Notes/a.txt" << true
            << "Couldn't save \"Notes/a.txt\" here: something else with that name is in the way.";
    }
    void unwritableChangeWaitsAlone()
    {
        QFETCH(QString, path);
        QFETCH(bool, folderInTheWay);
        QFETCH(QString, error);
        // One change per page, so Notes/later.txt arrives on a page after the unwritable change;
        // reading it in the same run shows the feed goes on past the blocked entry.
        m_server.setPageSize(1);
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        // The server-side name of the blocked path, computed by A. It is both the blob's name on
        // the server and the key under "retry" in B's state.
        const QString name = a->serverName(path);
        // No computer here can hold the long name, so it goes straight to the server.
        if (folderInTheWay) {
            QVERIFY(a->write(path, "blocked"));
            QVERIFY(a->sync().ok);
        } else {
            // The blob is sealed by A for the long path and put on the server directly. The return
            // value is positive when the put succeeded.
            QVERIFY(m_server.putBlob(account.email, name, a->sealFor(name, path, "blocked")) > 0);
        }
        QVERIFY(a->write("Notes/later.txt", "later"));
        a->sync();
        // Exactly two live names: the blocked file and Notes/later.txt.
        QCOMPARE(m_server.liveNames(account.email).size(), 2);
        // A folder created at the file's path on B is what stands in the way of writing it there.
        if (folderInTheWay)
            QVERIFY(QDir().mkpath(b->abs(path)));

        // The run fails, yet later.txt is written and the cursor reaches the server head: the
        // unwritable change is parked under "retry" instead of holding the cursor back.
        RunResult r = b->sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, error);
        QCOMPARE(b->read("Notes/later.txt"), QByteArray("later"));
        QJsonObject state = readJson(b->statePath());
        QCOMPARE(state.value("cursor").toInteger(), m_server.head(account.email));
        QVERIFY(state.value("retry").toObject().contains(name));

        // Still unwritable: said again, and still waiting.
        r = b->sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, error);
        QVERIFY(readJson(b->statePath()).value("retry").toObject().contains(name));
        // The long-name rows stop here, since no computer in this test can ever hold that name.
        if (!folderInTheWay)
            return;

        QVERIFY(QDir(b->abs(path)).removeRecursively());
        // The log is cleared so the count below sees only this run: exactly one blob download for
        // the waiting change, after which the "retry" key is gone from the state altogether.
        m_server.clearRequestLog();
        r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(b->read(path), QByteArray("blocked"));
        QCOMPARE(countRequests(m_server, "GET", "/api/v1/files/"), 1);
        QVERIFY(!readJson(b->statePath()).contains("retry"));
        QCOMPARE(b->syncedFiles(), a->syncedFiles());
    }

    // A symbolic link on the way to the cache (where a replaced file is kept
    // and a deleted one goes) is never written through: the run names it,
    // the local file stays, and once the link is gone the change arrives.
    void linkedCacheIsNamed_data()
    {
        // deleted picks whether A removes the file (B must move its copy to the sync trash) or
        // edits it (B must keep the replaced copy); link picks which folder on that way is a link.
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("link");
        QTest::newRow("replaced copy, linked Cache") << false << "Cache";
        QTest::newRow("replaced copy, linked folder in it") << false << "Cache/replaced-by-sync";
        QTest::newRow("sync trash, linked Cache") << true << "Cache";
        QTest::newRow("sync trash, linked folder in it") << true << "Cache/sync-trash";
    }
    void linkedCacheIsNamed()
    {
        QFETCH(bool, deleted);
        QFETCH(QString, link);
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        const QString path = "Notes/a.txt";
        QVERIFY(a->write(path, "v1"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);
        QCOMPARE(b->read(path), QByteArray("v1"));

        // A separate outside folder for each data row, named by its tag, so one row's leftovers
        // can't make another's emptiness check fail.
        const QString outside = TestEnv::sandbox() + "/outside-" + QTest::currentDataTag();
        QVERIFY(QDir().mkpath(outside));
        // Whatever B already holds at the link's path is removed and its parent created, so
        // QFile::link can create a symbolic link there pointing outside.
        QDir(b->abs(link)).removeRecursively();
        QVERIFY(QDir().mkpath(QFileInfo(b->abs(link)).path()));
        QVERIFY(QFile::link(outside, b->abs(link)));
        if (deleted)
            QVERIFY(a->remove(path));
        else
            QVERIFY(a->write(path, "v2"));
        QVERIFY(a->sync().ok);

        const QString reason =
            QString("\"%1\" is a symbolic link, and sync never writes through links.").arg(link);
        // The expected message is the action's prefix with the file's path, followed by the reason
        // naming the link, for example "Couldn't save \"Notes/a.txt\" here: " plus the link
        // sentence.
        const QString error = (deleted ? QString("Couldn't move \"%1\" to the sync trash: ")
                                       : QString("Couldn't save \"%1\" here: "))
                                  .arg(path)
            + reason;
        // Two runs in a row: each reports the same message, keeps B's "v1" and leaves the outside
        // folder empty, hidden entries included.
        for (int run = 0; run < 2; ++run) {
            const RunResult r = b->sync();
            QVERIFY(!r.ok);
            QCOMPARE(r.error, error);
            QCOMPARE(b->read(path), QByteArray("v1"));
            QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList());
        }

        // QFile::remove removes the link itself, not the folder it points to. The next run then
        // applies the waiting change.
        QVERIFY(QFile::remove(b->abs(link)));
        const RunResult r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        if (deleted)
            QVERIFY(!b->exists(path));
        else
            QCOMPARE(b->read(path), QByteArray("v2"));
        QCOMPARE(b->syncedFiles(), a->syncedFiles());
    }

    // A name too long for this computer is not downloaded again at every
    // run: it waits with its path until the path fits where it would go,
    // and a newer change of that name takes its place.
    void tooLongNameWaitsWithoutDownloading()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        const QString path = "Notes/" + QString(300, 'n') + ".txt";
        const QString name = a->serverName(path);
        const QString error =
            QString("Couldn't save \"%1\" here: its name is too long for this computer.").arg(path);
        // The number putBlob returns is the one B's "retry" entry records for this name; the later
        // checks compare against it.
        const qint64 first = m_server.putBlob(account.email, name, a->sealFor(name, path, "v1"));
        QVERIFY(first > 0);

        RunResult r = b->sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, error);
        QJsonObject state = readJson(b->statePath());
        // After the first failing run the name waits under "retry" with that number and under
        // "retryTooLong" with the path that did not fit.
        QCOMPARE(state.value("retry").toObject().value(name).toInteger(), first);
        QCOMPARE(state.value("retryTooLong").toObject().value(name).toString(), path);

        // Nothing changed: said again, and no download.
        m_server.clearRequestLog();
        r = b->sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, error);
        // No GET of a blob and an unchanged state show that the waiting change was only reported
        // again, not fetched again.
        QCOMPARE(countRequests(m_server, "GET", "/api/v1/files/"), 0);
        QCOMPARE(readJson(b->statePath()), state);

        // A newer change of the name replaces the waiting one: downloaded
        // once, and waiting again with its own version.
        const qint64 second = m_server.putBlob(account.email, name, a->sealFor(name, path, "v2"));
        m_server.clearRequestLog();
        r = b->sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, error);
        QCOMPARE(countRequests(m_server, "GET", "/api/v1/files/"), 1);
        state = readJson(b->statePath());
        QCOMPARE(state.value("retry").toObject().value(name).toInteger(), second);
        QCOMPARE(state.value("retryTooLong").toObject().value(name).toString(), path);

        // Once the path it waits for fits, it is downloaded again.
        QJsonObject fits = state.value("retryTooLong").toObject();
        fits.insert(name, "Notes/short.txt");
        state.insert("retryTooLong", fits);
        QVERIFY(writeJson(b->statePath(), state));
        m_server.clearRequestLog();
        r = b->sync();
        QVERIFY(!r.ok);
        QCOMPARE(countRequests(m_server, "GET", "/api/v1/files/"), 1);
        QCOMPARE(readJson(b->statePath()).value("retryTooLong").toObject().value(name).toString(),
                 path);
    }

    void everyRequestFailsInTurn_data()
    {
        // kind holds either a FaultKind value as an int or an HTTP status; the test tells them
        // apart by comparing with each.
        QTest::addColumn<int>("kind");
        QTest::newRow("dropped connection") << int(FaultKind::Drop);
        QTest::newRow("dropped after it was carried out") << int(FaultKind::DropAfterApply);
        QTest::newRow("503") << 503;
        QTest::newRow("500 with garbage") << 500;
        QTest::newRow("401") << 401;
    }
    void everyRequestFailsInTurn()
    {
        QFETCH(int, kind);

        // How many requests the two runs send when nothing fails.
        int total = 0;
        {
            Scenario s = prepareScenario();
            m_server.clearRequestLog();
            QVERIFY(s.a->sync().ok);
            QVERIFY(s.b->sync().ok);
            total = m_server.requestCount();
        }
        // The scenario must send at least ten requests, so the loop below really walks through
        // many different kinds of request.
        QVERIFY(total >= 10);

        for (int k = 1; k <= total; ++k) {
            Scenario s = prepareScenario();
            // The fault hits the k-th request. Drop kinds are used as they are, 500 becomes a
            // garbage body with that status, and any other status gets a JSON error body.
            Fault fault;
            fault.nth = k;
            if (kind == int(FaultKind::Drop) || kind == int(FaultKind::DropAfterApply)) {
                fault.kind = FaultKind(kind);
            } else if (kind == 500) {
                fault.kind = FaultKind::Garbage;
                fault.status = 500;
            } else {
                fault.kind = FaultKind::Status;
                fault.status = kind;
                fault.body = R"({"error":"unauthorized"})";
            }
            m_server.addFault(fault);
            m_server.clearRequestLog();

            // Each computer runs once with the fault in place; the faults are then cleared so the
            // convergence runs below are clean.
            QList<RunResult> results = {s.a->sync(), s.b->sync()};
            m_server.clearFaults();
            // A file fetched only to check that the server still holds it
            // proves nothing when the server answers for that file alone.
            const TestSyncServer::LoggedRequest faulted = m_server.requestLog().value(k - 1);
            // check is true only for a garbage 500 on a blob download; that case may end with no
            // failed run at all.
            const bool check =
                kind == 500 && faulted.method == "GET" && faulted.path.startsWith("/api/v1/files/");
            int failed = 0;
            for (const RunResult& r : results) {
                // Each run reports exactly one finish, whether it succeeded or failed.
                QCOMPARE(r.finishedCount, 1);
                if (r.ok)
                    continue;
                ++failed;
                const QByteArray where = QByteArray::number(k) + ": " + r.error.toUtf8();
                // Dropped connections and 503 must count as offline with the offline text, 401 as
                // signed out, and a garbage 500 as neither, with the failing request named in the
                // message.
                if (kind == 503 || kind == int(FaultKind::Drop) || kind == int(FaultKind::DropAfterApply)) {
                    QVERIFY2(r.offline && !r.unauthorized, where.constData());
                    QCOMPARE(r.error, OfflineText);
                } else if (kind == 401) {
                    QVERIFY2(r.unauthorized && !r.offline, where.constData());
                    QCOMPARE(r.error, QString("This computer was signed out of sync."));
                } else {
                    QVERIFY2(!r.offline && !r.unauthorized, where.constData());
                    QVERIFY2(r.error.contains(" failed (HTTP 500)"), where.constData());
                }
            }
            // Exactly one of the two runs fails, since only one request was faulted. The exception
            // is the blob check above, where both runs may succeed.
            QVERIFY2(failed == 1 || (check && failed == 0),
                     qPrintable(QString("request %1 failed %2 runs").arg(k).arg(failed)));

            QString why;
            // After the fault both computers must reach the same files within five passes, and
            // every content that must survive is still somewhere on them.
            QVERIFY2(converge({s.a.get(), s.b.get()}, 5, &why),
                     qPrintable(QString("request %1: %2").arg(k).arg(why)));
            checkNothingLost(s);
            // A failed check inside checkNothingLost returns only from that helper, so the loop
            // would go on; this names the k at which it failed.
            if (QTest::currentTestFailed())
                qWarning() << "failed at request" << k;
        }
    }

    void crashAtEveryRequest()
    {
        // As in everyRequestFailsInTurn, a clean run gives how many requests a crash point can
        // fall on.
        int total = 0;
        {
            Scenario s = prepareScenario();
            m_server.clearRequestLog();
            QVERIFY(s.a->sync().ok);
            QVERIFY(s.b->sync().ok);
            total = m_server.requestCount();
        }

        for (int k = 1; k <= total; ++k) {
            Scenario s = prepareScenario();
            TestRoot* running = nullptr;
            QByteArray snapshot;
            bool taken = false;
            int seen = 0;
            // The hook runs before the server replies to each request. seen counts requests across
            // both runs, and at the k-th one the running root's state file is copied as it stood
            // before that reply.
            m_server.setPreReplyHook([&](const TestSyncServer::LoggedRequest&) {
                if (++seen == k && running) {
                    snapshot = TestEnv::readFile(running->statePath());
                    taken = true;
                }
            });
            // The state on disk when the computer "crashed" at request k is
            // what the next start finds; the local files stay as they are.
            for (TestRoot* root : {s.a.get(), s.b.get()}) {
                running = root;
                taken = false;
                root->sync();
                if (taken) {
                    QVERIFY(TestEnv::writeFile(root->statePath(), snapshot));
                    break;
                }
            }
            // The hook is removed before the convergence runs so later requests don't keep
            // counting.
            m_server.setPreReplyHook(nullptr);

            QString why;
            QVERIFY2(converge({s.a.get(), s.b.get()}, 5, &why),
                     qPrintable(QString("crash at %1: %2").arg(k).arg(why)));
            checkNothingLost(s);
        }
    }

    // A file the server can't serve (an error status of its own, a body that
    // does not match its digest) waits alone: every other change arrives
    // and goes up in the same run, the file is named, the cursor moves on,
    // and the name waits with any edit made here to it until the fault
    // clears. Past the bound of waiting names the reply ends the run as
    // before, with the cursor where it was.
    void oneBadBlobWaitsAlone_data()
    {
        // status 0 stands for a body that does not match its digest; any other value is the HTTP
        // status the blob request gets.
        QTest::addColumn<int>("status"); // 0: a wrong digest
        // known: whether bad.txt existed on both computers before the fault, so B holds a copy and
        // may edit it.
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("error");
        // pastTheBound is the message expected when the server wait budget is 0 and the bad blob
        // ends the run.
        QTest::addColumn<QString>("pastTheBound");
        const QString known = "Downloading \"Notes/bad.txt\" failed (HTTP %1); it, and any change "
                              "made here to it, waits for the next sync.";
        const QString fresh =
            "Downloading a new file failed (HTTP %1); it will be tried again at the next sync.";
        const QString corrupted =
            "A download was corrupted in transit; it will be retried next sync.";
        // Four rows for the statuses 500 and 403, each with a known and a new file, plus the two
        // wrong-digest rows: six rows in all.
        for (int status : {500, 403}) {
            const QString before = QString("Downloading a file failed (HTTP %1)").arg(status);
            QTest::addRow("%d, known file", status)
                << status << true << known.arg(status) << before;
            QTest::addRow("%d, new file", status) << status << false << fresh.arg(status) << before;
        }
        QTest::newRow("wrong digest, known file")
            << 0 << true
            << "The download of \"Notes/bad.txt\" was corrupted in transit; it, and any change made "
               "here to it, waits for the next sync."
            << corrupted;
        QTest::newRow("wrong digest, new file") << 0 << false << corrupted << corrupted;
    }
    void oneBadBlobWaitsAlone()
    {
        QFETCH(int, status);
        QFETCH(bool, known);
        QFETCH(QString, error);
        QFETCH(QString, pastTheBound);
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        const QString bad = "Notes/bad.txt";
        const QString name = a->serverName(bad);
        QVERIFY(a->write("Notes/other.txt", "other v1"));
        if (known)
            QVERIFY(a->write(bad, "bad v1"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);

        // A changes bad.txt and other.txt and adds later.txt, all uploaded. B adds mine.txt and,
        // when known, edits bad.txt without syncing.
        QVERIFY(a->write(bad, "bad v2 from A"));
        QVERIFY(a->write("Notes/other.txt", "other v2 from A"));
        QVERIFY(a->write("Notes/later.txt", "later from A"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->write("Notes/mine.txt", "mine from B"));
        if (known)
            QVERIFY(b->write(bad, "bad edited on B"));
        // The anchored pattern matches only the GET of this one blob. The two failing runs below
        // show the fault keeps applying until clearFaults.
        const QString pattern = "^/api/v1/files/" + name + "$";
        if (status)
            m_server.addFault(Fault::on(FaultKind::Status, "GET", pattern, status, {}, -1));
        else
            m_server.addFault(Fault::on(FaultKind::WrongDigest, "GET", pattern, 0, {}, -1));

        // Past the bound: the run ends as before and the cursor stays.
        const qint64 cursorBefore = readJson(b->statePath()).value("cursor").toInteger();
        b->engine().setServerWaitBudget(0);
        RunResult r = b->sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, pastTheBound);
        QCOMPARE(readJson(b->statePath()).value("cursor").toInteger(), cursorBefore);
        // The budget is put back to the engine's maximum for the runs that follow.
        b->engine().setServerWaitBudget(SyncEngine::MaxServerWaits);

        const qint64 head = m_server.head(account.email);
        // Two runs in a row: each fails naming the file, yet the other changes arrive, B's
        // unsynced edit of bad.txt stays untouched, the cursor reaches the head and the name waits
        // under "retry".
        for (int run = 0; run < 2; ++run) {
            r = b->sync();
            QVERIFY(!r.ok);
            QCOMPARE(r.error, error);
            QVERIFY(!r.offline);
            QCOMPARE(b->read("Notes/other.txt"), QByteArray("other v2 from A"));
            QCOMPARE(b->read("Notes/later.txt"), QByteArray("later from A"));
            // For a new file B never had, read returns an empty array: the bad blob was not
            // created there.
            QCOMPARE(b->read(bad), known ? QByteArray("bad edited on B") : QByteArray());
            const QJsonObject state = readJson(b->statePath());
            QVERIFY(state.value("cursor").toInteger() >= head);
            QVERIFY(state.value("retry").toObject().contains(name));
            // The edit here waits with it.
            QCOMPARE(a->syncedFiles().value(bad), QByteArray("bad v2 from A"));
            QVERIFY(a->sync().ok);
            QCOMPARE(a->read("Notes/mine.txt"), QByteArray("mine from B"));
        }

        // Once the fault clears, one run succeeds and drops "retry". After convergence A's v2 and,
        // when known, B's edit are both among the synced texts.
        m_server.clearFaults();
        r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(!readJson(b->statePath()).contains("retry"));
        QString why;
        QVERIFY2(converge({a.get(), b.get()}, 5, &why), qPrintable(why));
        const QList<QByteArray> texts = a->syncedFiles().values();
        QVERIFY(texts.contains("bad v2 from A"));
        if (known)
            QVERIFY(texts.contains("bad edited on B"));
    }

    // A computer killed right after it wrote a conflict copy, before its
    // state was saved and before anything of the run reached the server:
    // the next run finds the copy it already wrote and writes no second
    // one, so each text is kept once on both computers.
    void killedAfterACopyKeepsItOnce_data()
    {
        // olderDraft rolls the server back so A's newer draft meets an older server. The other row
        // has A and B each change the same file.
        QTest::addColumn<bool>("olderDraft");
        QTest::newRow("older draft in a reset run") << true;
        QTest::newRow("changed on both sides") << false;
    }
    void killedAfterACopyKeepsItOnce()
    {
        QFETCH(bool, olderDraft);
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        const QString path = "Sermons/f1.txt";
        QVERIFY(a->write(path, "draft one"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);

        // The computer whose run is cut short: A, which holds the newer draft in the rollback row,
        // or B, which holds the unsent edit in the other.
        TestRoot* subject = olderDraft ? a.get() : b.get();
        QByteArray localBefore;
        if (olderDraft) {
            // The snapshot holds the server with only draft one. A uploads draft two and four
            // edits of busy.txt, B fetches them, then the server is restored, so both computers
            // hold texts the server no longer has.
            const int backup = m_server.takeSnapshot(account.email);
            QVERIFY(a->write(path, "draft two, the newest"));
            for (int i = 0; i < 4; ++i) {
                QVERIFY(a->write("Notes/busy.txt", QByteArray::number(i)));
                QVERIFY(a->sync().ok);
            }
            QVERIFY(b->sync().ok);
            QVERIFY(m_server.restoreSnapshot(account.email, backup));
        } else {
            QVERIFY(a->write(path, "A's text"));
            QVERIFY(a->sync().ok);
            QVERIFY(b->write(path, "B's text"));
            // B's own text is kept so it can be written back after its first run replaced it.
            localBefore = b->read(path);
        }

        // The run as far as the copy: its state, the file it replaced and
        // the server go back to how they were before it.
        const QByteArray stateBefore = TestEnv::readFile(subject->statePath());
        const int serverBefore = m_server.takeSnapshot(account.email);
        subject->sync();
        const QMap<QString, QByteArray> afterFirst = subject->syncedFiles();
        // What the run left: A holds the file, busy.txt and the copy (3); B holds the file and the
        // copy (2). afterFirst is only used for this count.
        QCOMPARE(afterFirst.size(), subject == a.get() ? 3 : 2);
        // State and server go back to before the run, while the copy stays on disk. In the
        // both-sides row B's text is written back to the path, so the next run meets the same
        // conflict with the copy already present.
        QVERIFY(TestEnv::writeFile(subject->statePath(), stateBefore));
        QVERIFY(m_server.restoreSnapshot(account.email, serverBefore));
        if (!olderDraft)
            QVERIFY(subject->write(path, localBefore));

        // Three passes with the subject first; the test requires only the final agreement, not
        // that each run succeeds.
        for (int pass = 0; pass < 3; ++pass) {
            for (TestRoot* root : {subject, subject == a.get() ? b.get() : a.get()})
                root->sync();
        }
        QCOMPARE(a->syncedFiles(), b->syncedFiles());
        const QList<QByteArray> texts = a->syncedFiles().values();
        const QList<QByteArray> expected = olderDraft
            ? QList<QByteArray>{"draft one", "draft two, the newest"}
            : QList<QByteArray>{"A's text", "B's text"};
        // Each text exactly once: a second copy written by the repeated run would make a count of
        // 2.
        for (const QByteArray& text : expected)
            QVERIFY2(texts.count(text) == 1, text.constData());
    }

    void threeComputersConverge()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        auto c = newRoot(m_server, account, "PC-3");
        // Two changes per page, so the feed for three computers spans several pages.
        m_server.setPageSize(2);
        a->write("Notes/user_notes.xml", "MARK notes");
        b->write("Calendar/calendar_events.json", "MARK events");
        c->write("History/sermon_library.json", "MARK library");
        // A and C both create Notes/user_notes.xml with nothing synced, so whichever arrives
        // second meets an unsynced local file.
        c->write("Notes/user_notes.xml", "MARK notes from C");
        const Roots roots = {a.get(), b.get(), c.get()};
        // Computed before any run, so every one of the four contents counts as unsynced and must
        // survive.
        const QSet<QByteArray> must = unsyncedContents(roots);
        QString why;
        QVERIFY2(converge(roots, 5, &why), qPrintable(why));
        const QSet<QByteArray> all = everything(roots);
        for (const QByteArray& content : must)
            QVERIFY2(all.contains(content), content.constData());
        // C's notes were never synced when A's arrived: they became a
        // conflict copy beside A's, so four files travel.
        QCOMPARE(a->syncedFiles().size(), 4);
        QVERIFY(a->syncedFiles().values().contains("MARK notes from C"));

        // A second round: B deletes, C and A edit. Each change must reach the other two computers.
        b->remove("Calendar/calendar_events.json");
        c->write("History/sermon_library.json", "MARK library v2");
        a->write("Notes/user_notes.xml", "MARK notes v2");
        QVERIFY2(converge(roots, 5, &why), qPrintable(why));
        QVERIFY(!c->exists("Calendar/calendar_events.json"));
        QCOMPARE(b->read("History/sermon_library.json"), QByteArray("MARK library v2"));
        QCOMPARE(c->read("Notes/user_notes.xml"), QByteArray("MARK notes v2"));

        // The server never saw a path or a content.
        for (const auto& request : m_server.requestLog()) {
            QVERIFY(!request.path.contains("Notes") && !request.path.contains(".json"));
            QVERIFY(!request.body.contains("MARK") && !request.body.contains("user_notes"));
        }
        for (const QString& name : m_server.liveNames(account.email))
            QVERIFY(!m_server.blob(account.email, name).contains("MARK"));
    }

    void seededRandomEdits()
    {
        // The seed comes from QLY_SYNC_SEED when set, otherwise it is random; it is logged so a
        // failing run can be repeated.
        const quint32 seed = qEnvironmentVariableIsSet("QLY_SYNC_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("QLY_SYNC_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("random sync test seed: %u (set QLY_SYNC_SEED to repeat)", seed);
        QRandomGenerator random(seed);

        for (int trial = 0; trial < 6; ++trial) {
            const TestAccount account = newAccount(m_server);
            std::vector<std::unique_ptr<TestRoot>> owned;
            Roots roots;
            // Two or three computers and a page size of 1 to 4, drawn for each of the six trials.
            const int count = 2 + int(random.bounded(2));
            for (int i = 0; i < count; ++i) {
                owned.push_back(newRoot(m_server, account, QString("PC-%1").arg(i + 1)));
                roots.append(owned.back().get());
            }
            m_server.setPageSize(1 + int(random.bounded(4)));
            const QStringList paths = {"a.txt", "Notes/b.txt", "Notes/c.txt", "Sermons/d.odt",
                                       "Sermons/deep/e.odt", "f.json"};
            // serial makes every written content unique, so the lost-content check, which compares
            // bytes only, can tell writes apart.
            int serial = 0;
            for (int step = 0; step < 40; ++step) {
                TestRoot* root = roots.at(int(random.bounded(roots.size())));
                const QString path = paths.at(int(random.bounded(paths.size())));
                // action is 0 to 9: 0-3 write (40%), 4 remove (10%), 5-9 sync (50%). One sync in
                // four also gets a fault on one of its first six requests.
                const int action = int(random.bounded(10));
                const bool trace = qEnvironmentVariableIsSet("QLY_SYNC_TRACE");
                const int who = roots.indexOf(root);
                if (action < 4) {
                    root->write(path, QString("content %1 of %2").arg(++serial).arg(path).toUtf8());
                    if (trace) qInfo("%d: root %d writes %s = content %d", trial, who, qPrintable(path), serial);
                } else if (action < 5) {
                    const bool removed = root->remove(path);
                    if (trace) qInfo("%d: root %d removes %s (%d)", trial, who, qPrintable(path), removed);
                } else {
                    if (random.bounded(4) == 0) {
                        Fault fault;
                        const int k = int(random.bounded(3));
                        fault.kind = k == 0 ? FaultKind::Drop : k == 1 ? FaultKind::DropAfterApply
                                                                       : FaultKind::Status;
                        fault.status = 503;
                        fault.nth = 1 + int(random.bounded(6));
                        m_server.addFault(fault);
                    }
                    const RunResult r = root->sync();
                    if (trace) qInfo("%d: root %d syncs: %s changed %s", trial, who, r.ok ? "ok" : qPrintable(r.error), qPrintable(r.changedPaths.join(",")));
                    // A fault the run never reached is cleared so it can't hit the next computer's
                    // run.
                    m_server.clearFaults();
                }
            }
            // Taken after all random steps and before convergence: contents no state knows at this
            // point must survive the clean runs.
            const QSet<QByteArray> must = unsyncedContents(roots);

            QString why;
            QVERIFY2(converge(roots, 6, &why),
                     qPrintable(QString("seed %1 trial %2: %3").arg(seed).arg(trial).arg(why)));
            const QSet<QByteArray> all = everything(roots);
            for (const QByteArray& content : must)
                QVERIFY2(all.contains(content),
                         qPrintable(QString("seed %1 trial %2 lost %3").arg(seed).arg(trial).arg(
                             QString::fromUtf8(content))));
        }
    }

    void stopWhileARequestWaits()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        a->write("a.txt", "a");

        // The engine lives in a worker thread, as in the program. The thread's finished signal
        // deletes the engine there once the thread stops.
        SyncWorkerThread thread;
        auto* engine = new SyncEngine;
        engine->moveToThread(&thread);
        connect(&thread, &QThread::finished, engine, &QObject::deleteLater);
        thread.start();
        QSignalSpy finished(engine, &SyncEngine::finished);

        // The server holds any GET of the changes feed without answering, so the run waits on it.
        Fault hold;
        hold.kind = FaultKind::Hold;
        hold.method = "GET";
        hold.pathPattern = "^/api/v1/changes";
        m_server.addFault(hold);
        const SyncJob job = a->job();
        // run is queued into the engine's thread with a copy of the job. QTRY_COMPARE then waits
        // until the server holds that request.
        QMetaObject::invokeMethod(engine, [engine, job] { engine->run(job); }, Qt::QueuedConnection);
        QTRY_COMPARE(m_server.heldCount(), 1);

        QElapsedTimer timer;
        timer.start();
        // cancel is called from the test thread while the run waits. finished must arrive within a
        // second, long before the held request would be answered.
        engine->cancel();
        QVERIFY(finished.wait(1000));
        QVERIFY(timer.elapsed() < 1000);
        const QList<QVariant> args = finished.takeFirst();
        // Argument 0 is success and 1 the message, as their checks show.
        QCOMPARE(args.at(0).toBool(), false);
        QCOMPARE(args.at(1).toString(), QString("Sync was stopped."));
        QCOMPARE(args.at(4).toBool(), false);  // not offline
        // The held request is released only after the finish, so the stop did not depend on it.
        m_server.releaseHeld();

        // The same engine runs again normally afterwards.
        m_server.clearFaults();
        // The same engine, run again with no fault, uploads a.txt: one live name.
        QMetaObject::invokeMethod(engine, [engine, job] { engine->run(job); }, Qt::QueuedConnection);
        QVERIFY(finished.wait(10000));
        QVERIFY2(finished.takeFirst().at(0).toBool(), "second run failed");
        QCOMPARE(m_server.liveNames(account.email).size(), 1);

        // Quitting the thread also deletes the engine through the connection above.
        thread.quit();
        QVERIFY(thread.wait(5000));
    }

    void requestThatHangsTimesOut()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        // A 300 ms transfer timeout against a 3000 ms delay: the run must end well before the
        // delay, and a timed-out request counts as offline.
        a->engine().setTransferTimeout(300);
        Fault delay;
        delay.kind = FaultKind::Delay;
        delay.delayMs = 3000;
        delay.method = "GET";
        delay.pathPattern = "^/api/v1/changes";
        m_server.addFault(delay);
        QElapsedTimer timer;
        timer.start();
        const RunResult r = a->sync();
        QVERIFY(timer.elapsed() < 2500);
        QVERIFY(!r.ok);
        QVERIFY(r.offline);
        QCOMPARE(r.error, OfflineText);
    }
    // Copies of replaced files held to a size: oldest run first, while the
    // newest copy of each path, a copy of a file made at start-up, folders
    // this program did not mark and the run under way stay.
    void replacedCopiesBoundedBySize()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        // A budget of 1024 KiB and copies of 200 KiB: five copies (1000 KiB) fit and a sixth does
        // not. Twenty runs would leave 4000 KiB of copies if nothing were removed.
        const qint64 budget = 1024 * 1024;
        const qint64 copySize = 200 * 1024;
        b->engine().setReplacedCopiesBudget(budget);
        const QString path = "Notes/big.txt";
        const auto text = [&](int n) { return QByteArray(copySize, char('a' + n % 26)); };
        QVERIFY(a->write(path, text(0)));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);

        const QString base = "Cache/replaced-by-sync/";
        // A folder without a .replaced-copies marker: never removed and left out of the measured
        // size.
        QVERIFY(b->write(base + "unmarked/" + path, QByteArray(copySize, 'u')));
        // A marked folder named like an old run that holds a settings file. Its 200 KiB counts
        // toward the sum, yet it is still there at the end.
        QVERIFY(b->write(base + "2000-01-01 00.00.00/.replaced-copies", ""));
        QVERIFY(b->write(base + "2000-01-01 00.00.00/Settings/settings.ini",
                         QByteArray(copySize, 's')));
        // A marked folder whose marker is set 40 days back; it is gone by the end.
        QVERIFY(b->write(base + "aged/.replaced-copies", ""));
        QVERIFY(b->write(base + "aged/Notes/small.txt", "small"));
        {
            QFile marker(b->abs(base + "aged/.replaced-copies"));
            QVERIFY(marker.open(QIODevice::ReadWrite));
            QVERIFY(marker.setFileTime(QDateTime::currentDateTime().addDays(-40),
                                       QFileDevice::FileModificationTime));
        }

        const QDateTime start = QDateTime::currentDateTime();
        QStringList runFolders;
        for (int run = 1; run <= 20; ++run) {
            QVERIFY(a->write(path, text(run)));
            QVERIFY(a->sync().ok);
            // Each run gets its own time, 60 s after the last, so each run's copies go to a folder
            // named by that time in the format below.
            const QDateTime at = start.addSecs(60 * run);
            b->setNow(at);
            const RunResult r = b->sync();
            QVERIFY2(r.ok, qPrintable(r.error));
            const QString folder = base + at.toString("yyyy-MM-dd HH.mm.ss");
            runFolders.append(folder);
            // This run's copy is there whatever the budget.
            QCOMPARE(b->read(folder + "/" + path), text(run - 1));

            // marked sums every file under the replaced copies except the unmarked folder. The
            // bound allows one copy over the budget, 1224 KiB, since the current run's copy stays
            // whatever the budget.
            qint64 marked = 0;
            const QMap<QString, QByteArray> all = b->allFiles();
            for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
                if (it.key().startsWith(base) && !it.key().startsWith(base + "unmarked/"))
                    marked += it.value().size();
            }
            QVERIFY2(marked <= budget + copySize, qPrintable(QString::number(marked)));
        }
        // The oldest went first: what is left is the latest runs' folders.
        int kept = 0;
        // Counting back from the newest run while its folder exists; every older folder must then
        // be gone, which shows the oldest runs went first.
        for (int i = runFolders.size() - 1; i >= 0 && b->exists(runFolders.at(i)); --i)
            ++kept;
        QVERIFY(kept >= 4);
        for (int i = 0; i < runFolders.size() - kept; ++i)
            QVERIFY2(!b->exists(runFolders.at(i)), qPrintable(runFolders.at(i)));
        QCOMPARE(b->read(base + "unmarked/" + path), QByteArray(copySize, 'u'));
        QCOMPARE(b->read(base + "2000-01-01 00.00.00/Settings/settings.ini"),
                 QByteArray(copySize, 's'));
        QVERIFY(!b->exists(base + "aged"));
        // The live file holds the last text, the 20th.
        QCOMPARE(b->read(path), text(20));
    }

    // A state file that can't be a state (over the budget, a FIFO, a
    // folder) is never opened: set aside, the run starts empty and ends,
    // and every text ends on both computers.
    void stateOverBudgetIsSetAside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("larger than the budget") << "large";
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a folder") << "folder";
    }
    void stateOverBudgetIsSetAside()
    {
        QFETCH(QString, kind);
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        // A 64 KiB budget; the "large" row writes a state of about 100 KiB.
        b->engine().setStateBudget(64 * 1024);
        QVERIFY(a->write("Notes/shared.txt", "shared"));
        QVERIFY(a->write("Notes/other.txt", "other"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);

        const QString state = b->statePath();
        // The old state is removed first so mkfifo and mkpath can create their kinds of file at
        // its path.
        QVERIFY(QFile::remove(state));
        if (kind == "large") {
            QVERIFY(TestEnv::writeFile(
                state, "{\"cursor\":0,\"pad\":\"" + QByteArray(100 * 1024, 'x') + "\"}"));
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(state).constData(), 0600), 0);
        } else {
            QVERIFY(QDir().mkpath(state + "/inside"));
        }
        // Both computers change things after the state was lost. A's edit goes up before B runs.
        QVERIFY(b->write("Notes/shared.txt", "edited on PC-2"));
        QVERIFY(b->write("Notes/new.txt", "new on PC-2"));
        QVERIFY(a->write("Notes/other.txt", "edited on PC-1"));
        QVERIFY(a->sync().ok);

        const RunResult r = b->sync();
        // The progress message appears exactly once in the run.
        QCOMPARE(r.progress.count("This computer's sync records could not be read, so every file "
                                  "was compared again."),
                 1);
        const QFileInfo aside(state + ".set-aside");
        // The set-aside keeps its kind: a FIFO exists but is not a regular file, a folder stays a
        // folder, the large file stays a file. A new regular state file is written in its place.
        QVERIFY(kind == "fifo"         ? !aside.isFile() && aside.exists()
                    : kind == "folder" ? aside.isDir()
                                       : aside.isFile());
        QVERIFY(QFileInfo(state).isFile());
        // A, B, A: B's uploads reach A, and A's last run lets A's view match B's.
        for (TestRoot* root : {a.get(), b.get(), a.get()})
            root->sync();
        QCOMPARE(a->syncedFiles(), b->syncedFiles());
        const QList<QByteArray> texts = b->syncedFiles().values();
        // Every text, the overwritten originals included, must be among the synced files on both
        // computers.
        for (const QByteArray& t : {QByteArray("shared"), QByteArray("edited on PC-2"),
                                    QByteArray("new on PC-2"), QByteArray("edited on PC-1")})
            QVERIFY2(texts.contains(t), t.constData());
        // Without records the older text here is a differing one: kept as a copy.
        QCOMPARE(b->read("Notes/other.txt"), QByteArray("edited on PC-1"));
    }

    // A run stopped right after each local step of a record store's merge
    // (the copy of this computer's losing records, its bytes kept in the
    // cache, the merge at the path, the kept text): the next runs end with
    // the stores an unbroken run gives, and this computer's conflicting
    // record is in exactly one copy.
    void mergeStoppedAtEveryStep_data()
    {
        QTest::addColumn<int>("step");
        // -1 never matches a step, so that row runs the merge unbroken as a reference.
        QTest::newRow("never stopped") << -1;
        QTest::newRow("after the copy") << int(SyncEngine::MergeStep::Copy);
        QTest::newRow("after the replaced bytes") << int(SyncEngine::MergeStep::Replaced);
        QTest::newRow("after the merge") << int(SyncEngine::MergeStep::Merged);
        QTest::newRow("after the kept text") << int(SyncEngine::MergeStep::Base);
    }

    void mergeStoppedAtEveryStep()
    {
        QFETCH(int, step);
        const QString events = "Calendar/calendar_events.json";
        const QString planner = "Calendar/day_planner.json";
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        // Both computers start with one event and an empty planner. A and B then change e1
        // differently and each add their own event and planner day; only A uploads.
        QVERIFY(a->write(events, R"j([{"id":"e1","title":"Visit","date":"2024-03-05"}])j"));
        QVERIFY(a->write(planner, R"j({"days":{},"version":1})j"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);
        QVERIFY(a->write(events, R"j([{"id":"e1","title":"Visit Anna","date":"2024-03-05"},{"id":"e2","title":"Week of A","date":"2024-03-11"}])j"));
        QVERIFY(a->write(planner, R"j({"days":{"2024-03-11":{"notes":"A"}},"version":1})j"));
        QVERIFY(b->write(events, R"j([{"id":"e1","title":"Visit Ben","date":"2024-03-05"},{"id":"e3","title":"Week of B","date":"2024-03-18"}])j"));
        QVERIFY(b->write(planner, R"j({"days":{"2024-03-18":{"notes":"B"}},"version":1})j"));
        QVERIFY(a->sync().ok);

        // Stopped there: what is on disk at that moment is what the next
        // start finds, and nothing after it reaches the server.
        QMap<QString, QByteArray> files;
        QByteArray state;
        QMap<QString, QByteArray> bases;
        bool stopped = false;
        const QString basesFolder = SyncEngine::basesFolder(b->statePath());
        // The hook fires once, for the events store at the chosen step. It copies B's files, state
        // and kept texts as they are at that moment, then adds a dropping fault.
        b->engine().setAfterMergeStep([&](const QString& path, SyncEngine::MergeStep at) {
            if (stopped || path != events || int(at) != step)
                return;
            stopped = true;
            files = readTree(b->root());
            state = TestEnv::readFile(b->statePath());
            bases = readTree(basesFolder);
            m_server.addFault(Fault::on(FaultKind::Drop, QByteArray(), QString(), 0, {}, -1));
        });
        // A fixed clock for B's run.
        b->setNow(QDateTime(QDate(2024, 3, 31), QTime(10, 15)));
        b->sync();
        b->engine().setAfterMergeStep(nullptr);
        m_server.clearFaults();
        QCOMPARE(stopped, step >= 0);
        // The stop is reproduced: B's tree is wiped and rewritten from the copy, and the state and
        // kept-texts folder are put back as they were at that step.
        if (stopped) {
            QVERIFY(QDir(b->root()).removeRecursively());
            for (auto it = files.begin(); it != files.end(); ++it)
                QVERIFY(TestEnv::writeFile(b->abs(it.key()), it.value()));
            QVERIFY(TestEnv::writeFile(b->statePath(), state));
            QVERIFY(SyncEngine::removeBasesFolder(basesFolder));
            for (auto it = bases.begin(); it != bases.end(); ++it)
                QVERIFY(TestEnv::writeFile(basesFolder + "/" + it.key(), it.value()));
        }

        QString why;
        // B runs first so it starts from the stopped state.
        QVERIFY2(converge({b.get(), a.get()}, 5, &why), qPrintable(why));
        for (TestRoot* root : {a.get(), b.get()}) {
            const QJsonArray stored = QJsonDocument::fromJson(root->read(events)).array();
            QStringList titles;
            for (const QJsonValue& value : stored)
                titles.append(value.toObject().value("title").toString());
            // The merged store keeps A's title for e1 and both added events. The planner holds
            // both days.
            QCOMPARE(titles, QStringList({"Visit Anna", "Week of A", "Week of B"}));
            const QJsonObject days =
                QJsonDocument::fromJson(root->read(planner)).object().value("days").toObject();
            QCOMPARE(days.keys(), QStringList({"2024-03-11", "2024-03-18"}));
            int copies = 0;
            const QMap<QString, QByteArray> synced = root->syncedFiles();
            for (auto it = synced.begin(); it != synced.end(); ++it) {
                // Exactly one file other than the store holds B's losing "Visit Ben". It is named
                // as a conflict copy from PC-2 and holds only that record, not B's added event.
                if (it.key() != events && it.value().contains("Visit Ben")) {
                    ++copies;
                    QVERIFY2(it.key().startsWith("Calendar/calendar_events (conflict from PC-2 "),
                             qPrintable(it.key()));
                    QVERIFY(!it.value().contains("Week of B"));
                }
            }
            QCOMPARE(copies, 1);
        }
        // The kept texts are those the entries name.
        const QJsonObject entries = readJson(b->statePath()).value("files").toObject();
        QStringList named;
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            const QString path = it.value().toObject().value("path").toString();
            if (path == events || path == planner)
                named.append(it.key() + "." + it.value().toObject().value("hash").toString());
        }
        named.sort();
        QStringList kept = QDir(basesFolder).entryList(QDir::Files | QDir::Hidden);
        kept.sort();
        QCOMPARE(kept, named);
    }
};

QTEST_GUILESS_MAIN(TestSyncEngineFaults)
#include "tst_syncengine_faults.moc"
