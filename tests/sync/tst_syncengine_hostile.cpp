// A server that lies: bad names in the feed, payloads whose paths lead out of
// the data root, tampered or foreign blobs, wrong digests and feeds that never
// end. Nothing may be written where it must not, and every run must end.

#include "loopbackhttpserver.h"
#include "sync/syncengine.h"
#include "sync/syncpayload.h"
#include "synctestsupport.h"
#include "testenv.h"
#include "testsyncserver.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <QUrlQuery>

using namespace SyncTest;
using Fault = TestSyncServer::Fault;
using FaultKind = TestSyncServer::FaultKind;

namespace {

// Progress text the engine shows when it drops a server file it cannot read; the tests count it to
// check it appears once per run, whether one file or hundreds were skipped.
const char* const SkipLine = "Skipped a file that couldn't be decrypted.";
// Expected error when the page budget set by setFeedPageBudget runs out while the server still
// answers "more"; the cursor saved so far lets the next run go on from there.
const QString FeedTooLongText = QStringLiteral(
    "The server's list of changes is longer than one sync reads; the rest follows at the next sync.");
// Expected error of tricklingRepliesEnd, where a reply keeps sending bytes but never finishes
// before the whole-request deadline.
const QString TooSlowText = QStringLiteral(
    "The sync server answered too slowly, so this sync stopped. It will try again later.");
// Expected run error whenever a download is refused as unreadable: hostile paths inside a payload,
// tampered or foreign blobs, unsealed junk and oversized blobs all end with this one text.
const QString RefusedText =
    QStringLiteral("A file from another computer couldn't be read here, so it wasn't downloaded.");

// Replaces the feed reply for GET requests whose path matches ^/api/v1/changes with a 200 and the
// given body. times says how many matching requests it covers: 1 by default, and the endless rows
// of brokenFeedsEnd pass -1. Callers set nth on the result to pick which feed request it starts
// at.
Fault feedFault(const QByteArray& body, int times = 1)
{
    return Fault::on(FaultKind::Status, "GET", "^/api/v1/changes", 200, body, times);
}

// Builds one feed page as compact JSON with changes, cursor and more keys; for example page({}, 5)
// gives {"changes":[],"cursor":5,"more":false}.
QByteArray page(const QJsonArray& changes, qint64 cursor, bool more = false)
{
    return QJsonDocument(QJsonObject{{"changes", changes}, {"cursor", cursor}, {"more", more}})
        .toJson(QJsonDocument::Compact);
}

qint64 sinceOf(const LoopbackHttpServer::Request& request)
{
    // Reads the since query item, the cursor the engine asked from. A missing or non-numeric value
    // comes back as 0 because toLongLong fails that way, so a first request with no cursor also
    // counts as 0.
    return QUrlQuery(request.query).queryItemValue("since").toLongLong();
}

// The silence time-out of the slow-reply tests: far above the pauses the
// servers make, so that only the whole-request deadline can end a request.
constexpr int SlowTimeoutMs = 1000;

} // namespace

// Each slot builds its own accounts and roots against the one shared m_server, and init resets the
// faults and request log between tests. Tests that need full control of every reply start their
// own LoopbackHttpServer and hand-written handler instead.
class TestSyncEngineHostile : public QObject
{
    Q_OBJECT
    TestSyncServer m_server;

    // Everything outside the roots that a hostile path could reach.
    QString outside() const { return TestEnv::home() + "/outside"; }

private slots:
    void initTestCase()
    {
        // Runs once before every slot; the shared server must be listening before any newAccount
        // or newRoot call uses it.
        TestEnv::prepare();
        bypassProxies();
        QVERIFY(m_server.start());
    }

    void init()
    {
        // Faults left over from a test that ended on a failed check would otherwise answer
        // requests in the next test, so they are cleared before every test function and every data
        // row.
        m_server.clearFaults();
        m_server.clearRequestLog();
        // payloadPathsStayInside writes outside/target on each row, so the directory is rebuilt
        // empty; the check that outside holds only target depends on this.
        QDir(outside()).removeRecursively();
        QVERIFY(QDir().mkpath(outside()));
    }

    void badFeedNamesNeverReachARequest()
    {
        // Feeds seven entries, and none of them may be taken as a server file name: a parent step,
        // 42 letters, a slash, a 43-character name starting with ..%2F, a number, 43 dots marked
        // deleted, and a bare string in place of an object.
        const TestAccount account = newAccount(m_server);
        auto b = newRoot(m_server, account);
        const QJsonArray changes{
            QJsonObject{{"name", "../x"}, {"version", 1}},
            QJsonObject{{"name", QString(42, 'A')}, {"version", 2}},
            QJsonObject{{"name", "a/b"}, {"version", 3}},
            QJsonObject{{"name", QString("..%2Fx").leftJustified(43, 'A')}, {"version", 4}},
            QJsonObject{{"name", 5}, {"version", 5}},
            QJsonObject{{"name", QString(43, '.')}, {"version", 6}, {"deleted", true}},
            QJsonValue("not an object")};
        // The fault answers only the first feed request, with cursor 0 and more unset, so the run
        // reads this single page.
        m_server.addFault(feedFault(page(changes, 0)));

        LogLines log;
        // A bad name is skipped, not fatal: the run still has to report success.
        const RunResult r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        // Said once, and counted in one log line.
        QCOMPARE(r.progress.count(SkipLine), 1);
        // The count of 7 covers every entry, including the non-object and the deletion, so all
        // reasons of this kind share one summary line.
        QCOMPARE(log.startingWith("Sync skipped"),
                 QStringList({"Sync skipped 7 server file(s) (not a server file name)."}));
        // Not one blob download may be asked for, and no request path may carry a parent step or
        // the slash from the feed.
        QCOMPARE(countRequests(m_server, "GET", "/api/v1/files/"), 0);
        for (const auto& request : m_server.requestLog())
            QVERIFY2(!request.path.contains("..") && !request.path.contains("a/b"), qPrintable(request.path));
        // The state records no file for any of the skipped names.
        QVERIFY(readJson(b->statePath()).value("files").toObject().isEmpty());
    }

