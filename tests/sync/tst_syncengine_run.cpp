// A sync run against the test server: uploads, downloads, the merge cases,
// deletions, conflicts, the request errors and the run's own guards.

#include "core/recordmerge.h"
#include "sync/syncengine.h"
#include "sync/syncpayload.h"
#include "synctestsupport.h"
#include "testenv.h"
#include "testsyncserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace SyncTest;
using Fault = TestSyncServer::Fault;
using FaultKind = TestSyncServer::FaultKind;

namespace {

// A fixed clock handed to setNow, so that names derived from the time can be predicted. Trash and
// replaced-copy folders take it to the second, as "2024-03-31 10.15.42". Conflict copies take it
// to the minute, as "2024-03-31 10.15".
const QDateTime Easter(QDate(2024, 3, 31), QTime(10, 15, 42));
// A put-back is judged against the run's start: this is later than any
// time the files here are recorded with.
const QDateTime PutBackDay(QDate(2090, 3, 31), QTime(10, 15, 42));

// Takes the list by value and sorts the copy, so comparisons of changedPaths against an expected
// set do not depend on the order in which the run reported them.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The seven record stores as two computers change them: a common start,
// then each adds its own records to every store and changes records the
// other leaves alone; both change the event "e1", and A deletes the event
// "e2" that B changes.
struct StoreEdits {
    QMap<QString, QByteArray> files;
};

// Despite the name, the literal is parsed and written back in the indented form, so every store
// starts as multi-line JSON. flat() turns any form back into one line before the tests search the
// text.
QByteArray compact(const char* json)
{
    return QJsonDocument::fromJson(json).toJson(QJsonDocument::Indented);
}

// Wraps the given note elements in an XML declaration and a single notes element, ending with a
// newline, so each computer's notes store differs only in the notes it holds.
QByteArray notesFile(const QByteArray& notes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<notes>\n" + notes + "</notes>\n";
}

// The base text of the seven stores that both computers first sync. basesMatchEntries expects one
// kept text for each of these seven paths once the stores have synced. "e2" exists here so that
// A's deletion and B's change to it can be tested.
QMap<QString, QByteArray> startingStores()
{
    return {
        {"Calendar/calendar_events.json",
         compact(R"j([{"id":"e1","title":"Visit","date":"2024-03-05"},{"id":"e2","title":"Board","date":"2024-03-06"}])j")},
        {"Calendar/service_plans.json", compact(R"j([{"id":"s1","title":"Easter","date":"2024-03-31"}])j")},
        {"Calendar/prayer_requests.json", compact(R"j([{"id":"p1","person":"Ruth","request":"Health"}])j")},
        {"Calendar/day_planner.json",
         compact(R"j({"days":{"2024-03-05":{"slots":{"09:00":"Study"}}},"version":1})j")},
        {"History/reading_plan_progress.json",
         compact(R"j({"activePlan":"New Testament (90 Days)","completed":{"New Testament (90 Days)":[0]}})j")},
        {"History/sermon_library.json",
         compact(R"j([{"filePath":"QLY:Sermons/a.odt","title":"A","part":0,"savedAt":10}])j")},
        {"Notes/user_notes.xml",
         notesFile(R"j(<note book="Romans" chapter="8" verse="3" color="">Flesh</note>)j")},
    };
}

// A's side: "e1" retitled, "e2" dropped, and one new record in every store ("e3", "s2", "p2", a
// planner day, plan entry 1, sermon b and a John note). The entries B changes are left untouched.
QMap<QString, QByteArray> storesOfA()
{
    return {
        {"Calendar/calendar_events.json",
         compact(R"j([{"id":"e1","title":"Visit Anna","date":"2024-03-05"},{"id":"e3","title":"Week of A","date":"2024-03-11"}])j")},
        {"Calendar/service_plans.json",
         compact(R"j([{"id":"s1","title":"Easter","date":"2024-03-31"},{"id":"s2","title":"Pentecost","date":"2024-05-19"}])j")},
        {"Calendar/prayer_requests.json",
         compact(R"j([{"id":"p1","person":"Ruth","request":"Health"},{"id":"p2","person":"Ezra","request":"Work"}])j")},
        {"Calendar/day_planner.json",
         compact(R"j({"days":{"2024-03-05":{"slots":{"09:00":"Study"}},"2024-03-11":{"slots":{"09:00":"Plan of A"}}},"version":1})j")},
        {"History/reading_plan_progress.json",
         compact(R"j({"activePlan":"New Testament (90 Days)","completed":{"New Testament (90 Days)":[0,1]}})j")},
        {"History/sermon_library.json",
         compact(R"j([{"filePath":"QLY:Sermons/a.odt","title":"A","part":0,"savedAt":10},{"filePath":"QLY:Sermons/b.odt","title":"Sermon of A","part":0,"savedAt":20}])j")},
        {"Notes/user_notes.xml",
         notesFile(R"j(<note book="John" chapter="3" verse="16" color="">Note of A</note><note book="Romans" chapter="8" verse="3" color="">Flesh</note>)j")},
    };
}

// B's side: "e1" retitled differently, "e2" retitled, "s1" and "p1" edited (entries A left alone),
// and one new record in every store ("e4", a planner day, plan entry 5, sermon c and an Acts
// note).
QMap<QString, QByteArray> storesOfB()
{
    return {
        {"Calendar/calendar_events.json",
         compact(R"j([{"id":"e1","title":"Visit Ben","date":"2024-03-05"},{"id":"e2","title":"Board meeting","date":"2024-03-06"},{"id":"e4","title":"Week of B","date":"2024-03-18"}])j")},
        {"Calendar/service_plans.json", compact(R"j([{"id":"s1","title":"Easter Day","date":"2024-03-31"}])j")},
        {"Calendar/prayer_requests.json",
         compact(R"j([{"id":"p1","person":"Ruth","request":"Health, surgery"}])j")},
        {"Calendar/day_planner.json",
         compact(R"j({"days":{"2024-03-05":{"slots":{"09:00":"Study"}},"2024-03-18":{"slots":{"09:00":"Plan of B"}}},"version":1})j")},
        {"History/reading_plan_progress.json",
         compact(R"j({"activePlan":"New Testament (90 Days)","completed":{"New Testament (90 Days)":[0,5]}})j")},
        {"History/sermon_library.json",
         compact(R"j([{"filePath":"QLY:Sermons/a.odt","title":"A","part":0,"savedAt":10},{"filePath":"QLY:Sermons/c.odt","title":"Sermon of B","part":0,"savedAt":30}])j")},
        {"Notes/user_notes.xml",
         notesFile(R"j(<note book="Acts" chapter="2" verse="1" color="">Note of B</note><note book="Romans" chapter="8" verse="3" color="">Flesh</note>)j")},
    };
}

// Every record each computer added, as its file holds it once re-read.
const QList<QPair<QString, QString>> AddedOnBoth = {
    {"Calendar/calendar_events.json", R"j("id":"e3")j"},
    {"Calendar/calendar_events.json", R"j("id":"e4")j"},
    {"Calendar/service_plans.json", R"j("id":"s2")j"},
    {"Calendar/prayer_requests.json", R"j("id":"p2")j"},
    {"Calendar/day_planner.json", "Plan of A"},
    {"Calendar/day_planner.json", "Plan of B"},
    {"History/reading_plan_progress.json", "[0,1,5]"},
    {"History/sermon_library.json", "Sermon of A"},
    {"History/sermon_library.json", "Sermon of B"},
    {"Notes/user_notes.xml", "Note of A"},
    {"Notes/user_notes.xml", "Note of B"},
};

// A file's text with JSON made compact, so a record reads the same in any form.
QString flat(const QByteArray& bytes)
{
    // Text that is not JSON, such as the notes XML or the broken events file, gives a null
    // document. It is then returned as it stands.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isNull())
        return QString::fromUtf8(bytes);
    // With the compact form, a needle such as "[0,1,5]" or "id":"e3" matches however the engine
    // indented the merged file.
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

// The conflict copies of a store the root holds.
QStringList copiesOf(TestRoot& root, const QString& store)
{
    // For "Calendar/calendar_events.json" the stem is "Calendar/calendar_events (conflict from ",
    // because completeBaseName drops only the last suffix. The prefix match then accepts copies
    // from any computer and at any time.
    const QFileInfo info(store);
    const QString stem = info.path() + "/" + info.completeBaseName() + " (conflict from ";
    QStringList copies;
    // Only synced files are searched. Copies kept under Cache are not counted, so a store's
    // conflict copies are the ones that also travel.
    const QMap<QString, QByteArray> files = root.syncedFiles();
    for (auto it = files.begin(); it != files.end(); ++it)
        if (it.key().startsWith(stem))
            copies.append(it.key());
    return copies;
}

// The kept texts match the state's record-store entries one for one.
bool basesMatchEntries(TestRoot& root, QString* why)
{
    // Builds the expected names of the kept texts as "<state key>.<hash>", one for each state
    // entry whose path RecordMerge accepts as a record store. Entries for other files are expected
    // to have no kept text.
    QStringList expected;
    const QJsonObject files = readJson(root.statePath()).value("files").toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        if (RecordMerge::storeForPath(entry.value("path").toString()))
            expected.append(it.key() + "." + entry.value("hash").toString());
    }
    // The listing includes hidden and system entries, so a stray dot file or link in the folder
    // also breaks the match.
    const QString folder = SyncEngine::basesFolder(root.statePath());
    QStringList present = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                 | QDir::NoDotAndDotDot);
    expected.sort();
    present.sort();
    *why = QString("expected %1, found %2").arg(expected.join(','), present.join(','));
    // Seven is the number of stores in startingStores. A missing or extra kept text, or one set on
    // a path other than a store, fails here.
    if (expected != present || expected.size() != 7)
        return false;
    // No group or other bit may be set for read or for entry. Only the owner's bits may remain on
    // the folder.
    if ((QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther)) != 0) {
        *why = "the folder is open to others";
        return false;
    }
    for (const QString& name : present) {
        // The hash is taken after the first dot of the name, so this assumes the state key holds
        // no dot. Each file's SHA-256 must equal the hash in its own name, so a renamed or altered
        // text is caught.
        const QString hash = name.mid(name.indexOf('.') + 1);
        if (sha256Hex(TestEnv::readFile(folder + "/" + name)) != hash) {
            *why = name + " does not hold its text";
            return false;
        }
    }
    return true;
}

} // namespace

// One TestSyncServer is shared by every test. Each test makes its own account with newAccount, so
// the names, blobs and tombstones of one test never meet another's.
class TestSyncEngineRun : public QObject
{
    Q_OBJECT
    TestSyncServer m_server;

private slots:
    // Runs once before all tests. If the server cannot start, QtTest skips every test function,
    // since initTestCase failed.
    void initTestCase()
    {
        TestEnv::prepare();
        bypassProxies();
        QVERIFY(m_server.start());
    }

    // Runs before each test and undoes whatever an earlier test changed on the shared server:
    // faults, the request log, quota, blob and page limits, and the hook called before each reply.
    void init()
    {
        m_server.clearFaults();
        m_server.clearRequestLog();
        m_server.setQuota(TestSyncServer::DefaultQuotaBytes);
        m_server.setMaxBlobSize(TestSyncServer::DefaultMaxBlobBytes);
        m_server.setPageSize(TestSyncServer::DefaultPageSize);
        m_server.setPreReplyHook(nullptr);
    }

    void uploadThenDownload()
    {
        // A first upload of four kinds of file: a store, a non-ASCII name with a space, an empty
        // file, and a file at the root.
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        QVERIFY(a->write("Notes/user_notes.xml", "<notes>secret sermon notes</notes>"));
        QVERIFY(a->write(QString::fromUtf8("Sermons/Römer 8.odt"), QByteArray(3000, 'r')));
        QVERIFY(a->write("Calendar/empty.json", QByteArray()));
        QVERIFY(a->write("top.txt", "top"));

        RunResult r = a->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        // Exactly one finished report, even though several files went up.
        QCOMPARE(r.finishedCount, 1);
        // A run that only uploads changes no local path, so changedPaths stays empty.
        QVERIFY(r.changedPaths.isEmpty());
        QVERIFY(r.progress.contains("Checking for changes..."));
        QVERIFY(r.progress.contains("Uploading user_notes.xml..."));
        // One live name per file, the empty file included.
        QCOMPARE(m_server.liveNames(account.email).size(), 4);

        // The server sees opaque names and sealed blobs only.
        for (const QString& name : m_server.liveNames(account.email)) {
            // Each blob must hold neither the file's plain text nor any part of its path, so the
            // server learns only what the engine chose to send.
            const QByteArray blob = m_server.blob(account.email, name);
            QVERIFY(!blob.contains("secret"));
            QVERIFY(!blob.contains("user_notes"));
            QVERIFY(!blob.contains("Calendar"));
        }
        for (const auto& request : m_server.requestLog()) {
            QVERIFY(!request.path.contains("Notes"));
            QVERIFY(!request.body.contains("notes"));
            // Headers are checked on uploads only. The feed and downloads carry other headers.
            if (request.method != "PUT")
                continue;
            QCOMPARE(request.header("Authorization"), "Bearer " + a->job().token.toUtf8());
            QStringList order;
            // Only X- headers and Content-Type are gathered, in the order they were sent. The
            // expected list therefore also rules out any further X- header on an upload.
            for (const auto& header : request.headers) {
                if (header.first.startsWith("X-") || header.first == "Content-Type")
                    order << QString::fromLatin1(header.first);
            }
            QCOMPARE(order, QStringList({"X-Base-Version", "X-Content-SHA256", "Content-Type"}));
            // A file the server has never held goes up with base version "0".
            QCOMPARE(request.header("X-Base-Version"), QByteArray("0"));
        }

        r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(b->syncedFiles(), a->syncedFiles());
        // B's first run writes every file A has, so its changed paths are exactly A's synced
        // paths, sorted on both sides.
        QCOMPARE(sorted(r.changedPaths), sorted(a->syncedFiles().keys()));
        // With four files to fetch, the first progress line counts "1 of 4".
        QVERIFY(r.progress.contains("Downloading changes (1 of 4)..."));

        // An unchanged folder costs one feed request and reads nothing.
        m_server.clearRequestLog();
        r = a->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        // The changes feed is the only request, so no file is read, hashed again or fetched when
        // the server has nothing new.
        QCOMPARE(m_server.requestCount(), 1);
        QCOMPARE(countRequests(m_server, "GET", "/api/v1/changes?since="), 1);
    }