    void payloadPathsStayInside_data()
    {
        QTest::addColumn<QString>("path");
        // Rows with an empty error expect RefusedText, a skip line and the cursor moved to the
        // server head; rows with a text expect exactly that run error.
        QTest::addColumn<QString>("error"); // empty: the download is refused as unreadable
        QTest::newRow("parent") << "../x" << "";
        QTest::newRow("deep parent") << "Notes/../../outside/x" << "";
        QTest::newRow("absolute") << "/abs" << "";
        QTest::newRow("backslash") << "a\\b" << "";
        QTest::newRow("drive") << "D:/a" << "";
        // Cache and Settings/this-computer.ini are places under the root that a download must not
        // fill, even though the path stays inside the root.
        QTest::newRow("cache") << "Cache/x" << "";
        QTest::newRow("this computer") << "Settings/this-computer.ini" << "";
        QTest::newRow("device name")
            << "con.txt"
            << "A file from another computer has a name this computer can't use, so it wasn't downloaded.";
        // The last two rows rely on the symbolic links the test makes in b before syncing, so the
        // refusal comes from finding a real link on disk.
        QTest::newRow("through a linked folder")
            << "link/x"
            << "Couldn't save \"link/x\" here: \"link\" is a symbolic link, and sync never writes "
               "through links.";
        QTest::newRow("onto a link")
            << "linkfile"
            << "Couldn't save \"linkfile\" here: \"linkfile\" is a symbolic link, and sync never "
               "writes through links.";
    }
    void payloadPathsStayInside()
    {
        QFETCH(QString, path);
        QFETCH(QString, error);
        const TestAccount account = newAccount(m_server);
        // a only seals the hostile payload; b is the root whose disk is checked.
        auto a = newRoot(m_server, account);
        auto b = newRoot(m_server, account);
        // b's link points at the outside directory and linkfile at outside/target, so a write
        // through either would land outside the root.
        QVERIFY(QFile::link(outside(), b->abs("link")));
        QVERIFY(TestEnv::writeFile(outside() + "/target", "outside"));
        QVERIFY(QFile::link(outside() + "/target", b->abs("linkfile")));

        // The blob is sealed correctly for this account under a valid server name; only the path
        // written inside the payload is hostile.
        const QString name = a->serverName(path);
        // putBlob returns the new version, and a positive value shows the server stored it.
        QVERIFY(m_server.putBlob(account.email, name, a->sealFor(name, path, "hostile")) > 0);
        const RunResult r = b->sync();
        // Every row fails the run, whichever way the path is refused.
        QVERIFY(!r.ok);
        if (error.isEmpty()) {
            QVERIFY(r.progress.contains(SkipLine));
            QCOMPARE(r.error, RefusedText);
            // Refused, not held: the cursor moved past it.
            QCOMPARE(readJson(b->statePath()).value("cursor").toInteger(),
                     m_server.head(account.email));
        } else {
            QCOMPARE(r.error, error);
        }
        QVERIFY(r.changedPaths.isEmpty());

        // Nothing outside the root, nothing in excluded places, nothing inside.
        QCOMPARE(readTree(outside()), (QMap<QString, QByteArray>{{"target", "outside"}}));
        // The home directory's x, where the parent rows point, must not exist or must be empty.
        QCOMPARE(readTree(TestEnv::home() + "/x").size(), 0);
        const QMap<QString, QByteArray> inside = b->allFiles();
        // No file anywhere under the root, Cache and Settings included, may hold the hostile
        // bytes.
        for (auto it = inside.begin(); it != inside.end(); ++it)
            QVERIFY2(it.value() != "hostile", qPrintable(it.key()));
        // The absolute row must not have created /abs at the filesystem root.
        QVERIFY(!QFile::exists("/abs"));
    }

    void tamperedAndForeignBlobsWriteNothing_data()
    {
        // Each row gives b a blob for two.txt, or for both names, that it must refuse as
        // unreadable.
        QTest::addColumn<QString>("how");
        QTest::newRow("flipped byte") << "flip";
        QTest::newRow("moved blob") << "moved";
        QTest::newRow("another account's blob") << "foreign";
        QTest::newRow("sealed for this name, other path inside") << "mismatch";
        QTest::newRow("server serves another name's blob") << "serveOtherName";
        QTest::newRow("server serves another account's blob") << "serveOtherAccount";
    }
    void tamperedAndForeignBlobsWriteNothing()
    {
        QFETCH(QString, how);
        const TestAccount account = newAccount(m_server);
        const TestAccount stranger = newAccount(m_server);
        auto a = newRoot(m_server, account);
        auto b = newRoot(m_server, account);
        auto s = newRoot(m_server, stranger);
        // a uploads a real one.txt under this account; the stranger uploads theirs.txt under
        // another account, whose key b does not have.
        QVERIFY(a->write("one.txt", "one"));
        QVERIFY(a->sync().ok);
        QVERIFY(s->write("theirs.txt", "hostile"));
        QVERIFY(s->sync().ok);

        // two.txt is not written yet in the first four rows, so its name exists on the server only
        // through the putBlob calls below.
        const QString one = a->serverName("one.txt");
        const QString two = a->serverName("two.txt");
        if (how == "flip") {
            QByteArray blob = m_server.blob(account.email, one);
            // Flips the lowest bit of the middle byte, for example 0x41 to 0x40, and stores the
            // damaged blob under both names, so b can restore neither file.
            blob[blob.size() / 2] = char(blob[blob.size() / 2] ^ 0x01);
            m_server.putBlob(account.email, two, blob);
            m_server.putBlob(account.email, one, blob);
        } else if (how == "moved") {
            // A valid blob of this account, but sealed for one.txt's name, now stored at two.txt's
            // name.
            m_server.putBlob(account.email, two, m_server.blob(account.email, one));
        } else if (how == "foreign") {
            m_server.putBlob(account.email, two,
                             m_server.blob(stranger.email, s->serverName("theirs.txt")));
        } else if (how == "mismatch") {
            // Sealed for two.txt's name, but the path inside says one.txt and the content is
            // hostile, so taking it would overwrite one.txt.
            m_server.putBlob(account.email, two, a->sealFor(two, "one.txt", "hostile"));
        } else {
            // These rows upload a real two.txt first; then a fault with times -1 answers every
            // file download with another name's or another account's blob.
            QVERIFY(a->write("two.txt", "two"));
            QVERIFY(a->sync().ok);
            Fault fault;
            fault.kind = how == "serveOtherName" ? FaultKind::OtherNameBlob : FaultKind::OtherAccountBlob;
            fault.method = "GET";
            fault.pathPattern = "^/api/v1/files/";
            fault.times = -1;
            m_server.addFault(fault);
        }

        // b has never synced, so every file it meets is a new download.
        const RunResult r = b->sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, RefusedText);
        const QMap<QString, QByteArray> files = b->allFiles();
        for (auto it = files.begin(); it != files.end(); ++it) {
            QVERIFY2(it.value() != "hostile", qPrintable(it.key()));
            // Only the two expected names and the .qly-sync-root marker may exist; anything else
            // would mean a payload path was followed.
            QVERIFY2(it.key() == "one.txt" || it.key() == "two.txt" || it.key() == ".qly-sync-root",
                     qPrintable(it.key()));
        }
        // In these rows one.txt's own blob reached b untouched, so it must have been written
        // normally beside the refusal.
        if (how != "flip" && how != "serveOtherName" && how != "serveOtherAccount")
            QCOMPARE(b->read("one.txt"), QByteArray("one"));
        // two.txt is refused in every row, so it never appears on b.
        QVERIFY(!b->exists("two.txt"));
        QVERIFY(r.progress.contains(SkipLine));
    }

    // A damaged version on the server is refused, and the next edit here is
    // uploaded over it instead of being turned away again and again.
    void editAfterADamagedVersionReachesTheOthers()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        QVERIFY(a->write("Notes/a.txt", "first"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);

        // Flips one bit in the middle of the current blob and stores it as a newer version of the
        // same name.
        const QString name = a->serverName("Notes/a.txt");
        QByteArray damaged = m_server.blob(account.email, name);
        damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x01);
        QVERIFY(m_server.putBlob(account.email, name, damaged) > 0);
        // b refuses the damaged version and keeps the text it already had.
        RunResult r = b->sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, RefusedText);
        QCOMPARE(b->read("Notes/a.txt"), QByteArray("first"));

        QVERIFY(b->write("Notes/a.txt", "edited on B"));
        // Clearing the log makes the PUT count below cover only b's next run.
        m_server.clearRequestLog();
        r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        // Exactly one upload: the edit replaces the damaged version instead of being held back by
        // it.
        QCOMPARE(countRequests(m_server, "PUT", "/api/v1/files/"), 1);
        r = a->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(a->read("Notes/a.txt"), QByteArray("edited on B"));
    }

    // An earlier blob stored again as a new version: the newest text stays
    // in place everywhere, the old one survives as a conflict copy.
    void replayedOldVersionKeepsTheNewest()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        const QString name = a->serverName("Notes/a.txt");
        QVERIFY(a->write("Notes/a.txt", "version one"));
        QVERIFY(a->sync().ok);
        // The blob of version one is saved before version two replaces it, so it can be replayed
        // later.
        const QByteArray first = m_server.blob(account.email, name);
        QVERIFY(b->sync().ok);
        QVERIFY(a->write("Notes/a.txt", "version two"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);
        QCOMPARE(b->read("Notes/a.txt"), QByteArray("version two"));

        // Storing the old blob again makes it the server's newest version, though its text is
        // older than what a holds.
        QVERIFY(m_server.putBlob(account.email, name, first) > 0);
        const RunResult r = a->sync();
        QVERIFY(!r.ok);
        // filter keeps the changed paths that contain "(conflict from "; value(0) gives an empty
        // string when there are none, which the next check catches.
        const QString keptCopy = r.changedPaths.filter("(conflict from ").value(0);
        QVERIFY2(!keptCopy.isEmpty(), qPrintable(r.changedPaths.join(", ")));
        QCOMPARE(r.error,
                 QString("An older copy of \"Notes/a.txt\" came from the server; it was kept "
                         "as \"%1\".")
                     .arg(keptCopy));
        // Two passes over b, then a, let the kept copy and the newest text spread, and each of
        // these runs must succeed.
        for (int pass = 0; pass < 2; ++pass) {
            for (TestRoot* root : {b.get(), a.get()}) {
                const RunResult again = root->sync();
                QVERIFY2(again.ok, qPrintable(again.error));
            }
        }

        for (TestRoot* root : {a.get(), b.get()}) {
            const QMap<QString, QByteArray> files = root->syncedFiles();
            QCOMPARE(files.value("Notes/a.txt"), QByteArray("version two"));
            QCOMPARE(files.size(), 2);
            // With exactly two synced files, the key that isn't the note is the kept copy.
            const QString copy =
                files.lastKey() == "Notes/a.txt" ? files.firstKey() : files.lastKey();
            // The copy's name carries PC-1, the name given to a, the root that made it.
            QVERIFY2(copy.startsWith("Notes/a (conflict from PC-1 "), qPrintable(copy));
            QCOMPARE(files.value(copy), QByteArray("version one"));
        }
    }

    // A deleted note's old blob stored again: neither computer brings it
    // back or moves anything more to its sync trash, each says so once,
    // and the next replay is refused the same way.
    void deletedNoteStaysDeleted()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        const QString path = "Notes/gone.txt";
        const QString name = a->serverName(path);
        QVERIFY(a->write(path, "an old note"));
        QVERIFY(a->sync().ok);
        // The blob of the note is saved before the deletion, ready for the replays.
        const QByteArray old = m_server.blob(account.email, name);
        QVERIFY(b->sync().ok);
        QVERIFY(a->remove(path));
        // a deletes, b learns of it, and a syncs again, so both roots agree on the deletion before
        // any replay.
        for (TestRoot* root : {a.get(), b.get(), a.get()})
            QVERIFY(root->sync().ok);
        QVERIFY(!b->exists(path));
        // A snapshot of b's whole tree, sync trash included, to show later that the replays moved
        // nothing there.
        const QMap<QString, QByteArray> trashBefore = b->allFiles();

        for (int replay = 0; replay < 2; ++replay) {
            // Each replay stores the old blob as a new version, and both roots meet it.
            QVERIFY(m_server.putBlob(account.email, name, old) > 0);
            for (TestRoot* root : {a.get(), b.get()}) {
                const RunResult r = root->sync();
                QVERIFY(!r.ok);
                QCOMPARE(r.error, QString("An old copy of \"Notes/gone.txt\", deleted since, "
                                          "came from the server; it was not restored."));
                QVERIFY(r.changedPaths.isEmpty());
                QVERIFY(!root->exists(path));
                // The run right after a refusal succeeds, so the refusal is said once per replay,
                // not on every run.
                const RunResult next = root->sync();
                QVERIFY2(next.ok, qPrintable(next.error));
            }
        }
        // b's tree is exactly as before the replays, so nothing went to its trash.
        QCOMPARE(b->allFiles(), trashBefore);
        QVERIFY(a->syncedFiles().isEmpty());
        // The server's live names for the account come down to this one name, the one the replays
        // stored.
        QCOMPARE(m_server.liveNames(account.email), QStringList({name}));
    }

    // An old blob listed again and again, in two runs: one conflict copy in
    // all, and the newest text stays in place and on the server.
    void oldBlobListedOverAndOverKeepsOneCopy()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        const QString path = "Notes/a.txt";
        const QString name = a->serverName(path);
        QVERIFY(a->write(path, "version one"));
        QVERIFY(a->sync().ok);
        const QByteArray first = m_server.blob(account.email, name);
        QVERIFY(a->write(path, "version two"));
        QVERIFY(a->sync().ok);

        for (int run = 0; run < 2; ++run) {
            QJsonArray listed;
            qint64 version = 0;
            // Forty new versions of the old blob, each listed on one page; version ends as the
            // newest, and it becomes the page's cursor.
            for (int i = 0; i < 40; ++i) {
                version = m_server.putBlob(account.email, name, first);
                listed.append(QJsonObject{{"name", name}, {"version", version}});
            }
            m_server.addFault(feedFault(page(listed, version)));
            const RunResult r = a->sync();
            // Only the first run makes a conflict copy; on the second the old text is already
            // kept, so the run succeeds.
            if (run == 0) {
                const QString keptCopy = r.changedPaths.filter("(conflict from ").value(0);
                QVERIFY2(!keptCopy.isEmpty(), qPrintable(r.changedPaths.join(", ")));
                QCOMPARE(r.error,
                         QString("An older copy of \"Notes/a.txt\" came from the server; "
                                 "it was kept as \"%1\".")
                             .arg(keptCopy));
            } else {
                QVERIFY2(r.ok, qPrintable(r.error));
            }
            const QMap<QString, QByteArray> files = a->syncedFiles();
            QCOMPARE(files.size(), 2);
            QCOMPARE(files.value(path), QByteArray("version two"));
            // Exactly one file holds the old text, however many times it was listed.
            QCOMPARE(files.values().count("version one"), 1);
        }
        // The newest text went up again over the replays.
        auto b = newRoot(m_server, account, "PC-2");
        const RunResult r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(b->syncedFiles(), a->syncedFiles());
    }

    // A server listing tens of thousands of names that aren't server file
    // names, and blobs that don't open: each run logs one line per reason
    // with its count, shows its progress line once and names the refusal once.
    void unusableListingsLogOneLinePerReason()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        // 500 valid names whose blobs are 100 repeated letters, for example i = 27 gives 'b'; they
        // are never sealed, so none of them opens with the account's key.
        for (int i = 0; i < 500; ++i) {
            const QString name = a->serverName(QString("Notes/junk %1.txt").arg(i));
            QVERIFY(m_server.putBlob(account.email, name, QByteArray(100, char('a' + i % 26))) > 0);
        }
        LogLines log;
        for (int run = 0; run < 2; ++run) {
            // Three pages of junk, then a cursor past the head: the server
            // resets and lists the 500 blobs from the start.
            for (int p = 0; p < 3; ++p) {
                QJsonArray junk;
                // Three pages of 10,000 names that aren't server file names, 30,000 in all, with
                // cursors 1000001 to 1000003 and more set.
                for (int i = 0; i < 10000; ++i)
                    junk.append(QJsonObject{{"name", QString("not a name %1-%2").arg(p).arg(i)},
                                            {"version", 1}});
                Fault fault = feedFault(page(junk, 1000001 + p, true));
                // nth makes fault p answer the (p+1)th feed request, so the three pages come in
                // order.
                fault.nth = p + 1;
                m_server.addFault(fault);
            }
            // Clearing the log makes each run's summary lines count by themselves.
            log.clear();
            // A day on: the second reset is not one too soon.
            a->setNow(QDateTime::currentDateTime().addDays(run));
            const RunResult r = a->sync();
            // The faults are dropped after the run so that the next run adds a fresh set of three.
            m_server.clearFaults();
            QVERIFY(!r.ok);
            QCOMPARE(r.error, RefusedText);
            QCOMPARE(r.progress.count(SkipLine), 1);
            // One line per reason with its total: 30,000 bad names and 500 blobs that don't open.
            QCOMPARE(log.startingWith("Sync skipped"),
                     QStringList({"Sync skipped 30000 server file(s) (not a server file name).",
                                  "Sync skipped 500 server file(s) (does not open with this "
                                  "account's key)."}));
            QVERIFY(a->syncedFiles().isEmpty());
        }
    }

    // Versions this computer skipped are newer, not older: no conflict.
    void savesWhileAwayMakeNoConflict()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        // b last saw save 1, then misses saves 2 to 4, and must take save 4 as newer without
        // making a conflict copy.
        QVERIFY(a->write("Notes/a.txt", "save 1"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);
        for (const QByteArray& text :
             {QByteArray("save 2"), QByteArray("save 3"), QByteArray("save 4")}) {
            QVERIFY(a->write("Notes/a.txt", text));
            QVERIFY(a->sync().ok);
        }
        const RunResult r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(b->syncedFiles(), (QMap<QString, QByteArray>{{"Notes/a.txt", "save 4"}}));
        QVERIFY(a->sync().ok);
        QCOMPARE(a->syncedFiles(), b->syncedFiles());
    }

    // Replies larger than anything sync could have sent are cut off while
    // they arrive; a refusal is not a dead server, so the run says which.
    void hugeRepliesAreCutOff_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::addColumn<qint64>("cursor");
        QTest::newRow("declared 200 MB blob") << "declared" << RefusedText << qint64(1);
        QTest::newRow("chunked blob past the budget") << "chunked" << RefusedText << qint64(1);
        QTest::newRow("feed page past the budget")
            << "feed"
            << "The server sent a list of changes too large for this computer to read."
            << qint64(0);
    }
    void hugeRepliesAreCutOff()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QFETCH(qint64, cursor);
        // This test runs its own server so that it can send replies the shared server wouldn't
        // make.
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        TestRoot b(TestEnv::home() + "/huge-" + kind, server.baseUrl().toString(), "token",
                   randomKey());
        const QString path = "big.bin";
        const QString name = b.serverName(path);

        // A real file one step past the blob budget, so that reading it all
        // would have written it.
        QByteArray blob;
        if (kind == "chunked") {
            // The payload is MaxFileBytes plus MaxPayloadHeaderBytes of 'b', so the sealed blob is
            // above MaxBlobBytes, which the next line checks.
            blob = b.sealFor(
                name, path,
                QByteArray(SyncEngine::MaxFileBytes + SyncEngine::MaxPayloadHeaderBytes, 'b'));
            QVERIFY(blob.size() > SyncEngine::MaxBlobBytes);
        }
        // A hand-built page that lists big.bin as version 1 with cursor 1.
        const QByteArray page =
            "{\"changes\":[{\"name\":\"" + name.toLatin1() + "\",\"version\":1}],\"cursor\":1}";
        server.setHandler([&](const LoopbackHttpServer::Request& request,
                              LoopbackHttpServer::Response* response) {
            if (request.path == "/api/v1/changes") {
                // Pads the feed page with MaxFeedPageBytes bytes of 'p', so the body is larger
                // than the page limit, and sends it chunked in 1 MiB pieces.
                if (kind == "feed") {
                    *response = LoopbackHttpServer::Response::json(
                        200,
                        "{\"changes\":[],\"cursor\":5,\"pad\":\""
                            + QByteArray(SyncEngine::MaxFeedPageBytes, 'p') + "\"}");
                    response->chunked = true;
                    response->pieceSize = 1 << 20;
                } else {
                    *response = LoopbackHttpServer::Response::json(200, page);
                }
            } else if (kind == "declared") {
                *response =
                    LoopbackHttpServer::Response::text(200, "x", "application/octet-stream");
                // With the computed length turned off, the added header claims 200 * 1024 * 1024 =
                // 209,715,200 bytes for a one-byte body.
                response->contentLength = false;
                response->withHeader("Content-Length", QByteArray::number(200 * 1024 * 1024));
            } else {
                *response =
                    LoopbackHttpServer::Response::text(200, blob, "application/octet-stream");
                // The large blob comes chunked in 4 MiB pieces, so its size only shows while it
                // arrives.
                response->chunked = true;
                response->pieceSize = 4 << 20;
            }
            // The handler answers every request, whatever its path.
            return true;
        });

        const RunResult r = b.sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, error);
        // offline is false: the engine reports a refusal, not an unreachable server.
        QVERIFY(!r.offline);
        QVERIFY(!b.exists(path));
        // The blob rows move the cursor past the refused blob to 1; the feed row never accepts the
        // page, so the cursor stays at 0.
        QCOMPARE(readJson(b.statePath()).value("cursor").toInteger(), cursor);
    }

    // A download whose digest does not match waits alone: the cursor moves
    // on past it, the name waits on the retry list, and the next run
    // fetches it.
    void wrongDigestWaitsAlone()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        auto b = newRoot(m_server, account);
        QVERIFY(a->write("a.txt", "a"));
        QVERIFY(a->sync().ok);
        // The fault answers one file download with a wrong digest.
        m_server.addFault(Fault::on(FaultKind::WrongDigest, "GET", "^/api/v1/files/"));

        RunResult r = b->sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QString("A download was corrupted in transit; it will be retried next sync."));
        QVERIFY(!r.offline);
        QVERIFY(!b->exists("a.txt"));
        const QJsonObject state = readJson(b->statePath());
        // The cursor still moves to the head, though a.txt wasn't written: the name is kept on the
        // retry list instead.
        QCOMPARE(state.value("cursor").toInteger(), m_server.head(account.email));
        QVERIFY(state.value("retry").toObject().contains(a->serverName("a.txt")));

        // The retry run fetches a.txt and, with the list now empty, drops the retry key from the
        // state.
        r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(b->read("a.txt"), QByteArray("a"));
        QVERIFY(!readJson(b->statePath()).contains("retry"));
    }

    // A feed that never stops saying "more" is read a budget of pages per
    // run; each run goes on where the last one stopped.
    void endlessFeedIsReadInBudgets()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        TestRoot b(TestEnv::home() + "/endless", server.baseUrl().toString(), "token", randomKey());
        // Non-feed requests return false; every feed reply has one deletion named from since,
        // cursor since + 1 and more set, so the feed never ends.
        server.setHandler([&](const LoopbackHttpServer::Request& request,
                              LoopbackHttpServer::Response* response) {
            if (request.path != "/api/v1/changes")
                return false;
            const qint64 since = sinceOf(request);
            const QJsonObject change{{"name", b.serverName(QString("gone-%1.txt").arg(since))},
                                     {"version", 1},
                                     {"deleted", true}};
            *response = LoopbackHttpServer::Response::json(200, page({change}, since + 1, true));
            return true;
        });
        // With a budget of 5, the first run reads pages since 0 to since 4 and saves cursor 5.
        b.engine().setFeedPageBudget(5);

        RunResult r = b.sync();
        // finishedCount is checked as 1 for the one run.
        QCOMPARE(r.finishedCount, 1);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, FeedTooLongText);
        QVERIFY(!r.offline);
        QCOMPARE(server.requestsFor("/api/v1/changes").size(), 5);
        QCOMPARE(readJson(b.statePath()).value("cursor").toInteger(), 5);

        server.clearRequests();
        r = b.sync();
        QCOMPARE(r.error, FeedTooLongText);
        const auto pages = server.requestsFor("/api/v1/changes");
        QCOMPARE(pages.size(), 5);
        // The second run picks up at since 5 and stops at cursor 10.
        QCOMPARE(sinceOf(pages.first()), 5);
        QCOMPARE(readJson(b.statePath()).value("cursor").toInteger(), 10);
        // Nothing but the feed was asked for.
        QCOMPARE(server.requests().size(), 5);
    }

    // A real feed longer than the budget arrives whole over a few runs, each
    // file downloaded once.
    void longFeedArrivesOverRuns()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        auto b = newRoot(m_server, account);
        for (int i = 0; i < 7; ++i)
            QVERIFY(a->write(QString("Notes/n%1.txt").arg(i), QByteArray::number(i)));
        QVERIFY(a->sync().ok);
        // Seven files in pages of two with a budget of two pages: the first run reads 2 × 2 = 4
        // changes, and the second reads the remaining three.
        m_server.setPageSize(2);
        b->engine().setFeedPageBudget(2);
        m_server.clearRequestLog();

        RunResult r = b->sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, FeedTooLongText);
        QCOMPARE(b->syncedFiles().size(), 4);

        r = b->sync();
        // The page size goes back to the default because m_server is shared with later tests.
        m_server.setPageSize(TestSyncServer::DefaultPageSize);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(b->syncedFiles(), a->syncedFiles());
        // Seven downloads in all, counted across both runs since the log was cleared, so each file
        // was fetched only once.
        QCOMPARE(countRequests(m_server, "GET", "/api/v1/files/"), 7);
    }

    // A server that keeps a request alive with a byte now and then is cut off
    // once the whole-request deadline has passed; the run says why and keeps
    // its place.
    void tricklingRepliesEnd_data()
    {
        QTest::addColumn<QString>("trickled");
        QTest::newRow("feed page") << "/api/v1/changes";
        QTest::newRow("file download") << "/api/v1/files/";
    }
    void tricklingRepliesEnd()
    {
        QFETCH(QString, trickled);
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // Each data row gets its own root directory, named from the data tag with spaces turned
        // into dashes.
        TestRoot b(TestEnv::home() + "/trickle-"
                       + QString(QTest::currentDataTag()).replace(' ', '-'),
                   server.baseUrl().toString(), "token", randomKey());
        const QString name = b.serverName("slow.txt");
        server.setHandler([&](const LoopbackHttpServer::Request& request,
                              LoopbackHttpServer::Response* response) {
            // The same one-file page serves as the feed reply and as the trickled body, with
            // cursor since + 1.
            const QByteArray feed =
                page({QJsonObject{{"name", name}, {"version", 1}}}, sinceOf(request) + 1);
            // Only the row's trickled path is slowed; other feed requests get the page at once,
            // and any other path is not handled.
            if (!request.path.startsWith(trickled)) {
                if (request.path != "/api/v1/changes")
                    return false;
                *response = LoopbackHttpServer::Response::json(200, feed);
                return true;
            }
            // Ten minutes' worth at a byte per 100 ms.
            *response = LoopbackHttpServer::Response::json(200, feed + QByteArray(6000, ' '));
            response->pieceSize = 1;
            response->pieceIntervalMs = 100;
            return true;
        });
        // Pauses of 100 ms stay far under this 1000 ms silence time-out, so only the whole-request
        // deadline can end the reply.
        b.engine().setTransferTimeout(SlowTimeoutMs);

        const RunResult r = b.sync();
        QCOMPARE(r.finishedCount, 1);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, TooSlowText);
        QVERIFY(!r.offline);
        QVERIFY(!b.exists("slow.txt"));
        // In both rows the cursor stays at 0, so the next run asks for the same change again.
        QCOMPARE(readJson(b.statePath()).value("cursor").toInteger(), 0);
    }

    // Slow but steady is not too slow: a download that takes well past the
    // deadline at sixteen times the lowest rate completes.
    void slowSteadyDownloadCompletes()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        TestRoot b(TestEnv::home() + "/steady", server.baseUrl().toString(), "token", randomKey());
        const QString path = "Media/talk.bin";
        const QString name = b.serverName(path);
        // A 1 MiB body of i * 7 taken modulo 256, for example i = 37 gives 259, stored as 3.
        QByteArray bytes(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7);
        const QByteArray blob = b.sealFor(name, path, bytes);
        server.setHandler([&](const LoopbackHttpServer::Request& request,
                              LoopbackHttpServer::Response* response) {
            if (request.path == "/api/v1/changes") {
                *response = LoopbackHttpServer::Response::json(
                    200, page({QJsonObject{{"name", name}, {"version", 1}}}, 1));
                return true;
            }
            // Only this file's download is handled; any other path is not.
            if (request.path != "/api/v1/files/" + name)
                return false;
            // 64 KiB a second: 8 KiB every 125 ms, about 16 seconds in all.
            *response = LoopbackHttpServer::Response::text(200, blob, "application/octet-stream");
            // 8 KiB every 125 ms is 64 KiB a second, so 1 MiB takes about 16 seconds, with pauses
            // far under the 1000 ms silence time-out.
            response->pieceSize = 8 * 1024;
            response->pieceIntervalMs = 125;
            return true;
        });
        b.engine().setTransferTimeout(SlowTimeoutMs);

        const RunResult r = b.sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(b.read(path), bytes);
    }

    void brokenFeedsEnd_data()
    {
        // times -1 keeps the bad body on every later feed request, and fromSecondPage starts it at
        // the third one, after real pages have moved the cursor.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("times");
        QTest::addColumn<bool>("fromSecondPage");
        QTest::newRow("array") << QByteArray("[]") << 1 << false;
        QTest::newRow("binary") << QByteArray("\x01\x02\xff garbage") << 1 << false;
        QTest::newRow("no cursor") << QByteArray(R"({"changes":[]})") << 1 << false;
        QTest::newRow("cursor as text") << QByteArray(R"({"changes":[],"cursor":"5"})") << 1 << false;
        QTest::newRow("negative cursor") << QByteArray(R"({"changes":[],"cursor":-1})") << 1 << false;
        QTest::newRow("fractional cursor") << QByteArray(R"({"changes":[],"cursor":1.5})") << 1 << false;
        QTest::newRow("changes not a list") << QByteArray(R"({"changes":"x","cursor":1})") << 1 << false;
        QTest::newRow("endless reset") << QByteArray(R"({"reset":true,"changes":[],"cursor":0})") << -1 << false;
        QTest::newRow("more without moving") << QByteArray(R"({"changes":[],"cursor":0,"more":true})") << -1 << false;
        // The cursor of 1 goes back behind what the real pages before it reached.
        QTest::newRow("more moving back") << QByteArray(R"({"changes":[],"cursor":1,"more":true})") << -1 << true;
        QTest::newRow("more with no change")
            << QByteArray(R"({"changes":[],"cursor":1000000,"more":true})") << 1 << false;
    }
    void brokenFeedsEnd()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, times);
        QFETCH(bool, fromSecondPage);
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        auto b = newRoot(m_server, account);
        // With one change per page, the three files need three feed pages.
        m_server.setPageSize(1);
        QVERIFY(a->write("a.txt", "a"));
        QVERIFY(a->write("b.txt", "b"));
        QVERIFY(a->write("c.txt", "c"));
        QVERIFY(a->sync().ok);

        Fault fault = feedFault(body, times);
        fault.nth = fromSecondPage ? 3 : 1;
        m_server.addFault(fault);
        const RunResult r = b->sync();
        m_server.setPageSize(TestSyncServer::DefaultPageSize);
        // Each bad body must end the run with one finished run and a feed error, not a hang or a
        // loop.
        QCOMPARE(r.finishedCount, 1);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QString("Checking for changes failed (HTTP 200)"));
        // Fewer than 20 requests in all since init, a's uploads included, so even the endless rows
        // stop early.
        QVERIFY(m_server.requestCount() < 20);

        // With the faults gone, the next run must read the real feed and catch up fully.
        m_server.clearFaults();
        const RunResult again = b->sync();
        QVERIFY2(again.ok, qPrintable(again.error));
        QCOMPARE(b->syncedFiles(), a->syncedFiles());
    }
    // A server that says "reset" at every run and serves two old blobs in
    // turn: one copy per old text at most, the newest stays at its path,
    // and a reset less than a day after the last one costs nothing.
    void resetEveryRunCostsNothing()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        const QString path = "Sermons/easter.txt";
        const QString name = a->serverName(path);
        QVERIFY(a->write(path, "draft one"));
        QVERIFY(a->sync().ok);
        // The blobs of draft one and draft two are saved for the replays; draft three stays the
        // newest text.
        const QByteArray one = m_server.blob(account.email, name);
        QVERIFY(a->write(path, "draft two"));
        QVERIFY(a->sync().ok);
        const QByteArray two = m_server.blob(account.email, name);
        QVERIFY(a->write(path, "draft three, the newest"));
        QVERIFY(a->sync().ok);

        const QString tooSoon = "The sync server said again that it lost its records, less than a "
                                "day after the last time, so nothing was synced. Sync will try "
                                "again tomorrow.";
        // Counts the synced files other than the note itself, which are the kept conflict copies.
        const auto copies = [&] {
            int n = 0;
            const QMap<QString, QByteArray> files = a->syncedFiles();
            for (auto it = files.constBegin(); it != files.constEnd(); ++it)
                n += it.key() != path ? 1 : 0;
            return n;
        };
        const QDateTime start = QDateTime::currentDateTime();
        a->setNow(start);
        for (int run = 0; run < 8; ++run) {
            // Even runs replay draft one and odd runs draft two, each followed by a reset on the
            // next feed request.
            QVERIFY(m_server.putBlob(account.email, name, run % 2 ? two : one) > 0);
            m_server.resetOnNextFeed();
            m_server.clearRequestLog();
            const RunResult r = a->sync();
            // Run 0 handles the reset; runs 1 to 7 all fall on the same day, so each is refused as
            // too soon and uploads nothing.
            if (run > 0) {
                QCOMPARE(r.error, tooSoon);
                QCOMPARE(countRequests(m_server, "PUT", "/"), 0);
            }
            QVERIFY(copies() <= 1);
            QCOMPARE(a->read(path), QByteArray("draft three, the newest"));
        }
        // The one copy comes from draft one in run 0; later replays within the day made no more
        // copies.
        QCOMPARE(copies(), 1);

        // A day on: the kept old text makes no new copy, the other one a
        // second, and the newest stays at its path and goes up again.
        const QList<QPair<QByteArray, int>> replays = {{one, 1}, {two, 2}};
        for (int day = 0; day < replays.size(); ++day) {
            // Day 0 is 24 hours plus 60 seconds after start; day 1 is exactly 24 hours after day
            // 0.
            a->setNow(start.addDays(day + 1).addSecs(60));
            QVERIFY(m_server.putBlob(account.email, name, replays.at(day).first) > 0);
            m_server.resetOnNextFeed();
            const RunResult r = a->sync();
            QVERIFY(r.error != tooSoon);
            QCOMPARE(copies(), replays.at(day).second);
            QCOMPARE(a->read(path), QByteArray("draft three, the newest"));
        }
        // A new root gets the newest draft, so it is what the server now holds.
        auto b = newRoot(m_server, account, "PC-2");
        const RunResult r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(b->read(path), QByteArray("draft three, the newest"));
    }

    // Deletions of names never held, 30,000 a page: the state keeps a
    // bounded number of tombs and does not grow from run to run. A new file
    // at a name whose tomb was dropped still reaches a computer that holds
    // that tomb as written.
    void tombsAreBounded()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        const QString path = "Notes/later.txt";
        // b writes and deletes the note, so the deletion reaches the server before a syncs.
        QVERIFY(b->write(path, "deleted early"));
        QVERIFY(b->sync().ok);
        QVERIFY(b->remove(path));
        QVERIFY(b->sync().ok);
        // The first computer learns of the deletion and keeps its tomb, and
        // the server's head moves on past the cursors of the pages below.
        QVERIFY(a->sync().ok);
        // Eight saves of busy.txt move the head at least eight steps past the deletion.
        for (int i = 0; i < 8; ++i) {
            QVERIFY(b->write("Notes/busy.txt", QByteArray::number(i)));
            QVERIFY(b->sync().ok);
        }
        // Starting at head minus 7, the six pages use head - 6 to head - 1, all behind the real
        // head.
        qint64 cursor = m_server.head(account.email) - 7;

        qint64 sizeAfterFirst = 0;
        for (int run = 0; run < 2; ++run) {
            for (int p = 0; p < 3; ++p) {
                QJsonArray deletions;
                for (int i = 0; i < 30000; ++i) {
                    // Names such as r0p1n000042, padded with x to 43 characters; arg(i, 6, 10,
                    // '0') gives i six digits.
                    const QString unused =
                        QString("r%1p%2n%3").arg(run).arg(p).arg(i, 6, 10, QChar('0'));
                    deletions.append(QJsonObject{{"name", unused.leftJustified(43, 'x')},
                                                 {"version", (run + 1) * 1000000 + p * 30000 + i},
                                                 {"deleted", true}});
                }
                // The first two pages say more and the third does not, so each run reads 90,000
                // deletions.
                Fault fault = feedFault(page(deletions, ++cursor, p < 2));
                fault.nth = p + 1;
                m_server.addFault(fault);
            }
            const RunResult r = a->sync();
            m_server.clearFaults();
            QVERIFY2(r.ok, qPrintable(r.error));
            const qint64 size = QFileInfo(a->statePath()).size();
            // The state file stays under 1 MiB, and it holds exactly MaxTombs tombs after each
            // run.
            QVERIFY2(size < 1024 * 1024, qPrintable(QString::number(size)));
            QCOMPARE(readJson(a->statePath()).value("tombs").toObject().size(),
                     SyncEngine::MaxTombs);
            if (run == 0)
                sizeAfterFirst = size;
            else
                QVERIFY(size <= sizeAfterFirst);
        }
        // a's tomb for the note was pushed out by the flood, while b still keeps its own.
        QVERIFY(!readJson(a->statePath()).value("tombs").toObject().contains(a->serverName(path)));
        QVERIFY(readJson(b->statePath()).value("tombs").toObject().contains(a->serverName(path)));

        // a uploads a new file at the note's old name; b, though it holds the tomb, must take it.
        QVERIFY(a->write(path, "a new file under an old name"));
        RunResult r = a->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(b->read(path), QByteArray("a new file under an old name"));
        // b ends with two files: the note and busy.txt.
        QCOMPARE(b->syncedFiles().size(), 2);
    }
};

// Expands to a main that starts a QCoreApplication and runs every private slot of the class.
QTEST_GUILESS_MAIN(TestSyncEngineHostile)
#include "tst_syncengine_hostile.moc"