    void excludedAndHiddenNeverTravel()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        QVERIFY(a->write("Sermons/keep.odt", "keep"));
        // Each path stands for one kind of name the engine leaves out (cache, per-computer
        // settings, hidden, lock, backup, temporary, partial, thumbnail cache, version control).
        // All get the same text so nothing but the name decides.
        for (const char* path : {"Cache/tts/a.wav", "Settings/this-computer.ini", "Notes/.hidden",
                                 "~$lock.docx", "draft.txt~", "x.tmp", "y.PART", "Thumbs.db",
                                 ".git/config"})
            QVERIFY(a->write(path, "never"));
        const QString outside = TestEnv::home() + "/outside.txt";
        QVERIFY(TestEnv::writeFile(outside, "outside"));
        // Links pointing to a file and to a folder outside the root must not be followed or
        // uploaded as files.
        QVERIFY(QFile::link(outside, a->abs("link.txt")));
        QVERIFY(QFile::link(TestEnv::home(), a->abs("linkdir")));

        const RunResult r = a->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        // Only the one ordinary file reaches the server.
        QCOMPARE(m_server.liveNames(account.email), QStringList({a->serverName("Sermons/keep.odt")}));
    }

    void remoteDeletionOfUnchangedFileGoesToTrash()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        auto b = newRoot(m_server, account);
        QVERIFY(a->write("Notes/a.txt", "note"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);

        QVERIFY(a->remove("Notes/a.txt"));
        RunResult r = a->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        // A's deletion is sent as a tombstone, not as a missing file.
        QVERIFY(m_server.isTombstone(account.email, a->serverName("Notes/a.txt")));

        b->setNow(Easter);
        r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.changedPaths, QStringList({"Notes/a.txt"}));
        QVERIFY(!b->exists("Notes/a.txt"));
        // The trash folder is named from B's fixed clock to the second, and the file keeps its
        // relative path inside it.
        QCOMPARE(b->read("Cache/sync-trash/2024-03-31 10.15.42/Notes/a.txt"), QByteArray("note"));

        // Nothing comes back on the next run.
        QVERIFY(b->sync().ok);
        // The copy under Cache/sync-trash is not uploaded, and the deletion is not undone on the
        // next run.
        QVERIFY(m_server.liveNames(account.email).isEmpty());
    }

    void remoteDeletionOfEditedFileKeepsIt()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        auto b = newRoot(m_server, account);
        QVERIFY(a->write("a.txt", "v1"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);

        // A's tombstone is on the server before B edits. B's run then meets a deletion of a file
        // it has changed since its last sync.
        QVERIFY(a->remove("a.txt"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->write("a.txt", "edited on B"));
        const RunResult r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(b->read("a.txt"), QByteArray("edited on B"));
        // B's edit goes up over the tombstone, so the name is live again.
        QVERIFY(!m_server.isTombstone(account.email, a->serverName("a.txt")));

        QVERIFY(a->sync().ok);
        QCOMPARE(a->read("a.txt"), QByteArray("edited on B"));
    }

    void editsOnBothSidesKeepBoth()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        // The slash in this computer's name cannot appear in a file name. The copy name below
        // shows "PC-2", with the slash replaced by a dash.
        auto b = newRoot(m_server, account, "PC/2");
        QVERIFY(a->write("Notes/a.txt", "v1"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);

        QVERIFY(a->write("Notes/a.txt", "from A"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->write("Notes/a.txt", "from B"));
        // A file already holding the first conflict name moves the copy to " 2".
        QVERIFY(b->write("Notes/a (conflict from PC-2 2024-03-31 10.15).txt", "older copy"));
        b->setNow(Easter);
        const RunResult r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        // Shows the conflict name layout: the stem, "(conflict from <computer> <yyyy-MM-dd
        // hh.mm>)", and a counter " 2" added before the extension when that name is already taken.
        const QString copy = "Notes/a (conflict from PC-2 2024-03-31 10.15 2).txt";
        // The server's text, which A uploaded first, keeps the path. B's own edit moves to the
        // copy.
        QCOMPARE(b->read("Notes/a.txt"), QByteArray("from A"));
        QCOMPARE(b->read(copy), QByteArray("from B"));
        // The path replaced from the server comes before its copy in changedPaths.
        QCOMPARE(r.changedPaths, QStringList({"Notes/a.txt", copy}));

        // The copy was uploaded in the same run and reaches the other computer.
        QVERIFY(a->sync().ok);
        QCOMPARE(a->read(copy), QByteArray("from B"));
        QCOMPARE(a->syncedFiles(), b->syncedFiles());
    }

    // A file this computer never synced, with a namesake on the server (made
    // on two computers, or every file after signing in again): both texts
    // stay outside the cache and travel.
    void untrackedNamesakeBecomesAConflictCopy()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        auto b = newRoot(m_server, account, "PC-2");
        QVERIFY(a->write("x.txt", "from A"));
        QVERIFY(a->write("same.txt", "same"));
        QVERIFY(a->sync().ok);

        QVERIFY(b->write("x.txt", "lost state on B"));
        // same.txt holds the same bytes as the server's version, so it makes no copy. Only x.txt,
        // whose text differs, becomes a conflict copy.
        QVERIFY(b->write("same.txt", "same"));
        b->setNow(Easter);
        const RunResult r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        const QString copy = "x (conflict from PC-2 2024-03-31 10.15).txt";
        QCOMPARE(r.changedPaths, QStringList({"x.txt", copy}));
        QCOMPARE(b->read("x.txt"), QByteArray("from A"));
        QCOMPARE(b->read(copy), QByteArray("lost state on B"));
        // B's text went to a synced copy, so nothing was put into the replaced-files cache.
        QVERIFY(!b->exists("Cache/replaced-by-sync"));
        // Three names live on the server: x.txt, same.txt and B's copy of x.txt.
        QCOMPARE(m_server.liveNames(account.email).size(), 3);
        QVERIFY(a->sync().ok);
        QCOMPARE(a->syncedFiles(), b->syncedFiles());
    }

    void resetRereadsTheFeed()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        for (int i = 0; i < 3; ++i)
            QVERIFY(a->write(QString("f%1.txt").arg(i), QByteArray::number(i)));
        QVERIFY(a->sync().ok);
        // The next feed answers as if the server had lost its cursor, so the run has to compare
        // every file again.
        m_server.resetOnNextFeed();
        const RunResult r = a->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        // All three files match what the state recorded, so the reread changes nothing locally.
        QVERIFY(r.changedPaths.isEmpty());
        const QJsonObject state = readJson(a->statePath());
        // After the reset the stored cursor equals the server's head, not some earlier value.
        QCOMPARE(state.value("cursor").toInteger(), m_server.head(account.email));
        QCOMPARE(state.value("files").toObject().size(), 3);
    }

    void largestFileAndOneByteMore()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        // Exactly MaxFileBytes is allowed and one byte more is not. The larger file is named in
        // the error while the other still goes up.
        QVERIFY(a->write("Library/big.bin", QByteArray(int(SyncEngine::MaxFileBytes), 'b')));
        QVERIFY(a->write("Library/bigger.bin", QByteArray(int(SyncEngine::MaxFileBytes) + 1, 'c')));
        const RunResult r = a->sync();
        QVERIFY(!r.ok);
        // The message reports the count and one example path. Its "99 MB" is fixed text checked
        // here.
        QCOMPARE(r.error, QString("1 file(s) are larger than 99 MB and weren't synced (e.g. Library/bigger.bin)."));
        QCOMPARE(m_server.liveNames(account.email), QStringList({a->serverName("Library/big.bin")}));

        // The largest file fits the download budget too.
        auto b = newRoot(m_server, account);
        const RunResult down = b->sync();
        QVERIFY2(down.ok, qPrintable(down.error));
        // A fresh root downloads the largest file whole, so the download limit is no lower than
        // the upload limit.
        QCOMPARE(b->read("Library/big.bin").size(), SyncEngine::MaxFileBytes);
    }

    void serverRefusesLargeBlob()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        // The server caps a blob at 1000 bytes, far below the local limit. The 2000-byte file is
        // refused by the server rather than by the engine.
        m_server.setMaxBlobSize(1000);
        QVERIFY(a->write("small.txt", "small"));
        QVERIFY(a->write("Library/doc.pdf", QByteArray(2000, 'p')));
        const RunResult r = a->sync();
        QVERIFY(!r.ok);
        // A refusal from the server is reported with the same size message as the local limit, and
        // the small file still syncs.
        QCOMPARE(r.error, QString("1 file(s) are larger than 99 MB and weren't synced (e.g. Library/doc.pdf)."));
        QCOMPARE(m_server.liveNames(account.email), QStringList({a->serverName("small.txt")}));
    }

    void storageFull()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        // A 500-byte quota cannot hold a 1000-byte file.
        m_server.setQuota(500);
        QVERIFY(a->write("a.bin", QByteArray(1000, 'a')));
        const RunResult r = a->sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QString("Your sync storage is full, so some changes couldn't be uploaded."));
        // A full store is reported as its own error, not as being offline.
        QVERIFY(!r.offline);
    }

    // Refused in every round: the run does not count as synced, and says
    // which file is waiting.
    void threeRefusedRoundsNameTheFile()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        QVERIFY(a->write("Notes/a.txt", "a"));
        // Passing -1 as the last argument keeps this 409 answer for every matching upload, so each
        // round is refused. requestErrors instead uses the default, which the next run no longer
        // meets.
        m_server.addFault(Fault::on(FaultKind::Status, "PUT", "^/api/v1/files/", 409,
                                    R"({"error":"conflict"})", -1));
        const RunResult r = a->sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error,
                 QString("Couldn't upload \"Notes/a.txt\": it changed on another computer "
                         "during this sync. It will be tried again."));
        // Each round costs one feed request and one upload. After MaxRounds of each the run gives
        // up and names the waiting file.
        QCOMPARE(countRequests(m_server, "GET", "/api/v1/changes"), SyncEngine::MaxRounds);
        QCOMPARE(countRequests(m_server, "PUT", "/api/v1/files/"), SyncEngine::MaxRounds);

        m_server.clearFaults();
        // Once the server accepts uploads again, the waiting file goes up with no state left over
        // from the refusals.
        const RunResult again = a->sync();
        QVERIFY2(again.ok, qPrintable(again.error));
    }

    void namesOtherComputersCantUse()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        QVERIFY(a->write("ok.txt", "ok"));
        // The line break makes a name other computers cannot use. The message shows it with a
        // return symbol in its place.
        QVERIFY(a->write("bad\nname.txt", "bad"));
        RunResult r = a->sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QString::fromUtf8("\"bad⏎name.txt\" has a name other computers can't use "
                                            "(e.g. a line break or one of < > : \" | ? *). Rename it "
                                            "to sync it."));
        // The file with the bad name stays here and off the server. The good file still syncs.
        QCOMPARE(m_server.liveNames(account.email), QStringList({a->serverName("ok.txt")}));

        QVERIFY(a->write("why?.txt", "why"));
        r = a->sync();
        QVERIFY(!r.ok);
        // With two unsyncable names, the error becomes a summary starting with the count, followed
        // by a quoted name.
        QVERIFY2(r.error.startsWith("2 files weren't synced. \""), qPrintable(r.error));
        // Files left unsynced because of their names never lead to deletions on the server.
        QCOMPARE(countRequests(m_server, "DELETE", "/api/v1/files/"), 0);
        QCOMPARE(m_server.liveNames(account.email).size(), 1);
    }

    void cancelDuringTheWalkSendsNoDeletion()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        QVERIFY(a->write("a.txt", "a"));
        QVERIFY(a->write("b.txt", "b"));
        QVERIFY(a->sync().ok);
        QVERIFY(a->remove("b.txt"));
        QVERIFY(a->write("c.txt", "c"));

        QObject context;
        // Cancels from inside the first "Uploading" progress line. That is after the walk has
        // found b.txt gone and c.txt new, but before the run has sent anything about b.txt.
        connect(&a->engine(), &SyncEngine::progress, &context, [&a](const QString& line) {
            if (line.startsWith("Uploading"))
                a->engine().cancel();
        });
        m_server.clearRequestLog();
        const RunResult r = a->sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QString("Sync was stopped."));
        QVERIFY(!r.offline);
        // The stopped run sent no DELETE, and b.txt is still live on the server.
        QCOMPARE(countRequests(m_server, "DELETE", "/api/v1/files/"), 0);
        QVERIFY(!m_server.isTombstone(account.email, a->serverName("b.txt")));

        // A cancel between runs does not stop the next one.
        context.disconnect();
        // The lambda's connection has context as its receiver. This call removes it, so the next
        // run's upload line no longer cancels.
        QObject::disconnect(&a->engine(), &SyncEngine::progress, &context, nullptr);
        // A cancel made while no run is going is not carried into the next run, which completes
        // and sends b.txt's deletion.
        a->engine().cancel();
        const RunResult next = a->sync();
        QVERIFY2(next.ok, qPrintable(next.error));
        QVERIFY(m_server.isTombstone(account.email, a->serverName("b.txt")));
    }

    void knownVersionsAreNotDownloadedAgain()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        auto b = newRoot(m_server, account);
        QVERIFY(a->write("a.txt", "a"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);

        QJsonObject state = readJson(b->statePath());
        // Setting the cursor back to 0 makes the feed replay every version the account has.
        state.insert("cursor", 0);
        QVERIFY(writeJson(b->statePath(), state));
        m_server.clearRequestLog();
        const RunResult r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        // Every version in the replayed feed matches a version B's state already knows, so no file
        // is fetched again.
        QCOMPARE(countRequests(m_server, "GET", "/api/v1/files/"), 0);
        QVERIFY(r.changedPaths.isEmpty());
    }

    // Two names that differ only in how the accent is encoded are two files
    // here and one name on the server: the one already synced (or, with
    // neither synced, the composed one) syncs; the other is named, never
    // uploaded over it and never taken for a copy put back.
    void namesEqualAfterNormalisation_data()
    {
        // The row names which form syncs first. An empty value means both files exist before any
        // run.
        QTest::addColumn<QString>("synced"); // "nfc", "nfd" or "" (neither before)
        QTest::newRow("composed synced first") << "nfc";
        QTest::newRow("decomposed synced first") << "nfd";
        QTest::newRow("neither synced before") << "";
    }
    void namesEqualAfterNormalisation()
    {
        QFETCH(QString, synced);
        // The same name composed (é as one code point) and decomposed (e followed by a combining
        // accent). The two asserts below prove they differ as strings and agree after NFC.
        const QString nfc = QString::fromUtf8("Notes/caf\xc3\xa9.txt");
        const QString nfd = QString::fromUtf8("Notes/cafe\xcc\x81.txt");
        QVERIFY(nfc != nfd);
        QCOMPARE(nfd.normalized(QString::NormalizationForm_C), nfc);
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        // Worked cases. "nfd" gives first = nfd, winner = nfd and loser = nfc. "nfc" gives first =
        // nfc, winner = nfc and loser = nfd. The empty row gives winner = nfc and loser = nfd, and
        // there first and second are not used.
        const QString first = synced == "nfd" ? nfd : nfc;
        const QString second = first == nfc ? nfd : nfc;
        const QString winner = synced.isEmpty() ? nfc : first;
        const QString loser = winner == nfc ? nfd : nfc;
        if (!synced.isEmpty()) {
            QVERIFY(a->write(first, "synced text"));
            QVERIFY(a->sync().ok);
            QVERIFY(b->sync().ok);
            // Dated before the synced one: no put-back either way.
            QVERIFY(a->write(second, "other text"));
            QFile file(a->abs(second));
            QVERIFY(file.open(QIODevice::ReadWrite));
            // One hour before the synced file's time. The second name is older than the version it
            // would clash with.
            QVERIFY(file.setFileTime(QFileInfo(a->abs(first)).lastModified().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
            file.close();
        } else {
            // With neither synced, the decomposed file is written first. The composed one still
            // wins, so the choice does not follow the order of writing.
            QVERIFY(a->write(nfd, "other text"));
            QVERIFY(a->write(nfc, "synced text"));
        }
        QVERIFY(QFileInfo::exists(a->abs(nfc)) && QFileInfo::exists(a->abs(nfd)));
        // The error quotes the loser first and the winner second.
        const QString named = QString("\"%1\" and \"%2\" are the same name on other computers; "
                                      "rename one to sync it.")
                                  .arg(loser, winner);
        // Two runs, to show the state after the first run does not change the outcome. Each time A
        // keeps both files untouched, reports the same error and changes nothing, while B only
        // ever receives the winner's text.
        for (int run = 0; run < 2; ++run) {
            const RunResult r = a->sync();
            QVERIFY(!r.ok);
            QCOMPARE(r.error, named);
            QVERIFY(r.changedPaths.isEmpty());
            QCOMPARE(a->syncedFiles().size(), 2);
            QCOMPARE(a->read(winner), QByteArray("synced text"));
            QCOMPARE(a->read(loser), QByteArray("other text"));
            QVERIFY(b->sync().ok);
            QCOMPARE(b->syncedFiles().size(), 1);
            QCOMPARE(b->syncedFiles().first(), QByteArray("synced text"));
        }
        // Only one name ever reached the server for the pair.
        QCOMPARE(m_server.liveNames(account.email).size(), 1);
    }

    void requestErrors_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("unauthorized");
        QTest::addColumn<bool>("offline");

        // The wording every row expects for 502, 503 and 504 from the feed: it marks the run
        // offline rather than failed.
        const QString offlineText =
            "Couldn't reach the sync server. Your changes will sync when the connection is back.";
        const QString signedOut = "This computer was signed out of sync.";
        // A 401 at any step gives the sign-out message and sets unauthorized, whatever the body
        // says.
        QTest::newRow("feed 401") << "feed" << QByteArray("GET") << "^/api/v1/changes" << 401
                                  << QByteArray(R"({"error":"unauthorized"})") << signedOut << true << false;
        QTest::newRow("download 401") << "download" << QByteArray("GET") << "^/api/v1/files/" << 401
                                      << QByteArray() << signedOut << true << false;
        QTest::newRow("upload 401") << "upload" << QByteArray("PUT") << "^/api/v1/files/" << 401
                                    << QByteArray() << signedOut << true << false;
        // addRow expands %d, giving rows "feed 502", "feed 503" and "feed 504".
        for (int status : {502, 503, 504})
            QTest::addRow("feed %d", status) << "feed" << QByteArray("GET") << "^/api/v1/changes"
                                             << status << QByteArray() << offlineText << false << true;
        // A JSON body with "message" adds it after the status. An empty body, or one that is not
        // JSON, leaves only the status.
        QTest::newRow("feed 500 message")
            << "feed" << QByteArray("GET") << "^/api/v1/changes" << 500
            << QByteArray(R"({"error":"x","message":"boom"})")
            << "Checking for changes failed (HTTP 500): boom" << false << false;
        QTest::newRow("feed 500 empty") << "feed" << QByteArray("GET") << "^/api/v1/changes" << 500
                                        << QByteArray() << "Checking for changes failed (HTTP 500)"
                                        << false << false;
        QTest::newRow("feed 500 not json") << "feed" << QByteArray("GET") << "^/api/v1/changes" << 500
                                           << QByteArray("<html>oops</html>")
                                           << "Checking for changes failed (HTTP 500)" << false << false;
        // A 200 whose body is not JSON still fails, and the message reports the status as 200.
        QTest::newRow("feed 200 garbage") << "feed" << QByteArray("GET") << "^/api/v1/changes" << 200
                                          << QByteArray("not json")
                                          << "Checking for changes failed (HTTP 200)" << false << false;
        QTest::newRow("download 500")
            << "download" << QByteArray("GET") << "^/api/v1/files/" << 500 << QByteArray()
            << "Downloading a new file failed (HTTP 500); it will be tried "
               "again at the next sync."
            << false << false;
        QTest::newRow("upload 500") << "upload" << QByteArray("PUT") << "^/api/v1/files/" << 500
                                    << QByteArray(R"({"message":"disk"})")
                                    << "Uploading a.txt failed (HTTP 500): disk" << false << false;
        // An upload answered 200 with an object holding no version is treated as failed.
        QTest::newRow("upload 200 without version")
            << "upload" << QByteArray("PUT") << "^/api/v1/files/" << 200 << QByteArray("{}")
            << "Uploading a.txt failed (HTTP 200)" << false << false;
        QTest::newRow("delete 500") << "delete" << QByteArray("DELETE") << "^/api/v1/files/" << 500
                                    << QByteArray() << "Removing a deleted file failed (HTTP 500)"
                                    << false << false;
        // A 400 with a message is reported like a 500. Only 401 and the 5xx statuses above get
        // their own handling.
        QTest::newRow("delete 400") << "delete" << QByteArray("DELETE") << "^/api/v1/files/" << 400
                                    << QByteArray(R"({"error":"bad_request","message":"no"})")
                                    << "Removing a deleted file failed (HTTP 400): no" << false << false;
    }
    void requestErrors()
    {
        QFETCH(QString, step);
        QFETCH(QByteArray, method);
        QFETCH(QString, pattern);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(bool, unauthorized);
        QFETCH(bool, offline);

        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        auto b = newRoot(m_server, account);
        TestRoot* subject = a.get();
        QVERIFY(a->write("a.txt", "a"));
        // "download" and "delete" need a first clean run. For download, B becomes the subject,
        // since it has the file to fetch. For delete, A removes the file, so its next run sends a
        // DELETE. For feed and upload, A's first run is the subject.
        if (step == "download" || step == "delete") {
            QVERIFY(a->sync().ok);
            if (step == "download")
                subject = b.get();
            else
                QVERIFY(a->remove("a.txt"));
        }
        // No count is given, so the fault answers only one matching request.
        m_server.addFault(Fault::on(FaultKind::Status, method, pattern, status, body));
        const RunResult r = subject->sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, error);
        QCOMPARE(r.unauthorized, unauthorized);
        QCOMPARE(r.offline, offline);
        // A failed run still reports finishing exactly once.
        QCOMPARE(r.finishedCount, 1);

        // The fault was a single one: the next run puts everything right.
        const RunResult again = subject->sync();
        QVERIFY2(again.ok, qPrintable(again.error));
    }

    void emptyTokenStillSendsAuthorization()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        // An empty token. The run still makes its one request, and the 401 that comes back sets
        // unauthorized.
        a->setToken(QString());
        const RunResult r = a->sync();
        QVERIFY(!r.ok);
        QVERIFY(r.unauthorized);
        QCOMPARE(r.error, QString("This computer was signed out of sync."));
        const auto log = m_server.requestLog();
        QCOMPARE(log.size(), 1);
        // The header is present and starts with "Bearer" even with nothing after it.
        QVERIFY(log.first().header("Authorization").startsWith("Bearer"));
    }

    void redirectsAreNotFollowed()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        Fault fault = Fault::on(FaultKind::Status, "GET", "^/api/v1/changes", 302);
        // The Location points back at the feed on the same server, so following it would be a
        // second request.
        fault.headers = {{"Location", (m_server.baseUrl() + "/api/v1/changes?since=0").toUtf8()}};
        m_server.addFault(fault);
        const RunResult r = a->sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QString("Checking for changes failed (HTTP 302)"));
        // Only the first request was made: the 302 is reported as a failure of the feed.
        QCOMPARE(m_server.requestCount(), 1);
    }

    void upperCaseDigestCountsAsCorrupted()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        auto b = newRoot(m_server, account);
        QVERIFY(a->write("a.txt", "a"));
        QVERIFY(a->sync().ok);
        const QString name = a->serverName("a.txt");
        const QByteArray blob = m_server.blob(account.email, name);
        Fault fault = Fault::on(FaultKind::Status, "GET", "^/api/v1/files/", 200, blob);
        // Sends the real blob with its correct SHA-256 digest in upper-case hex. The engine
        // accepts only the lower-case form and treats this as a corrupted download.
        fault.headers = {{"X-Content-SHA256",
                          QCryptographicHash::hash(blob, QCryptographicHash::Sha256).toHex().toUpper()}};
        m_server.addFault(fault);

        RunResult r = b->sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QString("A download was corrupted in transit; it will be retried next sync."));
        // The rejected download writes nothing at the path.
        QVERIFY(!b->exists("a.txt"));
        r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        // The next run, without the fault, fetches and writes the file.
        QCOMPARE(b->read("a.txt"), QByteArray("a"));
    }

    void missingKeysSendNothing()
    {
        const TestAccount account = newAccount(m_server);
        // Built directly with an empty data key, in a folder of its own under home.
        TestRoot a(TestEnv::home() + "/nokeys", m_server.baseUrl(), account.token, QByteArray());
        QVERIFY(a.write("a.txt", "a"));
        const RunResult r = a.sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QString("Sync keys are missing on this computer. Please sign out and sign in again."));
        // Without keys the run stops before any request, not even the feed.
        QCOMPARE(m_server.requestCount(), 0);
        // The state file is still written, although nothing was synced.
        QVERIFY(QFile::exists(a.statePath()));
    }

    void missingDataRoot()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        QVERIFY(a->write("a.txt", "a"));
        QVERIFY(a->sync().ok);

        // Known files and no folder: nothing is sent, least of all deletions.
        QVERIFY(QDir(a->root()).removeRecursively());
        m_server.clearRequestLog();
        RunResult r = a->sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QString("Your data folder can't be read, so nothing was synced."));
        QCOMPARE(m_server.requestCount(), 0);
        QVERIFY(!m_server.isTombstone(account.email, a->serverName("a.txt")));

        // A root that is a file counts as missing too.
        QVERIFY(TestEnv::writeFile(a->root(), "not a folder"));
        r = a->sync();
        QCOMPARE(r.error, QString("Your data folder can't be read, so nothing was synced."));
        QVERIFY(QFile::remove(a->root()));

        // Without any known file a first run may create the folder.
        auto b = newRoot(m_server, account);
        // B has no state, so a missing root is allowed here: the run makes the folder and
        // downloads into it.
        QVERIFY(QDir(b->root()).removeRecursively());
        r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(b->read("a.txt"), QByteArray("a"));
    }

    void waitingChangeDoesNotReplayOldDeletions()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        auto b = newRoot(m_server, account);
        QVERIFY(a->write("f.txt", "f v1"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);

        QVERIFY(a->remove("f.txt"));
        QVERIFY(a->write("g.txt", "g"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->write("f.txt", "f edited on B"));
        // A directory at g.txt's path stops the download of g from being written, so g stays
        // waiting.
        QVERIFY(QDir().mkpath(b->abs("g.txt")));

        // f's deletion is answered by uploading the edit; g waits.
        RunResult r = b->sync();
        // This run fails because of g. Yet the edit of f on B has already gone up, replacing A's
        // tombstone.
        QVERIFY(!r.ok);
        QVERIFY(!m_server.isTombstone(account.email, a->serverName("f.txt")));

        // g is tried again; the old deletion of f is not replayed.
        r = b->sync();
        QVERIFY(!r.ok);
        QCOMPARE(b->read("f.txt"), QByteArray("f edited on B"));
        // On the retry, f is neither deleted nor moved to the trash. The deletion that the edit
        // already answered is not acted on again.
        QVERIFY(!r.changedPaths.contains("f.txt"));
        QVERIFY(!QDir(b->abs("Cache/sync-trash")).exists());

        // With the directory gone, g downloads and both computers converge, f keeping B's edit.
        QVERIFY(QDir(b->abs("g.txt")).removeRecursively());
        r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(a->sync().ok);
        QCOMPARE(a->syncedFiles(), b->syncedFiles());
        QCOMPARE(a->read("f.txt"), QByteArray("f edited on B"));
    }

    void failedMovesAsideLoseNothing()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        auto b = newRoot(m_server, account);
        QVERIFY(a->write("gone.txt", "gone"));
        QVERIFY(a->write("x.txt", "x v1"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);
        QVERIFY(a->remove("gone.txt"));
        QVERIFY(a->write("x.txt", "from A"));
        QVERIFY(a->sync().ok);

        // Files where the two side folders must go.
        QVERIFY(b->write("Cache/sync-trash", "in the way"));
        QVERIFY(b->write("Cache/replaced-by-sync", "in the way"));
        RunResult r = b->sync();
        QVERIFY(!r.ok);
        QVERIFY2(r.error.startsWith("2 files weren't synced. "), qPrintable(r.error));
        // The summary is followed by one of the two files' messages. Either is accepted, so the
        // test does not depend on which file was handled first.
        QVERIFY(
            r.error.contains("Couldn't move \"gone.txt\" to the sync trash.")
            || r.error.contains("Couldn't save \"x.txt\" here (is it open in another program?)."));
        // Both files keep their texts: nothing is deleted or overwritten when it cannot first be
        // set aside.
        QCOMPARE(b->read("gone.txt"), QByteArray("gone"));
        QCOMPARE(b->read("x.txt"), QByteArray("x v1"));
        // gone.txt is not uploaded again, so the deletion is not reversed.
        QVERIFY(!m_server.liveNames(account.email).contains(b->serverName("gone.txt")));

        QVERIFY(b->remove("Cache/sync-trash"));
        QVERIFY(b->remove("Cache/replaced-by-sync"));
        b->setNow(Easter);
        r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(!b->exists("gone.txt"));
        // With the side paths cleared and the clock fixed, the retry trashes gone.txt and keeps x
        // v1 under folders named to the second.
        QCOMPARE(b->read("Cache/sync-trash/2024-03-31 10.15.42/gone.txt"), QByteArray("gone"));
        QCOMPARE(b->read("x.txt"), QByteArray("from A"));
        QCOMPARE(b->read("Cache/replaced-by-sync/2024-03-31 10.15.42/x.txt"), QByteArray("x v1"));
    }

    void movesAsideInOneSecondGetACounter()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        auto b = newRoot(m_server, account);
        // B's clock stays at one second for every run. Both trash moves below get the same stamp.
        b->setNow(Easter);
        for (const QByteArray& content : {QByteArray("first"), QByteArray("second")}) {
            QVERIFY(a->write("p.txt", content));
            QVERIFY(a->sync().ok);
            QVERIFY(b->sync().ok);
            QVERIFY(a->remove("p.txt"));
            QVERIFY(a->sync().ok);
            QVERIFY(b->sync().ok);
        }
        QCOMPARE(b->read("Cache/sync-trash/2024-03-31 10.15.42/p.txt"), QByteArray("first"));
        // The second move into an existing stamp folder gets the stamp followed by " 2".
        QCOMPARE(b->read("Cache/sync-trash/2024-03-31 10.15.42 2/p.txt"), QByteArray("second"));
    }

    void uploadRecordsTheFileAsItWasBeforeReading()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        auto b = newRoot(m_server, account);
        QVERIFY(a->write("a.txt", "first"));
        TestRoot* root = a.get();
        bool edited = false;
        // On the first upload request only, the hook rewrites a.txt while the server is receiving
        // the old text. The flag keeps later requests from writing again.
        m_server.setPreReplyHook([root, &edited](const TestSyncServer::LoggedRequest& request) {
            if (request.method == "PUT" && !edited) {
                edited = true;
                root->write("a.txt", "edited while uploading");
            }
        });
        QVERIFY(a->sync().ok);
        m_server.setPreReplyHook(nullptr);
        QVERIFY(edited);

        // A second run must see the file as changed and upload the edit. This holds only if the
        // first run recorded the size and time it read before sending, not those found after the
        // upload.
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);
        QCOMPARE(b->read("a.txt"), QByteArray("edited while uploading"));
    }

    // The data root was moved away or its disk is not mounted, and an empty
    // folder stands in its place (or another synced folder): nothing is
    // taken for deleted, nothing is sent, written or recorded.
    void strangeRootIsRefused_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("recreated empty") << "recreated";
        QTest::newRow("another folder's marker") << "marker";
    }
    void strangeRootIsRefused()
    {
        QFETCH(QString, how);
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        QVERIFY(a->write("Notes/a.txt", "a"));
        QVERIFY(a->write("Sermons/b.odt", "b"));
        QVERIFY(a->sync().ok);
        QVERIFY(a->exists(".qly-sync-root"));
        // The marker file at the root holds the id that the state saved as rootId.
        QCOMPARE(readJson(a->statePath()).value("rootId").toString(),
                 QString::fromLatin1(TestEnv::readFile(a->abs(".qly-sync-root")).trimmed()));

        // The root is rebuilt with only an empty Settings folder, as when a new empty folder
        // appears at the same path.
        QVERIFY(QDir(a->root()).removeRecursively());
        QVERIFY(QDir().mkpath(a->abs("Settings")));
        if (how == "marker") {
            QVERIFY(a->write("Notes/a.txt", "a"));
            // The second case gives the folder a marker whose id is not the state's rootId, beside
            // a file the state knows.
            QVERIFY(a->write(".qly-sync-root", "00112233445566778899aabbccddeeff\n"));
        }
        // The folder's files and the state's bytes are captured, so the refused run can be shown
        // to change neither.
        const QMap<QString, QByteArray> before = a->allFiles();
        const QByteArray state = TestEnv::readFile(a->statePath());
        m_server.clearRequestLog();

        const RunResult r = a->sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error,
                 QString("Your data folder isn't the one this computer synced before (it may "
                         "have been moved, or its disk isn't connected), so nothing was "
                         "synced. If you moved it, move it back or connect its disk. To sync "
                         "this folder instead, sign out and sign in again; files that differ "
                         "are kept as conflict copies."));
        QVERIFY(!r.offline && !r.unauthorized);
        // No upload, no deletion and no download is sent, and the server keeps both files live.
        QCOMPARE(countRequests(m_server, "PUT", "/"), 0);
        QCOMPARE(countRequests(m_server, "DELETE", "/"), 0);
        QCOMPARE(countRequests(m_server, "GET", "/api/v1/files/"), 0);
        QCOMPARE(a->allFiles(), before);
        QCOMPARE(TestEnv::readFile(a->statePath()), state);
        QCOMPARE(m_server.liveNames(account.email).size(), 2);

        // Starting over, as signing out and in again does: nothing is
        // deleted, the server's files come back, and the folder is marked anew.
        QVERIFY(QFile::remove(a->statePath()));
        const RunResult fresh = a->sync();
        QVERIFY2(fresh.ok, qPrintable(fresh.error));
        QCOMPARE(countRequests(m_server, "DELETE", "/"), 0);
        QCOMPARE(a->syncedFiles(),
                 (QMap<QString, QByteArray>{{"Notes/a.txt", "a"}, {"Sermons/b.odt", "b"}}));
        const QString marker =
            QString::fromLatin1(TestEnv::readFile(a->abs(".qly-sync-root")).trimmed());
        // The new marker is a 32-character id, and the state records the same one.
        QCOMPARE(marker.size(), 32);
        QCOMPARE(readJson(a->statePath()).value("rootId").toString(), marker);
        QVERIFY(a->sync().ok);
    }

    // The first run of a folder cannot mark it: nothing is synced into it.
    void unwritableMarkerSyncsNothing()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        auto b = newRoot(m_server, account);
        QVERIFY(a->write("a.txt", "a"));
        QVERIFY(a->sync().ok);
        // A directory sits where the marker file must be written, so the first run cannot mark the
        // folder.
        QVERIFY(QDir().mkpath(b->abs(".qly-sync-root")));
        QVERIFY(b->write("b.txt", "b"));
        m_server.clearRequestLog();
        const RunResult r = b->sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QString("Your data folder can't be read, so nothing was synced."));
        // Nothing is downloaded into a folder that could not be marked, and b.txt is not uploaded.
        QVERIFY(!b->exists("a.txt"));
        QCOMPARE(countRequests(m_server, "PUT", "/"), 0);
        QCOMPARE(countRequests(m_server, "GET", "/api/v1/files/"), 0);
    }

    // A state written before the marker existed takes the folder as its own
    // when at least half of the files it knows are there.
    void olderStateAdoptsARootWithHalfItsFiles_data()
    {
        QTest::addColumn<int>("kept");
        QTest::addColumn<bool>("adopted");
        // Kept files out of four. All four and two of four are adopted; one of four and none are
        // refused, so the line is at half.
        QTest::newRow("all") << 4 << true;
        QTest::newRow("half") << 2 << true;
        QTest::newRow("one of four") << 1 << false;
        QTest::newRow("none") << 0 << false;
    }
    void olderStateAdoptsARootWithHalfItsFiles()
    {
        QFETCH(int, kept);
        QFETCH(bool, adopted);
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        const QStringList paths = {"a.txt", "b.txt", "Notes/c.txt", "Notes/d.txt"};
        for (const QString& path : paths)
            QVERIFY(a->write(path, path.toUtf8()));
        QVERIFY(a->sync().ok);
        QJsonObject state = readJson(a->statePath());
        // The rootId is removed from the state and the marker from the folder, so the run has no
        // id to compare.
        state.remove("rootId");
        QVERIFY(writeJson(a->statePath(), state));
        QVERIFY(a->remove(".qly-sync-root"));
        // Files from index kept onward are removed. With kept = 2, Notes/c.txt and Notes/d.txt go,
        // leaving 2 of 4.
        for (int i = kept; i < paths.size(); ++i)
            QVERIFY(a->remove(paths.at(i)));
        const QByteArray stateBefore = TestEnv::readFile(a->statePath());
        m_server.clearRequestLog();

        const RunResult r = a->sync();
        QCOMPARE(r.ok, adopted);
        QCOMPARE(a->exists(".qly-sync-root"), adopted);
        if (adopted) {
            // Adopted: what is missing was deleted here, as before.
            QCOMPARE(countRequests(m_server, "DELETE", "/"), paths.size() - kept);
            // Adoption also writes a new 32-character rootId into the state.
            QCOMPARE(readJson(a->statePath()).value("rootId").toString().size(), 32);
        } else {
            QCOMPARE(countRequests(m_server, "DELETE", "/"), 0);
            // A refused root leaves the state byte for byte as it was and deletes nothing on the
            // server.
            QCOMPARE(TestEnv::readFile(a->statePath()), stateBefore);
            QCOMPARE(m_server.liveNames(account.email).size(), paths.size());
        }
    }

    // The data folder is put back from a copy made before another
    // computer's edit. With the files' times kept, they are dated before the
    // text they last synced: no edit, so they go up as conflict copies and
    // the newer text comes back. With new times they read as edits and go
    // up; the other computer keeps the text they replace in the cache.
    void olderFolderPutBack_data()
    {
        QTest::addColumn<bool>("timesKept");
        QTest::newRow("times kept") << true;
        QTest::newRow("times not kept") << false;
    }
    void olderFolderPutBack()
    {
        QFETCH(bool, timesKept);
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        const QString path = "Sermons/pentecost.txt";
        QVERIFY(a->write(path, "outline"));
        QVERIFY(a->write("Notes/n.txt", "notes"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);
        QVERIFY(b->write(path, "the full sermon"));
        QVERIFY(b->sync().ok);
        QVERIFY(a->sync().ok);
        QCOMPARE(a->read(path), QByteArray("the full sermon"));

        // The copy: the old text, and the unchanged file as it was.
        QVERIFY(a->write(path, "outline"));
        if (timesKept) {
            QFile file(a->abs(path));
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Two days back is before the time of the version A last synced, "the full sermon".
            // With the time kept, the file reads as older rather than as an edit.
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-2),
                                     QFileDevice::FileModificationTime));
        }
        // A's clock gives the copy name its 2090 stamp. B's clock gives B's replaced folder its
        // 2024 stamp.
        a->setNow(PutBackDay);
        b->setNow(Easter);
        const RunResult r = a->sync();
        if (timesKept) {
            const QString copy = "Sermons/pentecost (conflict from PC-1 2090-03-31 10.15).txt";
            QVERIFY(!r.ok);
            QCOMPARE(r.error,
                     "\"" + path
                         + "\" is older than the version synced before (put back "
                           "from a copy?), so it was kept as \""
                         + copy + "\".");
            // Both the restored path and the new copy count as changed here.
            QCOMPARE(sorted(r.changedPaths), sorted({path, copy}));
            QCOMPARE(a->read(path), QByteArray("the full sermon"));
            QCOMPARE(a->read(copy), QByteArray("outline"));
            // Nothing was written over: the run kept no copies.
            QVERIFY(!a->exists("Cache/replaced-by-sync/2090-03-31 10.15.42"));
            // B syncs to receive the copy, then A syncs again to settle. Both must then report no
            // error.
            RunResult next = b->sync();
            QVERIFY2(next.ok, qPrintable(next.error));
            next = a->sync();
            QVERIFY2(next.ok, qPrintable(next.error));
            QCOMPARE(b->read(path), QByteArray("the full sermon"));
            QCOMPARE(b->read(copy), QByteArray("outline"));
        } else {
            QVERIFY2(r.ok, qPrintable(r.error));
            const RunResult next = b->sync();
            QVERIFY2(next.ok, qPrintable(next.error));
            const QString kept = "Cache/replaced-by-sync/2024-03-31 10.15.42";
            // With a fresh time, "outline" went up as an edit. B replaced its text and kept the
            // old one in the stamped folder.
            QCOMPARE(b->read(path), QByteArray("outline"));
            QCOMPARE(b->read(kept + "/" + path), QByteArray("the full sermon"));
            // The marker file inside the folder shows the folder was made by sync for its replaced
            // copies.
            QVERIFY(QFileInfo(b->abs(kept + "/.replaced-copies")).isFile());
            QCOMPARE(next.progress.count("Replaced files were kept in \"" + kept + "\"."), 1);
        }
        QCOMPARE(a->syncedFiles(), b->syncedFiles());
        // The kept-time case adds the conflict copy to the two original files, giving three. The
        // other case keeps two.
        QCOMPARE(a->syncedFiles().size(), timesKept ? 3 : 2);
    }

    // While the server's version of a put-back file can't be fetched, its
    // path stands empty: no run takes it for a deletion, and the version
    // arrives once the server answers again.
    void putBackPathWaitsForTheServersVersion()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        const QString path = "Sermons/pentecost.txt";
        QVERIFY(a->write(path, "outline"));
        QVERIFY(a->sync().ok);
        QVERIFY(a->write(path, "the full sermon"));
        QVERIFY(a->sync().ok);
        QVERIFY(a->write(path, "outline"));
        {
            QFile file(a->abs(path));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-2),
                                     QFileDevice::FileModificationTime));
        }
        // Every download is answered 503, so the server's version of the put-back path cannot be
        // fetched during these runs.
        m_server.addFault(Fault::on(FaultKind::Status, "GET", "^/api/v1/files/", 503, {}, -1));
        m_server.clearRequestLog();
        a->setNow(PutBackDay);
        RunResult r = a->sync();
        QVERIFY(!r.ok);
        QVERIFY(r.offline);
        // The older text moved to its copy, and the path stays empty while it waits for the
        // server's version.
        QVERIFY(!a->exists(path));
        const QString copy = "Sermons/pentecost (conflict from PC-1 2090-03-31 10.15).txt";
        QCOMPARE(a->read(copy), QByteArray("outline"));
        // The state lists the path's server name under "retry". The next run knows the empty path
        // is waiting, not deleted.
        QVERIFY(readJson(a->statePath()).value("retry").toObject().contains(a->serverName(path)));
        r = a->sync();
        QVERIFY(!r.ok);
        // A second failing run still sends no DELETE for the empty path.
        QCOMPARE(countRequests(m_server, "DELETE", "/"), 0);

        m_server.clearFaults();
        r = a->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(countRequests(m_server, "DELETE", "/"), 0);
        QCOMPARE(a->read(path), QByteArray("the full sermon"));
        // After the server answers again, the path holds the server's text and the copy remains:
        // two files here and on the server.
        QCOMPARE(a->syncedFiles().size(), 2);
        QCOMPARE(m_server.liveNames(account.email).size(), 2);
    }

    // A folder put back from a copy made before another computer's edit and
    // before Sermons/new.txt was made. The run ends (killed) right as the
    // conflict copy's upload arrives, with the state file as it was on disk
    // then. The next run deletes nothing: the newest text and the new file
    // come back, and the other computer trashes nothing.
    void putBackKilledMidRunDeletesNothing()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        const QString path = "Sermons/pentecost.txt";
        const QString made = "Sermons/new.txt";
        QVERIFY(a->write(path, "outline"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);
        QVERIFY(b->write(path, "the full sermon"));
        QVERIFY(b->sync().ok);
        QVERIFY(a->write(made, "made after the copy"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);

        // The copy: the old text with its old time, and no new.txt.
        QVERIFY(a->write(path, "outline"));
        {
            QFile file(a->abs(path));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-2),
                                     QFileDevice::FileModificationTime));
        }
        QVERIFY(a->remove(made));
        QByteArray stateAtUpload;
        // On the first upload, the copy's, the hook saves the state file as it is on disk at that
        // moment and cancels the run.
        m_server.setPreReplyHook([&](const TestSyncServer::LoggedRequest& request) {
            if (request.method == "PUT" && stateAtUpload.isEmpty()) {
                stateAtUpload = TestEnv::readFile(a->statePath());
                a->engine().cancel();
            }
        });
        a->setNow(PutBackDay);
        RunResult r = a->sync();
        m_server.setPreReplyHook(nullptr);
        QVERIFY(!r.ok);
        QVERIFY(!stateAtUpload.isEmpty());
        QVERIFY(!a->exists(path));
        // Putting that saved state back makes the folder look as if the process had died
        // mid-upload, with none of the run's later state writes.
        QVERIFY(TestEnv::writeFile(a->statePath(), stateAtUpload));

        m_server.clearRequestLog();
        r = a->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        // Neither the resumed run on A nor B's run deletes anything, though new.txt was missing
        // from A's folder.
        QCOMPARE(countRequests(m_server, "DELETE", "/"), 0);
        const QString copy = "Sermons/pentecost (conflict from PC-1 2090-03-31 10.15).txt";
        for (TestRoot* root : {a.get(), b.get()}) {
            QCOMPARE(root->read(path), QByteArray("the full sermon"));
            QCOMPARE(root->read(made), QByteArray("made after the copy"));
            QCOMPARE(root->read(copy), QByteArray("outline"));
        }
        QCOMPARE(a->syncedFiles(), b->syncedFiles());
        // B trashed nothing, so no trash folder was ever made there.
        QVERIFY(!QFileInfo::exists(b->abs("Cache/sync-trash")));
    }

    // The same put-back run carried to its end: the files made since the
    // copy come back, said once, and none is deleted anywhere.
    void putBackTakesMissingFilesFromTheServer()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        const QString path = "Sermons/pentecost.txt";
        QVERIFY(a->write(path, "outline"));
        QVERIFY(a->sync().ok);
        QVERIFY(a->write(path, "the full sermon"));
        QVERIFY(a->write("Sermons/new.txt", "new one"));
        QVERIFY(a->write("Notes/new.txt", "new two"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);

        QVERIFY(a->write(path, "outline"));
        {
            QFile file(a->abs(path));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-2),
                                     QFileDevice::FileModificationTime));
        }
        QVERIFY(a->remove("Sermons/new.txt"));
        QVERIFY(a->remove("Notes/new.txt"));
        m_server.clearRequestLog();
        // Captures log output for the rest of the test, so the log copy of the message can be
        // counted.
        LogLines log;
        const RunResult r = a->sync();
        const QString line =
            "Files missing from the folder put back from a copy were taken from the server again.";
        // The line appears once in progress and once in the log with its "Sync: " prefix, although
        // two files were taken back.
        QCOMPARE(r.progress.count(line), 1);
        QCOMPARE(log.count("Sync: " + line), 1);
        QCOMPARE(countRequests(m_server, "DELETE", "/"), 0);
        QCOMPARE(a->read("Sermons/new.txt"), QByteArray("new one"));
        QCOMPARE(a->read("Notes/new.txt"), QByteArray("new two"));
        QCOMPARE(a->read(path), QByteArray("the full sermon"));
        QVERIFY(b->sync().ok);
        QCOMPARE(a->syncedFiles(), b->syncedFiles());
        QVERIFY(!QFileInfo::exists(b->abs("Cache/sync-trash")));
    }

    // A file made on two computers under one name, and an edit that was
    // never synced when the state was lost (signed out and in again): both
    // texts end up outside the cache on both computers.
    void bothTextsOfOneNameTravel_data()
    {
        QTest::addColumn<bool>("stateLost");
        QTest::newRow("made on both") << false;
        QTest::newRow("state removed, an unsynced edit") << true;
    }
    void bothTextsOfOneNameTravel()
    {
        QFETCH(bool, stateLost);
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        const QString path = "Sermons/Easter 2027.txt";
        QVERIFY(a->write(path, "A's sermon"));
        QVERIFY(a->sync().ok);
        // In the second row B synced A's version, then lost its state. Its next write looks like a
        // file it never synced.
        if (stateLost) {
            QVERIFY(b->sync().ok);
            QVERIFY(QFile::remove(b->statePath()));
        }
        QVERIFY(b->write(path, "B's sermon"));
        RunResult r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        r = a->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        for (TestRoot* root : {a.get(), b.get()}) {
            const QMap<QString, QByteArray> all = root->allFiles();
            const QMap<QString, QByteArray> synced = root->syncedFiles();
            QCOMPARE(synced.value(path), QByteArray("A's sermon"));
            QCOMPARE(synced.size(), 2);
            // Per computer: A's text keeps the path, B's is the one other synced file, and B's
            // text exists once in the whole tree, so no spare copy of it sits in the cache.
            QVERIFY(synced.values().contains("B's sermon"));
            QCOMPARE(all.values().count("B's sermon"), 1);
        }
    }

    // The settings file the program writes at start-up, on a computer that
    // signs in for the first time: the account's settings replace it, its
    // own bytes wait in the cache, and no conflict copy is made of it.
    void settingsMadeAtStartupTakeTheAccounts()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        QVERIFY(a->write("Settings/settings.ini", "[General]\ntheme=2\n"));
        QVERIFY(a->sync().ok);
        // B makes its own settings before its first run, which sees a differing text at a name the
        // server already has.
        QVERIFY(b->write("Settings/settings.ini", "[General]\ntheme=0\n"));
        b->setNow(Easter);
        const RunResult r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        const QString kept = "Cache/replaced-by-sync/2024-03-31 10.15.42";
        QCOMPARE(b->read("Settings/settings.ini"), QByteArray("[General]\ntheme=2\n"));
        // B's settings are kept in a replaced folder named to the second by the fixed clock, not
        // as a synced copy.
        QCOMPARE(b->read(kept + "/Settings/settings.ini"), QByteArray("[General]\ntheme=0\n"));
        QCOMPARE(b->syncedFiles().keys(), QStringList({"Settings/settings.ini"}));
        QVERIFY(r.progress.contains("Replaced files were kept in \"" + kept + "\"."));
        // Only the account's settings live on the server. B's bytes do not travel.
        QCOMPARE(m_server.liveNames(account.email).size(), 1);
    }

    // Each run keeps its replaced files in a folder of its own: a folder of
    // the same time stamp (an earlier run, or one set aside by an older
    // version without the marker) is never written into.
    void replacedCopiesKeepToTheirRun()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        auto b = newRoot(m_server, account);
        QVERIFY(a->write("x.txt", "one"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);
        const QString base = "Cache/replaced-by-sync/2024-03-31 10.15.42";
        // A folder already holds this time stamp but has no marker file. It stands for one set
        // aside without the marker.
        QVERIFY(b->write(base + "/x.txt", "set aside by an older version"));
        // Both runs share one second. Each must choose a fresh folder name.
        b->setNow(Easter);
        for (const QByteArray& text : {QByteArray("two"), QByteArray("three")}) {
            QVERIFY(a->write("x.txt", text));
            QVERIFY(a->sync().ok);
            const RunResult r = b->sync();
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(b->read("x.txt"), text);
        }
        QCOMPARE(b->read(base + "/x.txt"), QByteArray("set aside by an older version"));
        QVERIFY(!b->exists(base + "/.replaced-copies"));
        // The first run kept "one" in " 2", because the bare stamp was taken. The second run kept
        // "two" in " 3", because " 2" already belonged to the earlier run.
        QCOMPARE(b->read(base + " 2/x.txt"), QByteArray("one"));
        QCOMPARE(b->read(base + " 3/x.txt"), QByteArray("two"));
        QVERIFY(b->exists(base + " 2/.replaced-copies"));
        QVERIFY(b->exists(base + " 3/.replaced-copies"));
    }

    // Copies of replaced files are kept for a while: the folders sync marked
    // as its own go after 30 days, anything else in the cache stays.
    void oldReplacedCopiesGo()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        const QDateTime fortyDaysAgo = QDateTime::currentDateTime().addDays(-40);
        // Opens the file and sets its modification time 40 days back. It returns false if either
        // step fails.
        const auto aged = [&](const QString& path) {
            QFile file(a->abs(path));
            return file.open(QIODevice::ReadWrite)
                && file.setFileTime(fortyDaysAgo, QFileDevice::FileModificationTime);
        };
        const QString base = "Cache/replaced-by-sync/";
        QVERIFY(a->write(base + "marked old/.replaced-copies", ""));
        QVERIFY(a->write(base + "marked old/Notes/a.txt", "old copy"));
        // The folder is judged old by its marker's time. Only the marker is aged here, and its
        // note file keeps the current time.
        QVERIFY(aged(base + "marked old/.replaced-copies"));
        // Old content but no marker: the folder stays however old its files are.
        QVERIFY(a->write(base + "unmarked old/Notes/a.txt", "set aside long ago"));
        QVERIFY(aged(base + "unmarked old/Notes/a.txt"));
        QVERIFY(a->write(base + "marked recent/.replaced-copies", ""));
        QVERIFY(a->write(base + "marked recent/Notes/a.txt", "recent copy"));
        // A link to a folder outside that looks old and marked is not followed.
        const QString outside = TestEnv::home() + "/outside-replaced";
        QVERIFY(TestEnv::writeFile(outside + "/.replaced-copies", ""));
        QVERIFY(TestEnv::writeFile(outside + "/keep.txt", "outside"));
        {
            QFile marker(outside + "/.replaced-copies");
            QVERIFY(marker.open(QIODevice::ReadWrite));
            QVERIFY(marker.setFileTime(fortyDaysAgo, QFileDevice::FileModificationTime));
        }
        // A link inside the cache to an outside folder that has an old marker. Following it would
        // delete that outside folder's files.
        QVERIFY(QFile::link(outside, a->abs(base + "linked")));

        const RunResult r = a->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        // Only the aged, marked folder is gone. The unmarked old folder, the recent marked one and
        // the link remain.
        QVERIFY(!QFileInfo::exists(a->abs(base + "marked old")));
        QCOMPARE(a->read(base + "unmarked old/Notes/a.txt"), QByteArray("set aside long ago"));
        QCOMPARE(a->read(base + "marked recent/Notes/a.txt"), QByteArray("recent copy"));
        QVERIFY(QFileInfo(a->abs(base + "linked")).isSymLink());
        QCOMPARE(TestEnv::readFile(outside + "/keep.txt"), QByteArray("outside"));
        // Nothing under Cache was uploaded, so the server holds no names.
        QVERIFY(m_server.liveNames(account.email).isEmpty());
    }

    // A file deleted, or renamed away, edited and renamed back, while the
    // other computer was off, and then written anew: by the same computer,
    // after it signed out and in, by a computer new to the account, or as an
    // edit that kept the deleted file on a third computer. The new text
    // arrives as written everywhere, never taken for an older copy.
    void rewrittenFileArrivesAsWritten_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("deleted and rewritten") << "rewritten";
        QTest::newRow("renamed away, edited, back") << "renamed";
        QTest::newRow("rewritten after signing out and in") << "signed in again";
        QTest::newRow("written by a new computer") << "new computer";
        QTest::newRow("an edit here kept the deleted file") << "kept edit";
    }
    void rewrittenFileArrivesAsWritten()
    {
        QFETCH(QString, how);
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        auto c = newRoot(m_server, account, "PC-3");
        const QString path = "Sermons/easter.txt";
        const QString away = "Sermons/old easter.txt";
        QVERIFY(a->write(path, "draft one"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);
        QVERIFY(a->write(path, "draft two"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);
        // In the "kept edit" row, C takes "draft two" now, before the deletion, so it is the
        // computer still holding the file.
        if (how == "kept edit")
            QVERIFY(c->sync().ok);

        // B is off from here.
        if (how == "renamed") {
            // Renaming away counts as deleting the path. The edit is made under the other name,
            // and the rename back brings "draft three" to the old path.
            QVERIFY(QFile::rename(a->abs(path), a->abs(away)));
            QVERIFY(a->sync().ok);
            QVERIFY(a->write(away, "draft three"));
            QVERIFY(a->sync().ok);
            QVERIFY(QFile::rename(a->abs(away), a->abs(path)));
            QVERIFY(a->sync().ok);
        } else {
            QVERIFY(a->remove(path));
            QVERIFY(a->sync().ok);
            // Before the rewrite, A's state holds a tombstone for the path's server name.
            QVERIFY(
                readJson(a->statePath()).value("tombs").toObject().contains(a->serverName(path)));
        }
        TestRoot* writer = a.get();
        if (how == "signed in again") {
            // Deleting the state and syncing stands for signing out and in: A then writes as a
            // computer with no memory of the deletion.
            QVERIFY(QFile::remove(a->statePath()));
            QVERIFY(a->sync().ok);
        } else if (how == "new computer" || how == "kept edit") {
            writer = c.get();
        }
        if (how != "renamed") {
            QVERIFY(writer->write(path, "draft three"));
            const RunResult r = writer->sync();
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(writer->read(path), QByteArray("draft three"));
        }
        // Once the rewrite is synced, the writer's state holds no tombstone for the path.
        QVERIFY(!readJson(writer->statePath())
                     .value("tombs")
                     .toObject()
                     .contains(writer->serverName(path)));

        // Two passes over B, A and C, with B the computer that was off. Every run must succeed and
        // each must end with "draft three" at the path.
        for (int pass = 0; pass < 2; ++pass) {
            for (TestRoot* root : {b.get(), a.get(), c.get()}) {
                const RunResult r = root->sync();
                QVERIFY2(r.ok, qPrintable(r.error));
            }
        }
        for (TestRoot* root : {a.get(), b.get(), c.get()}) {
            QCOMPARE(root->read(path), QByteArray("draft three"));
            // No computer made a conflict copy, so the rewrite was never taken for an older copy.
            for (const QString& file : root->allFiles().keys())
                QVERIFY2(!file.contains("conflict"), qPrintable(file));
            QCOMPARE(root->syncedFiles(), a->syncedFiles());
        }
    }

    // A file written anew at a deleted name by a computer still on the
    // previous version, with a low generation: the computer that holds the
    // deletion refuses it, and moves nothing aside. A computer that signs in
    // afterwards takes it; its edit then arrives everywhere as written.
    void lowGenerationAtADeletedName()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        const QString path = "Notes/easter.txt";
        const QString name = a->serverName(path);
        QVERIFY(a->write(path, "draft one"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);
        QVERIFY(a->remove(path));
        // A, B and A again sync, so both hold the deletion and A has settled.
        for (TestRoot* root : {a.get(), b.get(), a.get()})
            QVERIFY(root->sync().ok);

        PayloadLineage low;
        // A lineage with generation 1, as written by the previous version. sealFor packs the text
        // under the path's server name, and putBlob returning more than zero means the server
        // stored it live.
        low.gen = 1;
        QVERIFY(m_server.putBlob(account.email, name,
                                 a->sealFor(name, path, "written by the previous version", low))
                > 0);
        const QMap<QString, QByteArray> before = b->allFiles();
        RunResult r = b->sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QString("An old copy of \"Notes/easter.txt\", deleted since, came from "
                                  "the server; it was not restored."));
        // B holds the deletion, refuses the low-generation text and changes nothing in its folder.
        QCOMPARE(b->allFiles(), before);
        // The refusal is not reported again on the next run.
        QVERIFY(b->sync().ok);

        auto c = newRoot(m_server, account, "PC-3");
        r = c->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        // A computer new to the account has no deletion to weigh and takes the text.
        QCOMPARE(c->read(path), QByteArray("written by the previous version"));
        QVERIFY(c->write(path, "edited after signing in"));
        r = c->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        for (TestRoot* root : {b.get(), a.get()}) {
            r = root->sync();
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(root->syncedFiles(),
                     (QMap<QString, QByteArray>{{path, "edited after signing in"}}));
        }
    }

    // A save lands while sync replaces or moves a file, just before its last
    // check: the saved text stays. A download waits and is merged as changed
    // on both sides by the next run; a deletion keeps the file as edited here.
    void saveJustBeforeTheCheck_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("error");
        // The message for both rows where a download was under way. The deletion row expects no
        // error at all.
        const QString waits = "\"Notes/day.txt\" changed here while sync was updating it; both "
                              "versions are kept at the next sync.";
        QTest::newRow("download over an unchanged file") << "edited" << waits;
        QTest::newRow("changed on both sides") << "edited on both" << waits;
        QTest::newRow("deletion") << "deleted" << QString();
    }
    void saveJustBeforeTheCheck()
    {
        QFETCH(QString, remote);
        QFETCH(QString, error);
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        const QString path = "Notes/day.txt";
        QVERIFY(a->write(path, "the plan"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);
        if (remote == "deleted") {
            QVERIFY(a->remove(path));
        } else {
            QVERIFY(a->write(path, "A's plan"));
            if (remote == "edited on both")
                QVERIFY(b->write(path, "B's plan"));
        }
        QVERIFY(a->sync().ok);

        bool saved = false;
        // Called with each relative path just before the engine's last check of that file. The
        // hook saves once at the test's path, so the save lands between the engine's decision and
        // its write.
        b->engine().setBeforeLocalCheck([&](const QString& relativePath) {
            if (relativePath == path && !saved)
                saved = b->write(path, "saved while syncing");
        });
        RunResult r = b->sync();
        b->engine().setBeforeLocalCheck(nullptr);
        QVERIFY(saved);
        QCOMPARE(b->read(path), QByteArray("saved while syncing"));
        // The deletion row expects an empty error: the file simply stays as edited here.
        QCOMPARE(r.error, error);
        // The deletion did not trash the just-saved file.
        QVERIFY(!QFileInfo::exists(b->abs("Cache/sync-trash")));

        // B, A and B again sync until both sides hold the same files.
        for (TestRoot* root : {b.get(), a.get(), b.get()}) {
            r = root->sync();
            QVERIFY2(r.ok, qPrintable(r.error));
        }
        QCOMPARE(a->syncedFiles(), b->syncedFiles());
        const QList<QByteArray> texts = b->syncedFiles().values();
        QVERIFY(texts.contains("saved while syncing"));
        // In the deletion row the saved text holds the path. Otherwise A's text, and in the
        // both-sides row B's text too, survive somewhere among the synced files.
        if (remote == "deleted") {
            QCOMPARE(b->read(path), QByteArray("saved while syncing"));
        } else {
            QVERIFY(texts.contains("A's plan"));
        }
        if (remote == "edited on both")
            QVERIFY(texts.contains("B's plan"));
    }

    // After a file was deleted and made again, an old version of it served
    // once more is still an older copy.
    void oldPayloadReplayedAfterRecreation()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        const QString path = "Notes/f.txt";
        const QString name = a->serverName(path);
        QVERIFY(a->write(path, "one"));
        QVERIFY(a->sync().ok);
        QVERIFY(a->write(path, "two"));
        QVERIFY(a->sync().ok);
        // The sealed blob of "two" as the server held it, kept to be served again later.
        const QByteArray two = m_server.blob(account.email, name);
        QVERIFY(b->sync().ok);
        QVERIFY(a->remove(path));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);
        QVERIFY(!b->exists(path));
        // B holds a tombstone for the name before the file is made again.
        QVERIFY(readJson(b->statePath()).value("tombs").toObject().contains(name));
        QVERIFY(a->write(path, "three"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);
        QCOMPARE(b->read(path), QByteArray("three"));

        // The old "two" becomes live again, after "three".
        QVERIFY(m_server.putBlob(account.email, name, two) > 0);
        const RunResult r = b->sync();
        QVERIFY(!r.ok);
        QCOMPARE(r.error,
                 QString("An older copy of \"Notes/f.txt\" came from the server; both "
                         "copies were kept."));
        // B keeps "three" at the path and keeps "two" as a synced copy, rather than replacing the
        // newer text.
        QCOMPARE(b->read(path), QByteArray("three"));
        QVERIFY(b->syncedFiles().values().contains("two"));
    }

    // A name that fills most of the file system's limit, edited on two
    // computers: the conflict copy's name still fits, and both converge.
    void longNameEditedOnBothConverges_data()
    {
        QTest::addColumn<QString>("fileName");
        // Byte sizes of each row's name: 226 + 4 = 230. Two three-byte characters repeated 38
        // times give 76 characters, or 228 + 4 = 232 bytes. 251 + 4 = 255. 41 repetitions give 246
        // + 4 = 250 bytes.
        QTest::newRow("230 ASCII bytes") << QString(226, 'l') + ".txt";
        QTest::newRow("76 Korean characters") << QString::fromUtf8("설교").repeated(38) + ".txt";
        QTest::newRow("255 ASCII bytes") << QString(251, 'l') + ".txt";
        QTest::newRow("250 bytes of Korean") << QString::fromUtf8("설교").repeated(41) + ".txt";
    }
    void longNameEditedOnBothConverges()
    {
        QFETCH(QString, fileName);
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        const QString path = "Sermons/" + fileName;
        QVERIFY(a->write(path, "v1"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);
        QVERIFY(a->write(path, "from A"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->write(path, "from B"));
        // B's run makes the conflict copy, whose name must add the conflict suffix to an already
        // long name.
        RunResult r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        r = a->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(a->syncedFiles(), b->syncedFiles());
        // A's earlier upload keeps the path, and B's text is the only other synced file.
        QCOMPARE(a->read(path), QByteArray("from A"));
        QCOMPARE(a->syncedFiles().size(), 2);
        QVERIFY(a->syncedFiles().values().contains("from B"));
        // Every leaf name, copies included, is at most 255 UTF-8 bytes. The copy's name must have
        // been shortened to fit.
        for (const QString& file : a->syncedFiles().keys())
            QVERIFY(file.mid(file.lastIndexOf('/') + 1).toUtf8().size() <= 255);
    }

    // A name at the file system's limit edited on one computer: the other
    // replaces its unchanged file, keeps one copy of the old text, and the
    // next runs change nothing.
    void longNameEditedOnOneSideIsReplaced_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("255 ASCII bytes") << QString(251, 'l') + ".txt";
        QTest::newRow("250 bytes of Korean") << QString::fromUtf8("설교").repeated(41) + ".txt";
    }
    void longNameEditedOnOneSideIsReplaced()
    {
        QFETCH(QString, fileName);
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        const QString path = "Sermons/" + fileName;
        QVERIFY(a->write(path, "v1"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);
        QVERIFY(a->write(path, "from A"));
        QVERIFY(a->sync().ok);
        // Two rounds of B and A. The second round shows that nothing moves once B has replaced its
        // file.
        for (int run = 0; run < 2; ++run) {
            for (TestRoot* root : {b.get(), a.get()}) {
                const RunResult r = root->sync();
                QVERIFY2(r.ok, qPrintable(r.error));
            }
        }
        QCOMPARE(b->syncedFiles(), (QMap<QString, QByteArray>{{path, "from A"}}));
        QCOMPARE(a->syncedFiles(), b->syncedFiles());
        const QMap<QString, QByteArray> all = b->allFiles();
        // The old text exists once in B's tree. The loop below places that one copy under
        // Cache/replaced-by-sync, ending with the file's own path.
        QCOMPARE(all.values().count("v1"), 1);
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (it.value() == "v1")
                QVERIFY2(it.key().startsWith("Cache/replaced-by-sync/")
                             && it.key().endsWith("/" + path),
                         qPrintable(it.key()));
        }
    }

    // The settings file the window recreates at start-up proves nothing: a
    // state from before the marker that knows it and a sermon refuses a
    // recreated folder that holds only the settings.
    void recreatedSettingsDoNotAdoptARoot()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        // The state will know two files. One of them is the settings file the window writes at
        // start-up.
        QVERIFY(a->write("Settings/settings.ini", "[General]\n"));
        QVERIFY(a->write("Sermons/grace.odt", "grace"));
        QVERIFY(a->sync().ok);
        QJsonObject state = readJson(a->statePath());
        state.remove("rootId");
        QVERIFY(writeJson(a->statePath(), state));
        QVERIFY(QDir(a->root()).removeRecursively());
        // The recreated folder holds only the settings, with other text. That is one of the two
        // known files, which would meet the half rule in olderStateAdoptsARootWithHalfItsFiles,
        // yet the settings file is not counted.
        QVERIFY(a->write("Settings/settings.ini", "[General]\ntheme=0\n"));
        m_server.clearRequestLog();

        const RunResult r = a->sync();
        QVERIFY(!r.ok);
        QVERIFY2(r.error.startsWith("Your data folder isn't the one"), qPrintable(r.error));
        QCOMPARE(countRequests(m_server, "DELETE", "/"), 0);
        QCOMPARE(countRequests(m_server, "PUT", "/"), 0);
        // No upload or deletion is sent, and both files stay live.
        QCOMPARE(m_server.liveNames(account.email).size(), 2);
    }

    void stateFileIsReadWithCare()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account);
        QVERIFY(a->write("a.txt", "a"));
        QVERIFY(TestEnv::writeFile(TestEnv::home() + "/outside.txt", "outside"));
        QVERIFY(a->sync().ok);

        QJsonObject state = readJson(a->statePath());
        QJsonObject files = state.value("files").toObject();
        const QString name = a->serverName("a.txt");
        QJsonObject entry = files.value(name).toObject();
        // A real entry without its size, to be filled in again from the file.
        entry.remove("size");
        files.insert(name, entry);
        // Keys of 43 letters: one entry with no path, and one whose path leads out of the root.
        files.insert(QString(43, 'A'), QJsonObject{{"version", 1}, {"hash", "x"}});
        files.insert(QString(43, 'B'), QJsonObject{{"path", "../outside.txt"}, {"version", 1}});
        // An entry whose key itself climbs out with "../".
        files.insert("../x", QJsonObject{{"path", "x.txt"}, {"version", 1}});
        state.insert("files", files);
        QVERIFY(writeJson(a->statePath(), state));

        m_server.clearRequestLog();
        RunResult r = a->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        // The damaged state costs no extra request: only the feed is asked.
        QCOMPARE(m_server.requestCount(), 1);
        // The entry pointing outside the root never led to the outside file being deleted.
        QVERIFY(QFile::exists(TestEnv::home() + "/outside.txt"));
        files = readJson(a->statePath()).value("files").toObject();
        // Only the real entry is kept, and its size is filled in as 1, the length of "a".
        QCOMPARE(files.keys(), QStringList({name}));
        QCOMPARE(files.value(name).toObject().value("size").toInteger(), 1);

        // An unreadable state file starts afresh and loses nothing.
        QVERIFY(TestEnv::writeFile(a->statePath(), "{garbage"));
        r = a->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(a->syncedFiles().keys(), QStringList({"a.txt"}));
        QCOMPARE(readJson(a->statePath()).value("files").toObject().size(), 1);
    }
    // The server set back to a copy made after "draft one": both computers
    // keep the newest text at its path and "draft one" once beside it;
    // what was made since goes back, what was deleted since stays deleted,
    // and a file deleted before the copy and made again after it stays.
    void restoredServerKeepsTheNewestAtItsPath()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        const QString path = "Sermons/easter.txt";
        QVERIFY(a->write(path, "draft one"));
        QVERIFY(a->write("Notes/gone-later.txt", "deleted after the copy"));
        // again.txt is deleted before the snapshot. It is made again only after it.
        QVERIFY(a->write("Notes/again.txt", "deleted before the copy"));
        QVERIFY(a->sync().ok);
        QVERIFY(a->remove("Notes/again.txt"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);
        // The server's records at this point, restored later. A return of zero or less would mean
        // no snapshot was taken.
        const int snapshot = m_server.takeSnapshot(account.email);
        QVERIFY(snapshot > 0);

        QVERIFY(a->write(path, "draft two"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);
        QVERIFY(b->write(path, "draft three, the newest"));
        QVERIFY(b->sync().ok);
        QVERIFY(a->write("Notes/made-since.txt", "made after the copy"));
        QVERIFY(a->write("Notes/again.txt", "made again"));
        QVERIFY(a->remove("Notes/gone-later.txt"));
        QVERIFY(a->sync().ok);
        // More versions since the copy than the first computer's uploads
        // after the restore: the second computer's cursor stays past the head.
        for (int i = 0; i < 12; ++i) {
            // Twelve versions of busy.txt, the last holding "11". The restored server's head falls
            // below B's cursor.
            QVERIFY(a->write("Notes/busy.txt", QByteArray::number(i)));
            QVERIFY(a->sync().ok);
        }
        QVERIFY(b->sync().ok);
        QCOMPARE(a->syncedFiles(), b->syncedFiles());
        const QMap<QString, QByteArray> before = a->syncedFiles();

        // The server goes back to the snapshot. Versions made since are gone from it, while
        // gone-later.txt is live again and again.txt is a tombstone there.
        QVERIFY(m_server.restoreSnapshot(account.email, snapshot));
        const QString resetLine = "The sync server said it lost its records (restored from a "
                                  "backup?); every file was compared again and nothing newer was "
                                  "replaced.";
        for (TestRoot* root : {a.get(), b.get()}) {
            const RunResult r = root->sync();
            // The reset line appears once for each computer in its first run after the restore.
            QCOMPARE(r.progress.count(resetLine), 1);
            QCOMPARE(root->read(path), QByteArray("draft three, the newest"));
            QVERIFY(!root->exists("Notes/gone-later.txt"));
        }
        // Settling runs whose results are not checked. The checks follow on a final run of each.
        for (int pass = 0; pass < 2; ++pass) {
            for (TestRoot* root : {a.get(), b.get()})
                root->sync();
        }
        for (TestRoot* root : {a.get(), b.get()}) {
            const RunResult r = root->sync();
            QVERIFY2(r.ok, qPrintable(r.error));
            const QMap<QString, QByteArray> files = root->syncedFiles();
            QCOMPARE(files.value(path), QByteArray("draft three, the newest"));
            // "draft one" from the restored server is kept once as a copy beside the newest text.
            // "draft two", which only the lost records held, is gone.
            QCOMPARE(files.values().count("draft one"), 1);
            QCOMPARE(files.values().count("draft two"), 0);
            QCOMPARE(files.value("Notes/made-since.txt"), QByteArray("made after the copy"));
            QCOMPARE(files.value("Notes/again.txt"), QByteArray("made again"));
            QCOMPARE(files.value("Notes/busy.txt"), QByteArray("11"));
            QVERIFY(!files.contains("Notes/gone-later.txt"));
            // The synced set is the one from before the restore plus the one "draft one" copy.
            QCOMPARE(files.size(), before.size() + 1);
        }
        QCOMPARE(a->syncedFiles(), b->syncedFiles());
        // A new computer finds on the server what the two hold: the file
        // deleted after the copy, live on the restored server, was deleted
        // there again.
        auto c = newRoot(m_server, account, "PC-3");
        const RunResult r = c->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        // The deletion of gone-later.txt was sent again, so a new computer finds on the server
        // what the two computers hold.
        QCOMPARE(c->syncedFiles(), a->syncedFiles());
    }

    // A file deleted here before syncing, or deleted elsewhere while this
    // computer still holds it: signing out and in brings neither back.
    void signOutAndInKeepsWhatWasDeleted_data()
    {
        QTest::addColumn<bool>("deletedHere");
        QTest::newRow("deleted here, then signed out and in") << true;
        QTest::newRow("deleted elsewhere, signed out and in here") << false;
    }
    void signOutAndInKeepsWhatWasDeleted()
    {
        QFETCH(bool, deletedHere);
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        // The two rows use different folders for the file. The assertions treat both the same way.
        const QString path = deletedHere ? "Sermons/h.txt" : "Calendar/h.txt";
        QVERIFY(a->write(path, "to be deleted"));
        QVERIFY(a->write("Notes/stays.txt", "stays"));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);
        if (deletedHere) {
            QVERIFY(b->remove(path));
        } else {
            QVERIFY(a->remove(path));
            QVERIFY(a->sync().ok);
        }
        // Signed out and in: the state is kept, and the next run is the
        // first after a sign-in.
        b->setAfterSignIn(true);
        const RunResult r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        b->setAfterSignIn(false);
        QVERIFY(b->sync().ok);
        QVERIFY(a->sync().ok);
        for (TestRoot* root : {a.get(), b.get()}) {
            QVERIFY(!root->exists(path));
            QCOMPARE(root->read("Notes/stays.txt"), QByteArray("stays"));
        }
        QCOMPARE(m_server.liveNames(account.email),
                 QStringList({a->serverName("Notes/stays.txt")}));
        // When the deletion came from A, B's copy went to its sync trash with its text, rather
        // than being lost.
        if (!deletedHere) {
            bool trashed = false;
            const QMap<QString, QByteArray> all = b->allFiles();
            for (auto it = all.constBegin(); it != all.constEnd(); ++it)
                trashed = trashed
                    || (it.key().startsWith("Cache/sync-trash/") && it.key().endsWith(path)
                        && it.value() == "to be deleted");
            QVERIFY(trashed);
        }
    }

    // Every file removed from the folder while signed out (its hidden
    // marker kept): the first run after the sign-in downloads them again
    // and deletes nothing anywhere, also when that run is stopped offline.
    void signInAfterFolderEmptiedDownloadsAgain_data()
    {
        QTest::addColumn<bool>("firstRunOffline");
        QTest::newRow("first run completes") << false;
        QTest::newRow("first run stopped offline") << true;
    }
    void signInAfterFolderEmptiedDownloadsAgain()
    {
        QFETCH(bool, firstRunOffline);
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        const QStringList paths = {"Sermons/one.txt", "Sermons/two.txt", "Notes/three.txt"};
        for (const QString& path : paths)
            QVERIFY(a->write(path, path.toUtf8()));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);
        for (const QString& path : paths)
            QVERIFY(b->remove(path));
        // The marker is still a file, so the folder is the one this computer synced, with every
        // known file gone.
        QVERIFY(QFileInfo(b->abs(".qly-sync-root")).isFile());

        const QString line = "Most files this computer synced before are missing, so they were "
                             "downloaded again rather than deleted everywhere.";
        b->setAfterSignIn(true);
        QStringList progress;
        if (firstRunOffline) {
            // Every feed request answers 503, so the first run after the sign-in fails offline
            // before it can act on the missing files.
            m_server.addFault(Fault::on(FaultKind::Status, "GET", "^/api/v1/changes", 503, {}, -1));
            const RunResult r = b->sync();
            m_server.clearFaults();
            QVERIFY(!r.ok);
            QVERIFY(r.offline);
            progress += r.progress;
        }
        const RunResult r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        progress += r.progress;
        b->setAfterSignIn(false);
        // The message appears once over both runs. The offline run did not use up the
        // first-run-after-sign-in handling without saying so.
        QCOMPARE(progress.count(line), 1);
        QVERIFY(b->sync().ok);
        QVERIFY(a->sync().ok);
        // Nothing was deleted on either computer's side, and all three files are live again.
        QCOMPARE(countRequests(m_server, "DELETE", "/"), 0);
        QCOMPARE(m_server.liveNames(account.email).size(), paths.size());
        for (const QString& path : paths) {
            QCOMPARE(a->read(path), path.toUtf8());
            QCOMPARE(b->read(path), path.toUtf8());
        }
    }

    // A kept state made with another key, or for another folder, is not
    // used: the run starts empty, and a differing text is kept as a copy.
    void signInWithAnotherKeyOrFolderStartsEmpty_data()
    {
        QTest::addColumn<bool>("anotherAccount");
        QTest::newRow("another account") << true;
        QTest::newRow("another folder") << false;
    }
    void signInWithAnotherKeyOrFolderStartsEmpty()
    {
        QFETCH(bool, anotherAccount);
        const TestAccount first = newAccount(m_server);
        auto a = newRoot(m_server, first, "PC-1");
        QVERIFY(a->write("Notes/a.txt", "first account"));
        QVERIFY(a->sync().ok);
        QVERIFY(a->remove("Notes/a.txt"));

        const TestAccount second = anotherAccount ? newAccount(m_server) : first;
        // Another account uses the parent folder of A's root. The other row uses a folder new to
        // this account.
        const QString folder =
            anotherAccount ? QFileInfo(a->root()).path() : TestEnv::home() + "/moved-computer";
        // A new session for the chosen account's email under the same computer name, with that
        // account's data key.
        TestRoot b(folder, m_server.baseUrl(), m_server.addSession(second.email, "PC-1"),
                   second.dataKey, "PC-1");
        if (!anotherAccount) {
            QVERIFY(QDir().mkpath(QFileInfo(b.statePath()).path()));
            // A's state is copied into B's state path, so the run finds a kept state written for a
            // different folder.
            QVERIFY(QFile::copy(a->statePath(), b.statePath()));
            QVERIFY(b.write("Notes/a.txt", "made in the other folder"));
        }
        b.setAfterSignIn(true);
        const RunResult r = b.sync();
        // Success of the first run is required only for another account. In the folder row the
        // differing text may end the run with a message.
        QVERIFY2(r.ok || !anotherAccount, qPrintable(r.error));
        QVERIFY(b.sync().ok);
        // Nothing was taken for deleted from the kept state.
        QCOMPARE(countRequests(m_server, "DELETE", "/"), 0);
        if (anotherAccount) {
            QVERIFY(!b.exists("Notes/a.txt"));
            // The first account's file is not downloaded under the second account, and it stays
            // live on the first account.
            QCOMPARE(m_server.liveNames(first.email).size(), 1);
        } else {
            const QMap<QString, QByteArray> files = b.syncedFiles();
            QCOMPARE(files.size(), 2);
            // The server's text and the local one are both synced, once each. The differing text
            // was kept as a copy, not deleted or overwritten.
            QCOMPARE(files.values().count("first account"), 1);
            QCOMPARE(files.values().count("made in the other folder"), 1);
        }
    }

    // A clock a day ahead while a file synced, then set right: the next
    // edit and deletion are an edit and a deletion, not a put-back. An
    // older copy with its old time is still a put-back.
    void clockSetBackIsNotAPutBack()
    {
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        const QDateTime ahead = QDateTime::currentDateTime().addDays(1);
        // Sets a file in B's folder to the time a day ahead, matching B's clock while it syncs.
        const auto dateAhead = [&](const QString& path) {
            QFile file(b->abs(path));
            return file.open(QIODevice::ReadWrite)
                && file.setFileTime(ahead, QFileDevice::FileModificationTime);
        };
        QVERIFY(b->write("x.txt", "x two"));
        QVERIFY(b->write("y.txt", "y"));
        QVERIFY(dateAhead("x.txt") && dateAhead("y.txt"));
        b->setNow(ahead);
        QVERIFY(b->sync().ok);
        QVERIFY(a->sync().ok);

        b->setNow(QDateTime());
        // Written now, which is earlier than the time it synced with. The test expects it to go up
        // as an edit, not be taken for a put-back.
        QVERIFY(b->write("x.txt", "x three"));
        // The deletion after the clock is set right is sent as a deletion.
        QVERIFY(b->remove("y.txt"));
        const RunResult r = b->sync();
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(a->sync().ok);
        for (TestRoot* root : {a.get(), b.get()})
            QCOMPARE(root->syncedFiles(), (QMap<QString, QByteArray>{{"x.txt", "x three"}}));

        // A real put-back: the older text with a time before the synced one.
        QVERIFY(b->write("x.txt", "x two"));
        {
            QFile file(b->abs("x.txt"));
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Two days back is before both the ahead time and now. Only this one counts as put
            // back.
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-2),
                                     QFileDevice::FileModificationTime));
        }
        const RunResult putBack = b->sync();
        QVERIFY(!putBack.ok);
        QVERIFY2(putBack.error.contains("(put back from a copy?)"), qPrintable(putBack.error));
        // The put-back leaves the synced "x three" at the path.
        QCOMPARE(b->read("x.txt"), QByteArray("x three"));
    }

    // Two computers each plan their week in every record store before they
    // sync: after A, B, A, B both hold both weeks; the event both changed
    // keeps A's version (the server's when B merged) in place and B's in one
    // copy the message names.
    void recordStoresMergeByRecord_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("with the kept base") << "base";
        QTest::newRow("base removed: union") << "union";
        QTest::newRow("one side not JSON: whole-file copy") << "broken";
        QTest::newRow("made on both before either synced") << "new";
    }

    void recordStoresMergeByRecord()
    {
        QFETCH(QString, kind);
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        const QMap<QString, QByteArray> start = startingStores();
        // Except in the "new" row, A uploads the common base and B downloads it, so both share a
        // kept base.
        if (kind != "new") {
            for (auto it = start.begin(); it != start.end(); ++it)
                QVERIFY(a->write(it.key(), it.value()));
            QVERIFY(a->sync().ok);
            QVERIFY(b->sync().ok);
        }
        const QMap<QString, QByteArray> ofA = storesOfA();
        QMap<QString, QByteArray> ofB = storesOfB();
        const QString events = "Calendar/calendar_events.json";
        // In this row B's events store is not JSON and cannot be merged record by record.
        if (kind == "broken")
            ofB.insert(events, "these are not events");
        for (auto it = ofA.begin(); it != ofA.end(); ++it)
            QVERIFY(a->write(it.key(), it.value()));
        for (auto it = ofB.begin(); it != ofB.end(); ++it)
            QVERIFY(b->write(it.key(), it.value()));
        // Removing B's kept texts leaves the merge with no base, so it falls back to a union.
        if (kind == "union")
            QVERIFY(SyncEngine::removeBasesFolder(SyncEngine::basesFolder(b->statePath())));

        QVERIFY(a->sync().ok);
        b->setNow(Easter);
        // A uploaded its edits first, so B's run does the merging, with the clock fixed for the
        // copy name.
        const RunResult merged = b->sync();
        const QString copy = "Calendar/calendar_events (conflict from PC-2 2024-03-31 10.15).json";
        if (kind == "base") {
            // With the base, only e1 was changed on both sides. The message names B's e1 by its
            // title and date and points to the copy.
            QCOMPARE(merged.error,
                     QString("Calendar/calendar_events.json was changed here and on another computer. "
                             "Both were merged; where both changed the same entry (Visit Ben "
                             "(2024-03-05)), the other computer's version was kept and this one's "
                             "is in \"%1\".").arg(copy));
            QVERIFY(merged.progress.contains(
                "Merged the changes made here and on another computer to Calendar/day_planner.json."));
        } else if (kind == "broken") {
            // The store that is not one is kept whole, as before; the others
            // merge without a word but the progress line.
            QVERIFY2(merged.ok, qPrintable(merged.error));
        } else {
            // Without a base more records differ, so the message may cover one store or several.
            QVERIFY2(merged.error.contains("were changed here and on another computer")
                         || merged.error.contains("was changed here and on another computer"),
                     qPrintable(merged.error));
        }
        QVERIFY(merged.changedPaths.contains(copy));
        QVERIFY(merged.changedPaths.contains(events));
        // Every row but "broken" ends the merge run with a message, so it does not count as ok.
        if (kind != "broken")
            QVERIFY(!merged.ok);
        // This computer's bytes of every merged store are kept in the cache,
        // beside the folder's marker.
        QCOMPARE(readTree(b->abs("Cache/replaced-by-sync")).size(), kind == "broken" ? 1 + 6 : 1 + 7);

        for (TestRoot* root : {a.get(), b.get()}) {
            const RunResult r = root->sync();
            QVERIFY2(r.ok, qPrintable(r.error));
        }

        // Both computers hold both weeks, in every store.
        for (TestRoot* root : {a.get(), b.get()}) {
            // In the broken row the events store holds A's text whole. Its records are not
            // searched there.
            for (const auto& added : AddedOnBoth) {
                if (kind == "broken" && added.first == events)
                    continue;
                QVERIFY2(flat(root->read(added.first)).contains(added.second),
                         qPrintable(added.first + " lacks " + added.second));
            }
            QCOMPARE(copiesOf(*root, events), QStringList{copy});
            QString why;
            // After the merges each computer's kept texts still match its state, one per store,
            // with the right hashes and closed permissions.
            QVERIFY2(basesMatchEntries(*root, &why), qPrintable(why));
        }
        QCOMPARE(a->syncedFiles(), b->syncedFiles());

        const QString eventsHere = flat(a->read(events));
        const QString copied = flat(a->read(copy));
        if (kind == "broken") {
            QCOMPARE(a->read(events), ofA.value(events));
            QCOMPARE(a->read(copy), QByteArray("these are not events"));
        } else {
            QVERIFY(eventsHere.contains("Visit Anna"));
            QVERIFY(!eventsHere.contains("Visit Ben"));
            QVERIFY(copied.contains("Visit Ben"));
            QVERIFY(!copied.contains("Visit Anna"));
        }
        // With the base, a record changed on one side only is that change;
        // without one, it goes to a copy once.
        const bool union_ = kind == "union" || kind == "new";
        const QString plans = "Calendar/service_plans.json";
        // With a base, B's one-sided change to s1 ("Easter Day") is applied in place. Without one,
        // it is in a single copy instead.
        QCOMPARE(flat(a->read(plans)).contains("Easter Day"), !union_);
        QCOMPARE(copiesOf(*a, plans).size(), union_ ? 1 : 0);
        if (union_)
            QVERIFY(flat(a->read(copiesOf(*a, plans).first())).contains("Easter Day"));
        // A deleted "e2", B changed it: what B changed since the last sync
        // outlives the deletion (kept whole in the copy when not merged).
        QVERIFY(eventsHere.contains("Board meeting") || kind == "broken");

        // A fifth run has nothing to send.
        m_server.clearRequestLog();
        const RunResult fifth = a->sync();
        QVERIFY2(fifth.ok, qPrintable(fifth.error));
        // Once both sides agree, A has nothing to upload.
        QCOMPARE(countRequests(m_server, "PUT", "/api/v1/files/"), 0);
    }

    // The kept text is used only as sync kept it: a regular file of the
    // entry's name and hash holding that text. Used, a record changed on one
    // side only is that change; not used, the merge is a union and the
    // record goes to a copy once. A state set aside takes its texts along.
    void basesAreUsedOnlyAsKept_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("used");
        QTest::newRow("as kept") << "kept" << true;
        QTest::newRow("a link to the same text") << "link" << false;
        QTest::newRow("the folder a link") << "folder link" << false;
        QTest::newRow("another text under the name") << "altered" << false;
        QTest::newRow("the state set aside") << "state" << false;
    }

    void basesAreUsedOnlyAsKept()
    {
        QFETCH(QString, kind);
        QFETCH(bool, used);
        const QString events = "Calendar/calendar_events.json";
        const TestAccount account = newAccount(m_server);
        auto a = newRoot(m_server, account, "PC-1");
        auto b = newRoot(m_server, account, "PC-2");
        const QByteArray start = compact(R"j([{"id":"e1","title":"Visit","date":"2024-03-05"}])j");
        QVERIFY(a->write(events, start));
        QVERIFY(a->sync().ok);
        QVERIFY(b->sync().ok);
        QVERIFY(a->write(events, compact(R"j([{"id":"e1","title":"Visit","date":"2024-03-05"},{"id":"e2","title":"Week of A","date":"2024-03-11"}])j")));
        QVERIFY(b->write(events, compact(R"j([{"id":"e1","title":"Visit Ben","date":"2024-03-05"}])j")));
        QVERIFY(a->sync().ok);

        const QString folder = SyncEngine::basesFolder(b->statePath());
        // After B's first sync its bases folder holds one kept text, the start text of the events
        // store.
        const QStringList kept = QDir(folder).entryList(QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(TestEnv::readFile(folder + "/" + kept.first()), start);
        // Masking out every owner and user bit must leave nothing, so the folder gives no rights
        // to group or others.
        QCOMPARE(QFileInfo(folder).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), QFile::Permissions());
        const QString base = folder + "/" + kept.first();
        // The data tag gives each row its own outside folder, so the rows cannot share files.
        const QString elsewhere = TestEnv::workDir() + "/bases-" + QTest::currentDataTag();
        QVERIFY(QDir().mkpath(elsewhere));
        if (kind == "link") {
            QVERIFY(QFile::rename(base, elsewhere + "/text"));
            // The kept text is moved outside and a link left in its place. The bytes can still be
            // read through the link, but it is not a regular file.
            QVERIFY(QFile::link(elsewhere + "/text", base));
        } else if (kind == "folder link") {
            QVERIFY(QFile::rename(base, elsewhere + "/" + kept.first()));
            QVERIFY(QDir(folder).removeRecursively());
            // The whole bases folder becomes a link to the outside folder holding the moved text.
            QVERIFY(QFile::link(elsewhere, folder));
        } else if (kind == "altered") {
            // The kept name now holds B's own events text, which no longer matches the hash in its
            // name.
            QVERIFY(TestEnv::writeFile(base, compact(R"j([{"id":"e1","title":"Visit Ben","date":"2024-03-05"}])j")));
        } else if (kind == "state") {
            QVERIFY(TestEnv::writeFile(b->statePath(), "not a state"));
            // The state is unreadable and a budget of 4 is set, so the kept texts cannot be paired
            // with any entry.
            b->engine().setStateBudget(4);
        }

        b->setNow(Easter);
        const RunResult r = b->sync();
        const QString copy = "Calendar/calendar_events (conflict from PC-2 2024-03-31 10.15).json";
        // Used, the base lets B's one-sided e1 change merge in place with no copy. Not used, the
        // union puts B's e1 into a copy and the run reports it.
        QCOMPARE(b->exists(copy), !used);
        QCOMPARE(r.ok, used);
        const QString merged = flat(b->read(events));
        QVERIFY(merged.contains("Week of A"));
        QCOMPARE(merged.contains("Visit Ben"), used);
        if (kind == "folder link") {
            // Nothing was written through the link, and it was left alone.
            QCOMPARE(QDir(elsewhere).entryList(QDir::Files), kept);
        }
        if (kind == "state") {
            const QString aside = folder + ".set-aside";
            // The kept texts went along to a folder beside the old one named ".set-aside", and a
            // bases folder still exists.
            QCOMPARE(QDir(aside).entryList(QDir::Files), kept);
            QVERIFY(QFileInfo(folder).isDir());
        }
        if (kind != "folder link") {
            QString why;
            // With the normal budget back, a clean run must leave exactly one kept text, named by
            // the events entry's key and hash. That hash matches the events file now on disk.
            b->engine().setStateBudget(SyncEngine::MaxStateBytes);
            QVERIFY(b->sync().ok);
            const QJsonObject files = readJson(b->statePath()).value("files").toObject();
            for (auto it = files.begin(); it != files.end(); ++it) {
                const QJsonObject entry = it.value().toObject();
                if (entry.value("path").toString() == events) {
                    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                             QStringList{it.key() + "." + entry.value("hash").toString()});
                    QCOMPARE(sha256Hex(b->read(events)), entry.value("hash").toString());
                }
            }
        }
    }
};

// Runs the tests with a core application and no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestSyncEngineRun)
#include "tst_syncengine_run.moc"
