/*
 * Exercises the planning stores (events, prayer requests, service plans, day plans and
 * reading-plan progress) through their managers, and checks the JSON they leave on disk. The cases
 * cover exact bytes, new ids, and how odd or broken files are read, copied aside to Cache/corrupt
 * and reported through PlanningFileNotifier. They also cover what happens when a write cannot land
 * or another computer replaces the file. Writes land from a separate writer thread, so cases call
 * StoreFile::waitForWrites before reading a file, counting copies or checking notices. init
 * prepares a fresh sandbox and reloads every calendar store before each case. The ArrayStore and
 * AnyStore helpers let one data-driven case drive several stores through the same lambdas.
 */
#include "testenv.h"

#include "core/storefile.h"
#include "core/wholefile.h"
#include "planning/caremanager.h"
#include "planning/dayplannermanager.h"
#include "planning/eventmanager.h"
#include "planning/planningfile.h"
#include "planning/readingplanmanager.h"
#include "planning/serviceplanmanager.h"
#include "scripture/notemanager.h"
#include "sync/syncmanager.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <functional>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

QString calendarFile(const QString& name)
{
    // The path each store is expected to use under the sandbox's Calendar folder;
    // pathsAndFreshFolder compares it with filePath().
    return TestEnv::dataRoot() + "/Calendar/" + name;
}

int syncNotices()
{
    // Cases compare this count before and after a change, so only the difference matters.
    return SyncManager::instance()->localChangeCount();
}

QStringList corruptCopies()
{
    // Lists the copies kept of unreadable files. A missing folder, or a plain file in its place,
    // gives an empty list.
    return QDir(TestEnv::dataRoot() + "/Cache/corrupt").entryList(QDir::Files);
}

QJsonArray fileArray(const QString& path)
{
    // Parses a store file as a JSON array. Unreadable bytes or an object give an empty array.
    return QJsonDocument::fromJson(TestEnv::readFile(path)).array();
}

// A lowercase hyphenated 8-4-4-4-12 hex id without braces, the form every new id must take.
const QRegularExpression kUuid(R"(^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$)");

// The three stores that keep an array of records keyed by id, driven alike.
struct ArrayStore {
    QString fileName;
    QString textKey;                 // a text field every record has
    QStringList keys;                // every key a written record carries
    // Rereads the store's file.
    std::function<void()> reload;
    // The store's ids in the order it reports them, which the cases expect sorted by id.
    std::function<QStringList()> ids;
    std::function<QString(const QString& id)> text;
    std::function<QString(const QString& id)> store;   // adds a record with that id
};

// Any name other than events or requests reaches the service plans branch, so rows named plans
// land there.
ArrayStore arrayStore(const QString& name)
{
    if (name == "events") {
        return {"calendar_events.json", "title",
                {"date", "id", "notes", "person", "time", "title", "type"},
                [] { EventManager::instance()->reload(); },
                [] {
                    QStringList ids;
                    for (const CalendarEvent& e : EventManager::instance()->allEvents())
                        ids << e.id;
                    return ids;
                },
                [](const QString& id) { return EventManager::instance()->event(id).title; },
                [](const QString& id) {
                    CalendarEvent e;
                    e.id = id;
                    // Returns the id the store hands back: a new one for an empty id, otherwise
                    // the same id.
                    return EventManager::instance()->addOrUpdateEvent(e);
                }};
    }
    if (name == "requests") {
        return {"prayer_requests.json", "person",
                {"dateAdded", "id", "notes", "person", "request", "status"},
                [] { CareManager::instance()->reload(); },
                [] {
                    QStringList ids;
                    for (const PrayerRequest& r : CareManager::instance()->allRequests())
                        ids << r.id;
                    return ids;
                },
                [](const QString& id) { return CareManager::instance()->request(id).person; },
                [](const QString& id) {
                    PrayerRequest r;
                    r.id = id;
                    return CareManager::instance()->addOrUpdateRequest(r);
                }};
    }
    return {"service_plans.json", "title", {"date", "id", "items", "title"},
            [] { ServicePlanManager::instance()->reload(); },
            [] {
                // Plans are reached by date only; every test plan here is undated.
                return ServicePlanManager::instance()->planIdsForDate(QString());
            },
            [](const QString& id) { return ServicePlanManager::instance()->plan(id).title; },
            [](const QString& id) {
                ServicePlan p;
                p.id = id;
                return ServicePlanManager::instance()->addOrUpdatePlan(p);
            }};
}

// Rereads the four calendar stores so each case starts from the files init just prepared, not from
// records left in memory.
void reloadAll()
{
    EventManager::instance()->reload();
    CareManager::instance()->reload();
    ServicePlanManager::instance()->reload();
    DayPlannerManager::instance()->reload();
}

// The messages a broken store file logs when it is read.
void expectBrokenFileMessages()
{
    // Each ignoreMessage expects exactly one warning, and one that never arrives fails the case. A
    // case that reads a broken file once calls this once.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Planning file .* could not be read"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("was copied aside to"));
}

// While it lives, files of this process cannot grow past a few bytes, as on
// a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // SIGXFSZ is ignored first, so a write past the limit fails with an error instead of
        // ending the process. Only the soft limit is lowered; the hard limit is kept, and m_active
        // records whether setrlimit took.
        m_handler = signal(SIGXFSZ, SIG_IGN);
        if (getrlimit(RLIMIT_FSIZE, &m_old) == 0) {
            const rlimit limit{bytes, m_old.rlim_max};
            m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
        }
    }
    ~FileSizeLimit()
    {
        // Puts the old limit back only when it was changed, then the old handler, undoing the
        // constructor in reverse.
        if (m_active)
            setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_handler);
    }
    bool active() const { return m_active; }

private:
    // The limits read by getrlimit, restored by the destructor.
    rlimit m_old{};
    sighandler_t m_handler = SIG_DFL;
    bool m_active = false;
};

// Any of the five stores, driven alike: is it empty, and one change to it.
struct AnyStore {
    QString path;
    std::function<void()> reload;
    std::function<bool()> empty;
    std::function<void()> change;
};

// Reading plans and day plans get their own probes. Every other name goes through arrayStore, and
// its change adds a record with the id new.
AnyStore anyStore(const QString& name)
{
    if (name == "reading plans")
        return {TestEnv::dataRoot() + "/History/reading_plan_progress.json",
                [] { ReadingPlanManager::instance()->reload(); },
                [] { return ReadingPlanManager::instance()->activePlan().isEmpty(); },
                [] { ReadingPlanManager::instance()->setActivePlan("New Testament (90 Days)"); }};
    if (name == "day plans")
        return {calendarFile("day_planner.json"), [] { DayPlannerManager::instance()->reload(); },
                [] { return DayPlannerManager::instance()->plan("2025-05-05").isEmpty(); },
                [] {
                    DayPlan plan;
                    plan.notes = "typed";
                    DayPlannerManager::instance()->setPlan("2025-05-05", plan);
                }};
    const ArrayStore s = arrayStore(name);
    // The lambdas capture the ArrayStore by value, so they stay valid after s goes out of scope.
    return {calendarFile(s.fileName), s.reload, [s] { return s.ids().isEmpty(); },
            [s] { s.store("new"); }};
}

// Resizing a freshly opened empty file extends it with holes, so a file past the budget costs
// almost no disk space. The parent folder is made first because the sandbox may lack it.
void makeSparseFile(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size));
}

} // namespace

class TestPlanningStores : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnv::prepare();
    }

    void init()
    {
        // Runs before every case, so no record or file carries over from the case before.
        TestEnv::prepare();
        reloadAll();
        // Lets any write queued by the reloads finish before the case begins.
        StoreFile::waitForWrites();
    }

    // ---- the shared file rules --------------------------------------------

    void classify_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("wantArray");
        QTest::addColumn<int>("state");

        const int empty = int(PlanningFile::State::Empty);
        const int usable = int(PlanningFile::State::Usable);
        const int broken = int(PlanningFile::State::Broken);
        // Zero bytes is the only input that reads as Empty. Whitespace alone, a bare string and
        // valid JSON of the other top level are Broken.
        QTest::newRow("no bytes") << QByteArray() << true << empty;
        QTest::newRow("array for an array") << QByteArray("[]") << true << usable;
        QTest::newRow("object for an object") << QByteArray("{\"days\":{}}") << false << usable;
        QTest::newRow("object for an array") << QByteArray("{}") << true << broken;
        QTest::newRow("array for an object") << QByteArray("[1]") << false << broken;
        QTest::newRow("cut off") << QByteArray("[{\"id\": \"a\"") << true << broken;
        QTest::newRow("not JSON") << QByteArray("hello") << false << broken;
        QTest::newRow("blank") << QByteArray("  \n") << true << broken;
        QTest::newRow("a bare string") << QByteArray("\"x\"") << true << broken;
    }

    void classify()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, wantArray);
        QFETCH(int, state);
        const auto top = wantArray ? PlanningFile::TopLevel::Array : PlanningFile::TopLevel::Object;
        // The enum is compared as an int because the data columns hold plain ints.
        QCOMPARE(int(PlanningFile::classify(bytes, top)), state);
    }

    // ---- paths and a fresh folder -------------------------------------------

    void pathsAndFreshFolder()
    {
        QCOMPARE(EventManager::instance()->filePath(), calendarFile("calendar_events.json"));
        QCOMPARE(CareManager::instance()->filePath(), calendarFile("prayer_requests.json"));
        QCOMPARE(ServicePlanManager::instance()->filePath(), calendarFile("service_plans.json"));
        QCOMPARE(DayPlannerManager::instance()->filePath(), calendarFile("day_planner.json"));

        // Reading missing files gives empty stores and, even after pending writes finish, still no
        // file: reading alone creates none.
        QVERIFY(EventManager::instance()->allEvents().isEmpty());
        QVERIFY(CareManager::instance()->allRequests().isEmpty());
        StoreFile::waitForWrites();
        QVERIFY(!QFile::exists(calendarFile("calendar_events.json")));

        // The Calendar folder went with the sandbox; the first write makes it again.
        const int before = syncNotices();
        CalendarEvent e;
        e.title = "Board";
        const QString id = EventManager::instance()->addOrUpdateEvent(e);
        StoreFile::waitForWrites();
        QVERIFY(QFile::exists(calendarFile("calendar_events.json")));
        // One change gives exactly one sync notice, even though the write first had to make the
        // Calendar folder again.
        QCOMPARE(syncNotices(), before + 1);
        QCOMPARE(EventManager::instance()->event(id).title, QString("Board"));
        StoreFile::waitForWrites();
        // A missing file is not a broken one, so nothing is copied aside.
        QVERIFY(corruptCopies().isEmpty());
    }

    // ---- exact bytes --------------------------------------------------------

    void eventAndRequestFileBytes()
    {
        // Records are written sorted by id, not in the order added: a-event, added second, comes
        // first. Keys are sorted and every field is written even when empty. Indentation is four
        // spaces, with a trailing newline, and quotes and newlines in the notes are escaped.
        CalendarEvent later;
        later.id = "b-event";
        later.title = "Hospital Visit";
        later.type = "Visit";
        later.date = "2025-03-14";
        later.time = "2:30 PM";
        later.notes = "Room 12\n\"bring\" flowers";
        later.person = "Smith";
        CalendarEvent earlier;
        earlier.id = "a-event";   // every other field empty
        EventManager::instance()->addOrUpdateEvent(later);
        EventManager::instance()->addOrUpdateEvent(earlier);

        StoreFile::waitForWrites();
        QCOMPARE(TestEnv::readFile(calendarFile("calendar_events.json")),
                 QByteArray("[\n"
                            "    {\n"
                            "        \"date\": \"\",\n"
                            "        \"id\": \"a-event\",\n"
                            "        \"notes\": \"\",\n"
                            "        \"person\": \"\",\n"
                            "        \"time\": \"\",\n"
                            "        \"title\": \"\",\n"
                            "        \"type\": \"\"\n"
                            "    },\n"
                            "    {\n"
                            "        \"date\": \"2025-03-14\",\n"
                            "        \"id\": \"b-event\",\n"
                            "        \"notes\": \"Room 12\\n\\\"bring\\\" flowers\",\n"
                            "        \"person\": \"Smith\",\n"
                            "        \"time\": \"2:30 PM\",\n"
                            "        \"title\": \"Hospital Visit\",\n"
                            "        \"type\": \"Visit\"\n"
                            "    }\n"
                            "]\n"));

        PrayerRequest r;
        r.id = "r1";
        r.person = "Ann";
        r.request = "Healing";
        r.dateAdded = "2025-01-05";
        r.status = "Answered";
        CareManager::instance()->addOrUpdateRequest(r);
        StoreFile::waitForWrites();
        QCOMPARE(TestEnv::readFile(calendarFile("prayer_requests.json")),
                 QByteArray("[\n"
                            "    {\n"
                            "        \"dateAdded\": \"2025-01-05\",\n"
                            "        \"id\": \"r1\",\n"
                            "        \"notes\": \"\",\n"
                            "        \"person\": \"Ann\",\n"
                            "        \"request\": \"Healing\",\n"
                            "        \"status\": \"Answered\"\n"
                            "    }\n"
                            "]\n"));
    }

    void servicePlanFileBytes()
    {
        // b-plan, added first, is still written after a-plan. An empty items list becomes a
        // bracket pair on two lines, and items keep their own order.
        ServicePlan empty;
        empty.id = "b-plan";
        ServicePlan plan;
        plan.id = "a-plan";
        plan.date = "2025-03-02";
        plan.title = "Sunday Morning Worship";
        // Each item lists type, title, details and minutes, in that order; minutes is written as a
        // JSON integer.
        plan.items = {{"Song", "Amazing Grace", "Hymn 378", 4}, {"Sermon", "", "", 0}};
        ServicePlanManager::instance()->addOrUpdatePlan(empty);
        ServicePlanManager::instance()->addOrUpdatePlan(plan);

        StoreFile::waitForWrites();
        QCOMPARE(TestEnv::readFile(calendarFile("service_plans.json")),
                 QByteArray("[\n"
                            "    {\n"
                            "        \"date\": \"2025-03-02\",\n"
                            "        \"id\": \"a-plan\",\n"
                            "        \"items\": [\n"
                            "            {\n"
                            "                \"details\": \"Hymn 378\",\n"
                            "                \"minutes\": 4,\n"
                            "                \"title\": \"Amazing Grace\",\n"
                            "                \"type\": \"Song\"\n"
                            "            },\n"
                            "            {\n"
                            "                \"details\": \"\",\n"
                            "                \"minutes\": 0,\n"
                            "                \"title\": \"\",\n"
                            "                \"type\": \"Sermon\"\n"
                            "            }\n"
                            "        ],\n"
                            "        \"title\": \"Sunday Morning Worship\"\n"
                            "    },\n"
                            "    {\n"
                            "        \"date\": \"\",\n"
                            "        \"id\": \"b-plan\",\n"
                            "        \"items\": [\n"
                            "        ],\n"
                            "        \"title\": \"\"\n"
                            "    }\n"
                            "]\n"));
    }

    void dayPlanFileBytes()
    {
        // A day writes only its non-empty parts. The all-blank slot is dropped, but whitespace
        // notes and a slot with a trailing space are kept as typed. prayedFor is a set and is
        // written sorted.
        DayPlan later;
        later.notes = "   ";
        later.timeSlots.insert("09:00", "Study ");
        DayPlan day;
        day.timeSlots.insert("allday", "Retreat");
        day.timeSlots.insert("06:30", "   ");    // blank: dropped
        day.todos.append({"t-1", "Call Ann", true});
        day.notes = "Line one\nline two";
        day.prayedFor = {"zeta", "alpha", "mid"};
        DayPlannerManager::instance()->setPlan("2025-03-15", later);
        DayPlannerManager::instance()->setPlan("2025-03-14", day);

        // Dates under days come out sorted, beside a version key of 1.
        const QByteArray expected("{\n"
                                  "    \"days\": {\n"
                                  "        \"2025-03-14\": {\n"
                                  "            \"notes\": \"Line one\\nline two\",\n"
                                  "            \"prayedFor\": [\n"
                                  "                \"alpha\",\n"
                                  "                \"mid\",\n"
                                  "                \"zeta\"\n"
                                  "            ],\n"
                                  "            \"slots\": {\n"
                                  "                \"allday\": \"Retreat\"\n"
                                  "            },\n"
                                  "            \"todos\": [\n"
                                  "                {\n"
                                  "                    \"done\": true,\n"
                                  "                    \"id\": \"t-1\",\n"
                                  "                    \"text\": \"Call Ann\"\n"
                                  "                }\n"
                                  "            ]\n"
                                  "        },\n"
                                  "        \"2025-03-15\": {\n"
                                  "            \"notes\": \"   \",\n"
                                  "            \"slots\": {\n"
                                  "                \"09:00\": \"Study \"\n"
                                  "            }\n"
                                  "        }\n"
                                  "    },\n"
                                  "    \"version\": 1\n"
                                  "}\n");
        StoreFile::waitForWrites();
        QCOMPARE(TestEnv::readFile(calendarFile("day_planner.json")), expected);

        // Read back and stored unchanged: the same bytes, whatever order the
        // set of prayed-for ids has in this process.
        DayPlannerManager::instance()->reload();
        const DayPlan again = DayPlannerManager::instance()->plan("2025-03-14");
        // prayedFor is compared as a set, so its order in memory does not matter, while the file
        // must stay byte for byte the same.
        QCOMPARE(again.prayedFor, day.prayedFor);
        // The blank slot was dropped when stored, not only when written.
        QCOMPARE(again.timeSlots.value("06:30", "absent"), QString("absent"));
        DayPlannerManager::instance()->setPlan("2025-03-14", again);
        StoreFile::waitForWrites();
        QCOMPARE(TestEnv::readFile(calendarFile("day_planner.json")), expected);
    }

    // ---- ids ----------------------------------------------------------------

    void idsAreGivenOnceAndReplaceOnTheNextSave_data()
    {
        QTest::addColumn<QString>("store");
        QTest::newRow("events") << "events";
        QTest::newRow("requests") << "requests";
        QTest::newRow("plans") << "plans";
    }

    void idsAreGivenOnceAndReplaceOnTheNextSave()
    {
        QFETCH(QString, store);
        const ArrayStore s = arrayStore(store);
        // An empty id asks for a new one. Storing again under that id replaces the record instead
        // of adding a second, and another empty id gives a different id.
        const QString id = s.store(QString());
        QVERIFY2(kUuid.match(id).hasMatch(), qPrintable(id));
        QCOMPARE(s.ids(), QStringList{id});
        QCOMPARE(s.store(id), id);
        QCOMPARE(s.ids(), QStringList{id});
        StoreFile::waitForWrites();
        QCOMPARE(fileArray(calendarFile(s.fileName)).size(), 1);
        QVERIFY(s.store(QString()) != id);
        QCOMPARE(s.ids().size(), 2);
    }

    void todoKeepsItsIdWhenItsDayIsSavedAgain()
    {
        DayPlannerManager* days = DayPlannerManager::instance();
        DayPlan plan;
        // A to-do is given as id, text and done; the empty id asks for one.
        plan.todos.append({QString(), "Visit", false});
        days->setPlan("2025-04-01", plan);
        // setPlan gives the new to-do its id at once, visible in the next plan() call.
        const QString id = days->plan("2025-04-01").todos.value(0).id;
        QVERIFY2(kUuid.match(id).hasMatch(), qPrintable(id));

        // Only the to-do, and only the "todos" key in the file.
        StoreFile::waitForWrites();
        const QJsonObject stored = QJsonDocument::fromJson(TestEnv::readFile(calendarFile("day_planner.json")))
                                       .object()["days"].toObject()["2025-04-01"].toObject();
        QCOMPARE(stored.keys(), QStringList{"todos"});

        DayPlan next = days->plan("2025-04-01");
        next.todos[0].done = true;
        next.todos.append({QString(), "Second", false});
        days->setPlan("2025-04-01", next);
        // Rereads from disk, so the checks below see what was written, not what was in memory.
        days->reload();
        const QList<PlannerTodo> todos = days->plan("2025-04-01").todos;
        QCOMPARE(todos.size(), 2);
        // The first to-do keeps its id through the second store and the reload. Only the added one
        // gets a fresh id.
        QCOMPARE(todos[0].id, id);
        QVERIFY(todos[0].done);
        QVERIFY(kUuid.match(todos[1].id).hasMatch());
        QVERIFY(todos[1].id != id);
    }

    // ---- a broken file is told about once per copy ----------------------------

    void brokenFilesAreToldOncePerCopy_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("array");
        QTest::addColumn<bool>("truncated");

        const QString root = TestEnv::dataRoot();
        const QList<QPair<QString, bool>> stores = {
            {"Calendar/calendar_events.json", true}, {"Calendar/prayer_requests.json", true},
            {"Calendar/service_plans.json", true},   {"History/reading_plan_progress.json", false},
            {"Calendar/day_planner.json", false},
        };
        // Two rows per file: one cut off mid-document, one valid JSON of the wrong top level.
        for (const auto& [file, array] : stores) {
            QTest::newRow(qPrintable(file + ", truncated")) << root + "/" + file << array << true;
            QTest::newRow(qPrintable(file + ", wrong top level"))
                << root + "/" + file << array << false;
        }
    }

    void brokenFilesAreToldOncePerCopy()
    {
        QFETCH(QString, path);
        QFETCH(bool, array);
        QFETCH(bool, truncated);

        const auto reload = [&path] {
            // Anything not matching the first four names is the day planner.
            if (path.endsWith("calendar_events.json"))
                EventManager::instance()->reload();
            else if (path.endsWith("prayer_requests.json"))
                CareManager::instance()->reload();
            else if (path.endsWith("service_plans.json"))
                ServicePlanManager::instance()->reload();
            else if (path.endsWith("reading_plan_progress.json"))
                ReadingPlanManager::instance()->reload();
            else
                DayPlannerManager::instance()->reload();
        };
        const QByteArray good = array ? "[]" : "{}";
        // Truncated bytes stop mid-key in an array, or inside an open object. Otherwise the bytes
        // are valid JSON of the other top level.
        const QByteArray broken = truncated
            ? QByteArray(array ? "[{\"id\": \"a\", \"ti" : "{\"days\": {")
            : QByteArray(array ? "{}" : "[]");
        // A parse error is reported with its offset; a wrong top level names the kind the store
        // expected.
        const QString reason = truncated
            ? QString(" at offset \\d+")
            : QString(array ? "expected a JSON array" : "expected a JSON object");
        const QRegularExpression logLine("^Planning file " + QRegularExpression::escape(path)
                                         + " could not be read: .*" + reason
                                         + " - starting with no records$");

        // The spy is made before the broken file is read, so the first notice is caught.
        QSignalSpy told(PlanningFileNotifier::instance(), &PlanningFileNotifier::fileSetAside);
        StoreFile::waitForWrites();
        QVERIFY(TestEnv::writeFile(path, broken));
        QTest::ignoreMessage(QtWarningMsg, logLine);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("was copied aside to"));
        reload();
        StoreFile::waitForWrites();
        QCOMPARE(told.size(), 1);
        // The notice carries the store path and then the copy's path, and the copy holds the
        // broken bytes unchanged.
        QCOMPARE(told.at(0).at(0).toString(), path);
        const QStringList copies = corruptCopies();
        QCOMPARE(copies.size(), 1);
        const QString copy = TestEnv::dataRoot() + "/Cache/corrupt/" + copies[0];
        QCOMPARE(told.at(0).at(1).toString(), copy);
        QCOMPARE(TestEnv::readFile(copy), broken);

        // The same bytes read again: no second copy and nothing more to tell.
        for (int i = 0; i < 3; ++i) {
            // Every read still logs both warnings, so two are expected on each pass.
            QTest::ignoreMessage(QtWarningMsg, logLine);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is already kept as"));
            reload();
        }
        StoreFile::waitForWrites();
        QCOMPARE(corruptCopies(), copies);
        QCOMPARE(told.size(), 1);

        // Other broken bytes are a copy of their own, told about too.
        QVERIFY(TestEnv::writeFile(path, broken + " "));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Planning file .* could not be read"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("was copied aside to"));
        reload();
        StoreFile::waitForWrites();
        QCOMPARE(corruptCopies().size(), 2);
        QCOMPARE(told.size(), 2);
        QVERIFY(told.at(1).at(1).toString() != copy);

        // Leaves valid bytes behind, so the store ends the row readable.
        QVERIFY(TestEnv::writeFile(path, good));
        reload();
    }

    // ---- load tolerance -----------------------------------------------------

    void arrayStoresReadOddFiles_data()
    {
        QTest::addColumn<QString>("store");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("texts");   // the text field of each id
        QTest::addColumn<bool>("setAside");

        // Every row runs against all three array stores, using the store's own text key in the
        // JSON.
        for (const QString store : {"events", "requests", "plans"}) {
            const QByteArray key = arrayStore(store).textKey.toUtf8();
            // Returns the new row with the store name already streamed in, so the other columns
            // can follow.
            auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(store + ": " + name)) << store;
            };
            row("top level is an object") << QByteArray("{\"id\": \"a\", \"" + key + "\": \"x\"}")
                                           << QStringList() << QStringList() << true;
            row("not JSON") << QByteArray("[{\"id\": \"a\",") << QStringList() << QStringList() << true;
            // An empty file has no records but is not broken, so nothing is set aside.
            row("empty file") << QByteArray() << QStringList() << QStringList() << false;
            // The record with a numeric id is skipped. A text field holding a number reads as an
            // empty string.
            row("a number id and a number text")
                << QByteArray("[{\"id\": 5, \"" + key + "\": \"five\"}, {\"id\": \"a\", \"" + key + "\": 7}]")
                << QStringList{"a"} << QStringList{""} << false;
            // The later duplicate replaces the earlier one's fields, and the ids still come out
            // sorted.
            row("duplicate ids: the later wins")
                << QByteArray("[{\"id\": \"a\", \"" + key + "\": \"first\"}, {\"id\": \"b\"},"
                              " {\"id\": \"a\", \"" + key + "\": \"second\"}]")
                << QStringList{"a", "b"} << QStringList{"second", ""} << false;
            row("unknown keys")
                << QByteArray("[{\"id\": \"a\", \"colour\": \"red\", \"" + key + "\": \"kept\"}]")
                << QStringList{"a"} << QStringList{"kept"} << false;
            // Elements that are not objects, and records whose id is missing or empty, are
            // skipped.
            row("elements that are not objects, and no id")
                << QByteArray("[1, \"s\", null, [], {\"" + key + "\": \"no id\"}, {\"id\": \"\"}, {\"id\": \"z\"}]")
                << QStringList{"z"} << QStringList{""} << false;
            // Ids sort by code point, so upper case comes before lower case.
            row("ids sort case-sensitively")
                << QByteArray("[{\"id\": \"b\"}, {\"id\": \"B\"}, {\"id\": \"a\"}]")
                << QStringList{"B", "a", "b"} << QStringList{"", "", ""} << false;
        }
    }

    void arrayStoresReadOddFiles()
    {
        QFETCH(QString, store);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, texts);
        QFETCH(bool, setAside);

        const ArrayStore s = arrayStore(store);
        const QString path = calendarFile(s.fileName);
        QVERIFY(TestEnv::writeFile(path, content));
        if (setAside)
            expectBrokenFileMessages();
        s.reload();
        QCOMPARE(s.ids(), ids);
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(s.text(ids[i]), texts[i]);
        StoreFile::waitForWrites();
        QCOMPARE(corruptCopies().size(), setAside ? 1 : 0);
        if (setAside)
            QCOMPARE(TestEnv::readFile(TestEnv::dataRoot() + "/Cache/corrupt/" + corruptCopies()[0]),
                     content);

        // The next write holds each known record once, with exactly its keys.
        s.store("zz");
        StoreFile::waitForWrites();
        const QJsonArray written = fileArray(path);
        QStringList writtenIds;
        for (const QJsonValue& v : written) {
            QCOMPARE(v.toObject().keys(), s.keys);
            writtenIds << v.toObject()["id"].toString();
        }
        QCOMPARE(writtenIds, QStringList(ids) << "zz");
        QCOMPARE(corruptCopies().size(), setAside ? 1 : 0);
    }

    void servicePlanItemsRead_data()
    {
        QTest::addColumn<QByteArray>("items");
        QTest::addColumn<QList<int>>("minutes");

        // Minutes read as an int only from a JSON number without a fraction that fits an int; 12.0
        // counts. A fraction, string, null, missing key or out-of-range number gives 0, and a
        // negative number is kept.
        QTest::newRow("whole number") << QByteArray("[{\"minutes\": 12}]") << QList<int>{12};
        QTest::newRow("whole number as fraction") << QByteArray("[{\"minutes\": 12.0}]") << QList<int>{12};
        QTest::newRow("fraction") << QByteArray("[{\"minutes\": 12.5}]") << QList<int>{0};
        QTest::newRow("string") << QByteArray("[{\"minutes\": \"12\"}]") << QList<int>{0};
        QTest::newRow("missing") << QByteArray("[{\"title\": \"x\"}]") << QList<int>{0};
        QTest::newRow("negative") << QByteArray("[{\"minutes\": -3}]") << QList<int>{-3};
        QTest::newRow("beyond int") << QByteArray("[{\"minutes\": 3000000000}]") << QList<int>{0};
        QTest::newRow("null") << QByteArray("[{\"minutes\": null}]") << QList<int>{0};
        // items that is not an array gives no items, while an element that is not an object still
        // gives an item with zero minutes.
        QTest::newRow("items as an object") << QByteArray("{\"minutes\": 12}") << QList<int>{};
        QTest::newRow("items missing") << QByteArray() << QList<int>{};
        QTest::newRow("element not an object") << QByteArray("[7, {\"minutes\": 5}]") << QList<int>{0, 5};
    }

    void servicePlanItemsRead()
    {
        QFETCH(QByteArray, items);
        QFETCH(QList<int>, minutes);
        QByteArray plan = "[{\"id\": \"p\", \"date\": \"2025-03-02\", \"title\": \"T\"";
        // The items key is left out when the row's bytes are empty.
        if (!items.isEmpty())
            plan += ", \"items\": " + items;
        plan += "}]";
        QVERIFY(TestEnv::writeFile(calendarFile("service_plans.json"), plan));
        ServicePlanManager::instance()->reload();

        const ServicePlan loaded = ServicePlanManager::instance()->plan("p");
        QCOMPARE(loaded.title, QString("T"));
        QList<int> got;
        for (const ServiceItem& item : loaded.items)
            got << item.minutes;
        QCOMPARE(got, minutes);

        // Written back as JSON integers, every key present.
        ServicePlanManager::instance()->addOrUpdatePlan(loaded);
        StoreFile::waitForWrites();
        const QJsonArray written = fileArray(calendarFile("service_plans.json"))[0].toObject()["items"].toArray();
        QCOMPARE(written.size(), minutes.size());
        for (int i = 0; i < minutes.size(); ++i) {
            QCOMPARE(written[i].toObject().keys(), QStringList({"details", "minutes", "title", "type"}));
            // The -99 default makes a missing or non-numeric minutes fail the compare.
            QCOMPARE(written[i].toObject()["minutes"].toInt(-99), minutes[i]);
        }
        // toInt would also accept 12.0, so the raw bytes are checked for a fraction separately.
        QVERIFY(!TestEnv::readFile(calendarFile("service_plans.json")).contains(".0"));
    }

    void dayPlansReadOddFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("dates");
        QTest::addColumn<bool>("setAside");

        QTest::newRow("top level is an array") << QByteArray("[{\"days\": {}}]") << QStringList() << true;
        QTest::newRow("not JSON") << QByteArray("{\"days\": {") << QStringList() << true;
        QTest::newRow("empty file") << QByteArray() << QStringList() << false;
        // A days value that is not an object gives no days, but the file is not set aside.
        QTest::newRow("days not an object") << QByteArray("{\"days\": [1], \"version\": 1}")
                                            << QStringList() << false;
        // A missing version is accepted. A day whose value is not an object is kept as an empty
        // day, and any key counts as a date.
        QTest::newRow("no version, odd days")
            << QByteArray("{\"days\": {\"2025-01-02\": 5, \"someday\": {\"notes\": \"n\"},"
                          " \"2025-01-01\": {}}}")
            << QStringList{"2025-01-01", "2025-01-02", "someday"} << false;
        // A version of another kind is still read.
        QTest::newRow("another version")
            << QByteArray("{\"version\": \"two\", \"days\": {\"2025-01-01\": {\"notes\": \"n\"}}}")
            << QStringList{"2025-01-01"} << false;
    }

    void dayPlansReadOddFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, dates);
        QFETCH(bool, setAside);

        const QString path = calendarFile("day_planner.json");
        QVERIFY(TestEnv::writeFile(path, content));
        if (setAside)
            expectBrokenFileMessages();
        DayPlannerManager::instance()->reload();
        StoreFile::waitForWrites();
        QCOMPARE(corruptCopies().size(), setAside ? 1 : 0);

        // Any change writes every stored day back; empty days as {}.
        DayPlan other;
        other.notes = "x";
        DayPlannerManager::instance()->setPlan("2030-01-01", other);
        StoreFile::waitForWrites();
        const QJsonObject root = QJsonDocument::fromJson(TestEnv::readFile(path)).object();
        // The version is always written as 1, whatever the file held.
        QCOMPARE(root["version"].toInt(), 1);
        QStringList expected = QStringList(dates) << "2030-01-01";
        expected.sort();
        QCOMPARE(root["days"].toObject().keys(), expected);
        // Each day read back is empty exactly when it was written as an empty object.
        for (const QString& date : dates)
            QCOMPARE(DayPlannerManager::instance()->plan(date).isEmpty(),
                     root["days"].toObject()[date].toObject().isEmpty());
    }

    void dayPartsReadAsTheirKinds()
    {
        QVERIFY(TestEnv::writeFile(calendarFile("day_planner.json"),
            "{\"days\": {\"2025-02-01\": {"
            "\"slots\": {\"allday\": 9, \"08:00\": \"  \", \"09:00\": \"Study\"},"
            "\"todos\": [{\"id\": 3, \"text\": \"a\", \"done\": \"yes\"}, 4, {\"text\": \"\", \"done\": true}],"
            "\"notes\": 12,"
            "\"prayedFor\": [\"r2\", 5, \"r1\", \"r2\"],"
            "\"extra\": true}}}"));
        DayPlannerManager::instance()->reload();
        const DayPlan day = DayPlannerManager::instance()->plan("2025-02-01");
        // The numeric slot is present but reads as an empty string; the default would show if the
        // slot were absent.
        QCOMPARE(day.timeSlots.value("allday", "absent"), QString());
        QCOMPARE(day.timeSlots.value("08:00"), QString("  "));   // blank slots stay until stored
        QCOMPARE(day.timeSlots.value("09:00"), QString("Study"));
        QCOMPARE(day.todos.size(), 3);
        // Numeric ids become empty, a done of "yes" reads as false, and the bare number still
        // becomes a to-do with empty text, giving three.
        QCOMPARE(day.todos[0].id, QString());
        QCOMPARE(day.todos[0].text, QString("a"));
        QVERIFY(!day.todos[0].done);
        QCOMPARE(day.todos[1].text, QString());
        QVERIFY(day.todos[2].done);
        // Numeric notes read as empty.
        QCOMPARE(day.notes, QString());
        // The number in prayedFor becomes an empty string and the duplicate collapses, leaving a
        // set of three.
        QCOMPARE(day.prayedFor, (QSet<QString>{"r1", "r2", ""}));

        // Another day's change writes this one back as read: the numeric slot
        // as an empty string, the unknown key gone.
        DayPlan other;
        other.notes = "x";
        DayPlannerManager::instance()->setPlan("2030-01-01", other);
        StoreFile::waitForWrites();
        const QJsonObject written = QJsonDocument::fromJson(TestEnv::readFile(calendarFile("day_planner.json")))
                                        .object()["days"].toObject()["2025-02-01"].toObject();
        // The empty notes and the unknown key are not written back.
        QCOMPARE(written.keys(), QStringList({"prayedFor", "slots", "todos"}));
        QCOMPARE(written["slots"].toObject().value("allday"), QJsonValue(QString()));
        // prayedFor is written sorted, with the empty string first.
        QCOMPARE(written["prayedFor"].toArray(), QJsonArray({"", "r1", "r2"}));
    }

    // ---- nothing lost -------------------------------------------------------

    void brokenEventsFileIsCopiedBeforeTheFirstChange()
    {
        const QString path = calendarFile("calendar_events.json");
        const QByteArray broken = "[{\"id\": \"a\", \"title\": \"half a record";
        QVERIFY(TestEnv::writeFile(path, broken));
        expectBrokenFileMessages();
        EventManager::instance()->reload();
        // A broken file reads as no records.
        QVERIFY(EventManager::instance()->allEvents().isEmpty());

        CalendarEvent e;
        e.id = "new";
        e.title = "After";
        EventManager::instance()->addOrUpdateEvent(e);

        StoreFile::waitForWrites();
        const QStringList copies = corruptCopies();
        QCOMPARE(copies.size(), 1);
        // The copy is named after the store file plus a stamp of eight digits, a hyphen and six
        // digits.
        QVERIFY2(QRegularExpression(R"(^calendar_events\.json\.\d{8}-\d{6}$)").match(copies[0]).hasMatch(),
                 qPrintable(copies[0]));
        QCOMPARE(TestEnv::readFile(TestEnv::dataRoot() + "/Cache/corrupt/" + copies[0]), broken);
        const QJsonArray written = fileArray(path);
        // The new file holds only the record added after the broken read; the half record survives
        // only in the copy.
        QCOMPARE(written.size(), 1);
        QCOMPARE(written[0].toObject()["title"].toString(), QString("After"));
    }

    void brokenFileStaysWhileItCannotBeCopied_data()
    {
        QTest::addColumn<QString>("store");
        QTest::newRow("events") << "events";
        QTest::newRow("requests") << "requests";
        QTest::newRow("plans") << "plans";
    }

    void brokenFileStaysWhileItCannotBeCopied()
    {
        QFETCH(QString, store);
        const ArrayStore s = arrayStore(store);
        const QString path = calendarFile(s.fileName);
        const QByteArray broken = "{\"not\": \"an array\"}";
        QVERIFY(TestEnv::writeFile(path, broken));
        // A plain file where the folder of copies belongs.
        QVERIFY(TestEnv::writeFile(TestEnv::dataRoot() + "/Cache/corrupt", "in the way"));

        // Reading logs three warnings: the file could not be read, could not be copied aside, and
        // will not be overwritten.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Planning file .* could not be read"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not set aside unreadable file"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("will not be overwritten"));
        s.reload();

        StoreFile::waitForWrites();
        const int before = syncNotices();
        // Clears the once-per-file memory of failed saves, so this case sees its own first notice.
        PlanningFileNotifier::instance()->forgetFailedSaves();
        QSignalSpy failed(PlanningFileNotifier::instance(), &PlanningFileNotifier::saveFailed);
        // Two changes while the copy still cannot be made: each logs and leaves the file as it
        // was, both stay in memory, and each counts as a sync notice.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not set aside unreadable file"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not saved: the unreadable file"));
            s.store(attempt == 0 ? "kept" : "also kept");
            StoreFile::waitForWrites();
        }
        StoreFile::waitForWrites();
        QCOMPARE(TestEnv::readFile(path), broken);
        // Ids are sorted, so also kept comes first.
        QCOMPARE(s.ids(), QStringList({"also kept", "kept"}));
        QCOMPARE(syncNotices(), before + 2);
        // The user is told once why the change stays unsaved.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), path);
        QCOMPARE(failed.at(0).at(1).toString(),
                 QString("It could not be read, and Quillory could not keep a copy of it in "
                         "Cache/corrupt before replacing it."));

        // Once the way is clear, the next change copies the file and writes.
        QVERIFY(QFile::remove(TestEnv::dataRoot() + "/Cache/corrupt"));
        // Once the copy can be made, the write goes through.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("was copied aside to"));
        s.store("third");
        StoreFile::waitForWrites();
        QCOMPARE(corruptCopies().size(), 1);
        QCOMPARE(TestEnv::readFile(TestEnv::dataRoot() + "/Cache/corrupt/" + corruptCopies()[0]), broken);
        // The two changes held in memory land together with the third.
        QCOMPARE(fileArray(path).size(), 3);
    }

    void brokenDayPlanFileStaysWhileItCannotBeCopied()
    {
        const QString path = calendarFile("day_planner.json");
        // Valid JSON but an array, where the day planner expects an object.
        const QByteArray broken = "[\"days\"]";
        QVERIFY(TestEnv::writeFile(path, broken));
        QVERIFY(TestEnv::writeFile(TestEnv::dataRoot() + "/Cache/corrupt", "in the way"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Planning file .* could not be read"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not set aside unreadable file"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("will not be overwritten"));
        DayPlannerManager::instance()->reload();

        PlanningFileNotifier::instance()->forgetFailedSaves();
        QSignalSpy failed(PlanningFileNotifier::instance(), &PlanningFileNotifier::saveFailed);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not set aside unreadable file"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not saved: the unreadable file"));
        DayPlan plan;
        plan.notes = "typed";
        DayPlannerManager::instance()->setPlan("2025-05-05", plan);
        StoreFile::waitForWrites();
        QCOMPARE(TestEnv::readFile(path), broken);
        QCOMPARE(failed.size(), 1);
        QVERIFY(failed.at(0).at(1).toString().contains("Cache/corrupt"));
        // The unsaved day stays in memory.
        QCOMPARE(DayPlannerManager::instance()->plan("2025-05-05").notes, QString("typed"));
    }

    void failedWriteKeepsTheChangeUntilReload()
    {
        const QString path = calendarFile("calendar_events.json");
        CalendarEvent first;
        first.id = "first";
        EventManager::instance()->addOrUpdateEvent(first);

        // A directory where the file belongs: nothing can be written there.
        StoreFile::waitForWrites();
        // Pending writes are drained around the swap, so no queued write lands between removing
        // the file and making the folder.
        QVERIFY(QFile::remove(path));
        StoreFile::waitForWrites();
        QVERIFY(QDir().mkpath(path));
        const int before = syncNotices();
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Could not save planning file \".*calendar_events\\.json\" : .+"));
        CalendarEvent second;
        second.id = "second";
        second.title = "Unsaved";
        EventManager::instance()->addOrUpdateEvent(second);
        StoreFile::waitForWrites();
        // A failed write still counts as a local change for sync.
        QCOMPARE(syncNotices(), before + 1);
        // The change stays in memory while the folder blocks the write.
        QCOMPARE(EventManager::instance()->event("second").title, QString("Unsaved"));
        StoreFile::waitForWrites();
        QVERIFY(QFileInfo(path).isDir());

        // A directory is not a file to read (nor to copy aside): the
        // unsaved change is gone, the directory untouched.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Planning file .* is not a regular file"));
        EventManager::instance()->reload();
        // Reloading from a path that is no regular file gives an empty store, so the unsaved
        // change is lost.
        QCOMPARE(EventManager::instance()->event("second").id, QString());
        QVERIFY(EventManager::instance()->allEvents().isEmpty());
        StoreFile::waitForWrites();
        QVERIFY(QFileInfo(path).isDir());
    }

    void linkedFileIsNotWrittenThrough()
    {
        const QString path = calendarFile("calendar_events.json");
        CalendarEvent first;
        first.id = "first";
        EventManager::instance()->addOrUpdateEvent(first);
        const QString target = TestEnv::workDir() + "/elsewhere/events.json";
        StoreFile::waitForWrites();
        QVERIFY(TestEnv::writeFile(target, "the target's own text"));
        QVERIFY(QFile::remove(path));
        StoreFile::waitForWrites();
        // The store's path now links to a file outside the data folder.
        QVERIFY(QFile::link(target, path));

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Could not save planning file .*symbolic link"));
        CalendarEvent second;
        second.id = "second";
        EventManager::instance()->addOrUpdateEvent(second);
        StoreFile::waitForWrites();
        // The link stays a link, its target keeps its own text, and the change stays in memory.
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(TestEnv::readFile(target), QByteArray("the target's own text"));
        QCOMPARE(EventManager::instance()->event("second").id, QString("second"));
        StoreFile::waitForWrites();
        QVERIFY(QFile::remove(path));
    }

    void writeCutShortKeepsTheOldFile()
    {
        const QString path = calendarFile("calendar_events.json");
        CalendarEvent first;
        first.id = "first";
        EventManager::instance()->addOrUpdateEvent(first);
        StoreFile::waitForWrites();
        const QByteArray before = TestEnv::readFile(path);

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Could not save planning file \".*calendar_events\\.json\" : .+"));
        {
            // The whole text fits in the write buffer, so only the final
            // flush meets the limit.
            const FileSizeLimit full(16);
            // Stops the case if setrlimit failed, rather than passing without a full disk.
            QVERIFY(full.active());
            CalendarEvent second;
            second.id = "second";
            second.title = "Unsaved";
            EventManager::instance()->addOrUpdateEvent(second);
            // The limit is lifted again when full goes out of scope at the closing brace.
            StoreFile::waitForWrites();
        }

        StoreFile::waitForWrites();
        // The earlier bytes survive the write that failed partway.
        QCOMPARE(TestEnv::readFile(path), before);
        QCOMPARE(EventManager::instance()->event("second").title, QString("Unsaved"));
        // Saving the first record again is enough to write both, since the unsaved second is still
        // in memory.
        EventManager::instance()->addOrUpdateEvent(first);
        StoreFile::waitForWrites();
        QCOMPARE(fileArray(path).size(), 2);
    }

    void reloadShowsWhatAnotherComputerWrote()
    {
        CalendarEvent mine;
        mine.id = "mine";
        EventManager::instance()->addOrUpdateEvent(mine);
        StoreFile::waitForWrites();
        // Written straight to disk, behind the store's back, as a sync would.
        QVERIFY(TestEnv::writeFile(calendarFile("calendar_events.json"),
                                   "[{\"id\": \"theirs\", \"title\": \"Synced\"}]"));
        const int before = syncNotices();
        EventManager::instance()->reload();
        StoreFile::waitForWrites();
        // A reload is not a local change, so sync is not told.
        QCOMPARE(syncNotices(), before);
        // The record held only in memory is replaced by the file's contents.
        QCOMPARE(EventManager::instance()->allEvents().size(), 1);
        QCOMPARE(EventManager::instance()->event("theirs").title, QString("Synced"));
    }

    // ---- requests -----------------------------------------------------------

    void requestDefaults_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("dateAdded");
        QTest::addColumn<QString>("storedStatus");
        QTest::addColumn<QString>("storedDate");

        const QString today = QDate::currentDate().toString(Qt::ISODate);
        // An empty status becomes Active and an empty date becomes today, while any other value,
        // odd ones included, is stored verbatim.
        QTest::newRow("empty") << "" << "" << "Active" << today;
        QTest::newRow("answered") << "Answered" << "" << "Answered" << today;
        QTest::newRow("other status kept") << "Ongoing" << "2024-12-24" << "Ongoing" << "2024-12-24";
        QTest::newRow("odd date kept") << "Active" << "last week" << "Active" << "last week";
    }

    void requestDefaults()
    {
        QFETCH(QString, status);
        QFETCH(QString, dateAdded);
        QFETCH(QString, storedStatus);
        QFETCH(QString, storedDate);

        PrayerRequest r;
        r.person = "Ann";
        r.status = status;
        r.dateAdded = dateAdded;
        const QString id = CareManager::instance()->addOrUpdateRequest(r);
        // Rereads from disk, showing the defaults were stored and not only applied in memory.
        CareManager::instance()->reload();
        const PrayerRequest stored = CareManager::instance()->request(id);
        QCOMPARE(stored.status, storedStatus);
        QCOMPARE(stored.dateAdded, storedDate);
        QCOMPARE(stored.person, QString("Ann"));
    }

    void requestDefaultsApplyToStoredRecords()
    {
        QVERIFY(TestEnv::writeFile(calendarFile("prayer_requests.json"),
                                   "[{\"id\": \"old\", \"person\": \"Bo\"}]"));
        CareManager::instance()->reload();
        // Reading applies no defaults: the status stays empty until the record is stored again.
        QCOMPARE(CareManager::instance()->request("old").status, QString());

        // Storing the unchanged record fills both defaults and still leaves one record.
        CareManager::instance()->addOrUpdateRequest(CareManager::instance()->request("old"));
        const PrayerRequest stored = CareManager::instance()->request("old");
        QCOMPARE(stored.status, QString("Active"));
        QCOMPARE(stored.dateAdded, QDate::currentDate().toString(Qt::ISODate));
        QCOMPARE(CareManager::instance()->allRequests().size(), 1);
    }

    // ---- unknown ids and dates ----------------------------------------------

    void unknownIdsAndDates()
    {
        // An unknown id gives a record whose fields are all empty.
        const CalendarEvent none = EventManager::instance()->event("x");
        for (const QString& field : {none.id, none.title, none.type, none.date, none.time, none.notes,
                                     none.person})
            QVERIFY(field.isEmpty());
        const PrayerRequest noRequest = CareManager::instance()->request("x");
        QVERIFY(noRequest.id.isEmpty() && noRequest.status.isEmpty() && noRequest.dateAdded.isEmpty());

        // Removing what is not there still rewrites and tells sync.
        StoreFile::waitForWrites();
        int before = syncNotices();
        EventManager::instance()->removeEvent("x");
        CareManager::instance()->removeRequest("x");
        ServicePlanManager::instance()->removePlan("x");
        StoreFile::waitForWrites();
        // Three notices, and each file is rewritten as an empty array.
        QCOMPARE(syncNotices(), before + 3);
        for (const char* name : {"calendar_events.json", "prayer_requests.json", "service_plans.json"})
            QCOMPARE(TestEnv::readFile(calendarFile(name)), QByteArray("[\n]\n"));

        // A plan asked for by an unknown id is a new plan when written back.
        ServicePlan unknown = ServicePlanManager::instance()->plan("x");
        QVERIFY(unknown.id.isEmpty() && unknown.items.isEmpty());
        unknown.title = "Evening";
        // The copy of the unknown plan has an empty id, so storing it makes a new plan; x stays
        // unknown.
        const QString id = ServicePlanManager::instance()->addOrUpdatePlan(unknown);
        QVERIFY(kUuid.match(id).hasMatch());
        QCOMPARE(ServicePlanManager::instance()->plan("x").title, QString());
        QCOMPARE(ServicePlanManager::instance()->plan(id).title, QString("Evening"));
    }

    void plansByDate()
    {
        ServicePlanManager* plans = ServicePlanManager::instance();
        // Added out of order, two of them on the same date.
        for (const char* id : {"b-second", "a-first", "c-other"}) {
            ServicePlan p;
            p.id = id;
            p.date = QString(id) == "c-other" ? "2025-03-09" : "2025-03-02";
            plans->addOrUpdatePlan(p);
        }
        // planIdForDate gives the first id in sort order, and planIdsForDate all of them sorted.
        // The date must match the stored string exactly, with no padding added.
        QCOMPARE(plans->planIdForDate("2025-03-02"), QString("a-first"));
        QCOMPARE(plans->planIdsForDate("2025-03-02"), QStringList({"a-first", "b-second"}));
        QCOMPARE(plans->planIdForDate("2025-3-2"), QString());
        QVERIFY(plans->planIdsForDate("2025-3-2").isEmpty());
        QCOMPARE(plans->planIdForDate("2025-03-09"), QString("c-other"));
        QCOMPARE(plans->planIdForDate("2025-03-16"), QString());

        // A plan removed while a bulletin still shows it comes back under its
        // id on that bulletin's next edit.
        ServicePlan shown = plans->plan("a-first");
        // Removing the first plan makes the next one by id the plan for that date.
        plans->removePlan("a-first");
        QCOMPARE(plans->planIdForDate("2025-03-02"), QString("b-second"));
        shown.title = "Edited";
        // Storing the held copy brings it back under its old id.
        QCOMPARE(plans->addOrUpdatePlan(shown), QString("a-first"));
        QCOMPARE(plans->planIdForDate("2025-03-02"), QString("a-first"));
    }

    // ---- day plans ----------------------------------------------------------

    void dayPlanStoringAndRemoving()
    {
        DayPlannerManager* days = DayPlannerManager::instance();
        const QString path = calendarFile("day_planner.json");

        // Asking for an unknown date adds nothing.
        QVERIFY(days->plan("2025-06-01").isEmpty());
        DayPlan kept;
        kept.notes = "kept";
        days->setPlan("2025-06-02", kept);
        StoreFile::waitForWrites();
        // Only the stored date is in the file, so the earlier lookup added nothing.
        QCOMPARE(QJsonDocument::fromJson(TestEnv::readFile(path)).object()["days"].toObject().keys(),
                 QStringList{"2025-06-02"});

        // Slots of white space alone, blank notes, nothing else: the day goes.
        DayPlan blank;
        blank.timeSlots.insert("allday", "  ");
        blank.timeSlots.insert("10:00", "\t\n");
        blank.notes = " \n ";
        days->setPlan("2025-06-02", blank);
        // A plan of nothing but whitespace counts as empty; its date is removed both in memory and
        // on disk.
        QVERIFY(days->plan("2025-06-02").isEmpty());
        StoreFile::waitForWrites();
        QCOMPARE(QJsonDocument::fromJson(TestEnv::readFile(path)).object()["days"].toObject().keys(),
                 QStringList());

        // An empty plan for a date never stored still rewrites and notifies.
        QVERIFY(QFile::remove(path));
        StoreFile::waitForWrites();
        const int before = syncNotices();
        days->setPlan("2025-06-03", DayPlan());
        StoreFile::waitForWrites();
        QCOMPARE(syncNotices(), before + 1);
        // The exact bytes of a day store with no days.
        QCOMPARE(TestEnv::readFile(path), QByteArray("{\n    \"days\": {\n    },\n    \"version\": 1\n}\n"));

        // A prayer check alone keeps a day.
        DayPlan prayed;
        prayed.prayedFor.insert("r1");
        days->setPlan("2025-06-04", prayed);
        // The prayer check alone makes the day non-empty.
        QCOMPARE(days->plan("2025-06-04").prayedFor, QSet<QString>{"r1"});
    }

    // ---- budgets ----------------------------------------------------------

    void fileOverTheBudgetIsKeptAndNeverRead_data()
    {
        QTest::addColumn<QString>("store");
        for (const char* store : {"events", "requests", "plans", "reading plans", "day plans"})
            QTest::newRow(store) << store;
    }

    // One byte over: never opened (a sparse file of holes would parse as
    // broken otherwise), copied aside once, told with its reason, the store
    // empty, and its next change writes a file that reads back.
    void fileOverTheBudgetIsKeptAndNeverRead()
    {
        QFETCH(QString, store);
        const AnyStore s = anyStore(store);
        // One byte over kMaxPlanningFileBytes.
        makeSparseFile(s.path, kMaxPlanningFileBytes + 1);
        // The modification time is kept to show that reading never rewrites the file.
        const QDateTime modified = QFileInfo(s.path).lastModified();

        QSignalSpy told(PlanningFileNotifier::instance(), &PlanningFileNotifier::fileSetAside);
        const QRegularExpression over("^Planning file " + QRegularExpression::escape(s.path)
                                      + " is over 32 MiB, so it was not read");
        QTest::ignoreMessage(QtWarningMsg, over);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("was copied aside to"));
        s.reload();
        QVERIFY(s.empty());
        StoreFile::waitForWrites();
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.at(0).at(0).toString(), s.path);
        // The third argument gives the reason for setting the file aside.
        QCOMPARE(told.at(0).at(2).value<SetAsideReason>(), SetAsideReason::TooLarge);
        QCOMPARE(corruptCopies().size(), 1);
        const QString copy = TestEnv::dataRoot() + "/Cache/corrupt/" + corruptCopies()[0];
        QCOMPARE(told.at(0).at(1).toString(), copy);
        // The copy has the full size of the original.
        QCOMPARE(QFileInfo(copy).size(), kMaxPlanningFileBytes + 1);

        // Read again (a sync, a restart): no second copy, nothing told.
        QTest::ignoreMessage(QtWarningMsg, over);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is already kept as"));
        s.reload();
        StoreFile::waitForWrites();
        QCOMPARE(corruptCopies().size(), 1);
        QCOMPARE(told.size(), 1);
        QCOMPARE(QFileInfo(s.path).size(), kMaxPlanningFileBytes + 1);
        // The oversized file is left exactly as it was.
        QCOMPARE(QFileInfo(s.path).lastModified(), modified);

        // The next change replaces it with a small file that reads back non-empty.
        s.change();
        StoreFile::waitForWrites();
        QVERIFY(QFileInfo(s.path).size() < 1024);
        s.reload();
        QVERIFY(!s.empty());
    }

    void pathThatIsNoFileIsNeverOpened_data()
    {
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("kind");
        for (const char* store : {"events", "day plans"}) {
            for (const char* kind : {"FIFO", "link to /dev/zero", "folder"})
                QTest::newRow(qPrintable(QString("%1, %2").arg(store, kind))) << store << kind;
        }
    }

    // A FIFO nobody writes to would block the read for ever, /dev/zero never
    // ends: the read returns at once with an empty store, copies nothing and
    // leaves the entry (and a link's target) as it was.
    void pathThatIsNoFileIsNeverOpened()
    {
        QFETCH(QString, store);
        QFETCH(QString, kind);
        const AnyStore s = anyStore(store);
        // Clears the way for the entry to be made below; the parent folder is made too.
        QFile::remove(s.path);
        StoreFile::waitForWrites();
        QVERIFY(QDir().mkpath(QFileInfo(s.path).absolutePath()));
        // A FIFO with mode 0600 and nobody writing to it.
        if (kind == "FIFO")
            QCOMPARE(mkfifo(QFile::encodeName(s.path).constData(), 0600), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(s.path));
        else
            QVERIFY(QFile::link("/dev/zero", s.path));

        QSignalSpy told(PlanningFileNotifier::instance(), &PlanningFileNotifier::fileSetAside);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Planning file "
                                                + QRegularExpression::escape(s.path)
                                                + " is not a regular file"));
        s.reload();
        QVERIFY(s.empty());
        StoreFile::waitForWrites();
        // A path that is no regular file is neither set aside nor copied.
        QCOMPARE(told.size(), 0);
        QVERIFY(corruptCopies().isEmpty());
        const QFileInfo after(s.path);
        if (kind == "FIFO")
            QVERIFY(after.exists() && !after.isFile() && !after.isDir() && !after.isSymLink());
        else if (kind == "folder")
            QVERIFY(after.isDir());
        else
            QCOMPARE(after.symLinkTarget(), QString("/dev/zero"));
        // Cleans up so the next row can make its own entry.
        if (kind == "folder")
            QVERIFY(QDir(s.path).removeRecursively());
        else
            QVERIFY(QFile::remove(s.path));
    }

    // A change that cannot be written is told once per file, stays in
    // memory, and goes to disk with the next change once the way is clear.
    void failedSavesAreTold_data()
    {
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("obstacle");
        for (const char* store : {"events", "requests", "plans", "reading plans", "day plans"})
            for (const char* obstacle : {"link", "folder"})
                QTest::addRow("%s, %s", store, obstacle) << QString(store) << QString(obstacle);
    }

    void failedSavesAreTold()
    {
        QFETCH(QString, store);
        QFETCH(QString, obstacle);
        // Each store driven by two changes that both show after a reload.
        struct Changes {
            QString path;
            std::function<void()> reload, first, second;
            std::function<bool()> holdsFirst, holdsSecond;
        };
        Changes c;
        if (store == "reading plans") {
            ReadingPlanManager* m = ReadingPlanManager::instance();
            // For reading plans, the second change marks a day of the plan the first one set.
            c = {ReadingPlanManager::path(), [m] { m->reload(); },
                 [m] { m->setActivePlan("New Testament (90 Days)"); },
                 [m] { m->setDayCompleted("New Testament (90 Days)", 3, true); },
                 [m] { return m->activePlan() == "New Testament (90 Days)"; },
                 [m] { return m->isDayCompleted("New Testament (90 Days)", 3); }};
        } else if (store == "day plans") {
            DayPlannerManager* m = DayPlannerManager::instance();
            // The notes name the date, so each change is checked separately.
            const auto set = [m](const QString& date) {
                DayPlan plan;
                plan.notes = "typed on " + date;
                m->setPlan(date, plan);
            };
            c = {DayPlannerManager::path(), [m] { m->reload(); },
                 [set] { set("2026-03-01"); }, [set] { set("2026-03-02"); },
                 [m] { return m->plan("2026-03-01").notes == "typed on 2026-03-01"; },
                 [m] { return m->plan("2026-03-02").notes == "typed on 2026-03-02"; }};
        } else {
            const ArrayStore a = arrayStore(store);
            c = {calendarFile(a.fileName), a.reload, [a] { a.store("kept-first"); },
                 [a] { a.store("kept-second"); },
                 [a] { return a.ids().contains("kept-first"); },
                 [a] { return a.ids().contains("kept-second"); }};
        }

        // The file exists as the store last wrote it; then the obstacle.
        StoreFile::waitForWrites();
        QDir().mkpath(QFileInfo(c.path).absolutePath());
        // The file is removed and the store reloaded, so it starts empty before the obstacle is
        // made.
        QFile::remove(c.path);
        c.reload();
        StoreFile::waitForWrites();
        // Outside the data folder, with the same file name.
        const QString target = TestEnv::workDir() + "/elsewhere/" + QFileInfo(c.path).fileName();
        if (obstacle == "link") {
            QVERIFY(TestEnv::writeFile(target, "the target's own text"));
            QVERIFY(QFile::link(target, c.path));
        } else {
            QVERIFY(QDir().mkpath(c.path));
        }

        PlanningFileNotifier::instance()->forgetFailedSaves();
        QSignalSpy failed(PlanningFileNotifier::instance(), &PlanningFileNotifier::saveFailed);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not save planning file"));
        // The first change is made twice and each attempt logs, but saveFailed fires once for the
        // file.
        c.first();
        StoreFile::waitForWrites();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not save planning file"));
        c.first();
        StoreFile::waitForWrites();
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), c.path);
        const QString reason = failed.at(0).at(1).toString();
        // The reason names the obstacle.
        QVERIFY2(reason.contains(obstacle == "link" ? "symbolic link" : "folder"), qPrintable(reason));
        QVERIFY(c.holdsFirst());
        if (obstacle == "link") {
            QVERIFY(QFileInfo(c.path).isSymLink());
            QCOMPARE(TestEnv::readFile(target), QByteArray("the target's own text"));
            QVERIFY(QFile::remove(c.path));
            StoreFile::waitForWrites();
            QVERIFY(QFile::remove(target));
        } else {
            StoreFile::waitForWrites();
            QVERIFY(QFileInfo(c.path).isDir());
            // Nothing was written into the folder.
            QVERIFY(QDir(c.path).isEmpty());
            QVERIFY(QDir(c.path).removeRecursively());
        }

        // The way is clear: the next change writes both.
        c.second();
        StoreFile::waitForWrites();
        // A successful write sends no further notice.
        QCOMPARE(failed.size(), 1);
        QVERIFY(QFileInfo(c.path).isFile());
        c.reload();
        QVERIFY(c.holdsFirst());
        QVERIFY(c.holdsSecond());
    }

    // What a store writes must read back: a change that makes the document
    // pass the budget is not written, stays in memory, and is told once.
    // ---- the writer thread ---------------------------------------------------

    void changesAreWrittenOffTheCallersThread()
    {
        QMutex mutex;
        QSet<QThread*> threads;
        int writes = 0;
        // The hook runs on the thread doing the write, just before the file is replaced, so its
        // state is guarded by the mutex.
        StoreFile::setBeforeReplace([&](const QString&) {
            QMutexLocker lock(&mutex);
            threads.insert(QThread::currentThread());
            ++writes;
        });
        QSignalSpy copies(StoreFile::notices(), &StoreFile::copyKept);
        DayPlannerManager* days = DayPlannerManager::instance();
        // 200 changes to one day, made back to back on the test's thread.
        for (int i = 0; i < 200; ++i) {
            DayPlan plan;
            plan.notes = QString("typed %1").arg(i);
            days->setPlan("2026-02-02", plan);
        }
        StoreFile::waitForWrites();
        // The hook is cleared so later cases run without it.
        StoreFile::setBeforeReplace({});

        // Back-to-back changes may share a write, so anything from 1 to 200 writes passes.
        QVERIFY(writes >= 1 && writes <= 200);
        // All writes happen on one thread, and it is not the test's own.
        QCOMPARE(threads.size(), 1);
        QVERIFY(!threads.contains(QThread::currentThread()));
        const QJsonObject stored =
            QJsonDocument::fromJson(TestEnv::readFile(calendarFile("day_planner.json"))).object();
        // The last change wins, on disk and in memory.
        QCOMPARE(stored["days"].toObject()["2026-02-02"].toObject()["notes"].toString(),
                 QString("typed 199"));
        QCOMPARE(days->plan("2026-02-02").notes, QString("typed 199"));
        QCOMPARE(copies.size(), 0);
        // No conflict copy and no stray file is left in the Calendar folder.
        QCOMPARE(QDir(TestEnv::dataRoot() + "/Calendar").entryList(QDir::Files),
                 QStringList{"day_planner.json"});
    }

    void fileReplacedUnderAPendingWriteIsMerged_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("merged");
        QTest::newRow("replaced between a change and its write") << "before the write" << true;
        QTest::newRow("a second change made while the first is merged") << "during a merge" << true;
        QTest::newRow("a change made while a reload after a sync is read") << "during a reload" << true;
        // A file removed under the pending write gives nothing to merge.
        QTest::newRow("the file removed") << "removed" << false;
    }

    // Another computer's version arrives (as sync writes it: a new file in
    // the old one's place) while this computer's changes wait to be written.
    // Both computers' records stay, on disk and on screen; of the event both
    // changed, this computer's stays in place and the other goes to a copy,
    // told once.
    void fileReplacedUnderAPendingWriteIsMerged()
    {
        QFETCH(QString, when);
        QFETCH(bool, merged);
        const QString path = calendarFile("calendar_events.json");
        EventManager* events = EventManager::instance();
        CalendarEvent shared;
        shared.id = "shared";
        shared.title = "Elders";
        shared.date = "2026-01-01";
        events->addOrUpdateEvent(shared);
        StoreFile::waitForWrites();

        CalendarEvent theirs = shared;
        theirs.title = "Elders (theirs)";
        CalendarEvent added;
        added.id = "theirs";
        added.title = "Added there";
        const QByteArray otherComputer =
            QJsonDocument(QJsonArray{theirs.toJson(), added.toJson()}).toJson();
        // WholeFile::write puts the other computer's version in place as a whole new file.
        const auto replaceAsSyncDoes = [&] { QVERIFY(WholeFile::write(path, otherComputer)); };

        QSemaphore replaced;
        QSemaphore goOn;
        std::atomic<int> calls{0};
        if (when == "before the write" || when == "during a merge" || when == "removed") {
            StoreFile::setBeforeReplace([&](const QString&) {
                // Only the first call acts, so later writes run unhindered.
                if (calls++ != 0)
                    return;
                if (when == "removed") {
                    QFile::remove(path);
                    return;
                }
                replaceAsSyncDoes();
                // The hook signals that the file was replaced and then holds the writer until
                // goOn, so the second change is made during the merge.
                if (when == "during a merge") {
                    replaced.release();
                    goOn.acquire();
                }
            });
        } else {
            // The file is replaced and read before the change, so the change is made on the other
            // computer's records.
            replaceAsSyncDoes();
            events->reload();
        }

        QSignalSpy told(StoreFile::notices(), &StoreFile::copyKept);
        CalendarEvent mine = shared;
        mine.title = "Elders (mine)";
        events->addOrUpdateEvent(mine);
        if (when == "during a merge")
            QVERIFY(replaced.tryAcquire(1, 10000));
        CalendarEvent ours;
        ours.id = "ours";
        ours.title = "Added here";
        events->addOrUpdateEvent(ours);
        // Released in every row; only the during-a-merge hook waits for it.
        goOn.release();
        StoreFile::waitForWrites();
        StoreFile::setBeforeReplace({});

        QStringList onDisk;
        QString sharedOnDisk;
        for (const QJsonValue& v : fileArray(path)) {
            onDisk << v["id"].toString();
            if (v["id"].toString() == "shared")
                sharedOnDisk = v["title"].toString();
        }
        const QStringList expected =
            merged ? QStringList{"ours", "shared", "theirs"} : QStringList{"ours", "shared"};
        QCOMPARE(onDisk, expected);
        // Of the event both sides changed, this computer's title stays on disk.
        QCOMPARE(sharedOnDisk, QString("Elders (mine)"));
        QStringList onScreen;
        for (const CalendarEvent& e : events->allEvents())
            onScreen << e.id;
        QCOMPARE(onScreen, expected);
        QCOMPARE(events->event("shared").title, QString("Elders (mine)"));

        const QStringList copies = QDir(TestEnv::dataRoot() + "/Calendar")
                                       .entryList({"calendar_events (conflict*"}, QDir::Files);
        if (!merged) {
            QVERIFY(copies.isEmpty());
            QCOMPARE(told.size(), 0);
            return;
        }
        QCOMPARE(copies.size(), 1);
        const QJsonArray copy = fileArray(TestEnv::dataRoot() + "/Calendar/" + copies[0]);
        // The copy holds only the conflicting record, in the other computer's version.
        QCOMPARE(copy.size(), 1);
        QCOMPARE(copy[0]["title"].toString(), QString("Elders (theirs)"));
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0][0].toString(), path);
        QCOMPARE(told[0][1].toString(), TestEnv::dataRoot() + "/Calendar/" + copies[0]);
        // The third argument lists one record.
        QCOMPARE(told[0][2].toStringList().size(), 1);
    }

    void changesOverAMissingFileAllLand_data()
    {
        QTest::addColumn<QString>("store");
        QTest::addColumn<int>("changes");
        for (const char* store : {"notes", "events"})
            for (int changes = 1; changes <= 5; ++changes)
                QTest::addRow("%s, %d change(s)", store, changes) << QString(store) << changes;
    }

    // A sync removed the store's file and the store reads it again; changes
    // made back to back before that read arrives (as code that stores
    // several records at once makes them) are made again on what it found,
    // every one of them, on disk and on screen: also a change that saves a
    // record as the removed file held it.
    void changesOverAMissingFileAllLand()
    {
        QFETCH(QString, store);
        QFETCH(int, changes);
        const bool notes = store == "notes";
        NoteManager* noteStore = NoteManager::instance();
        EventManager* events = EventManager::instance();
        const QString path = notes ? NoteManager::path() : calendarFile("calendar_events.json");
        // Ids are unique per round and change, so each round checks only its own records.
        const auto id = [](int round, int i) { return QString("r%1-c%2").arg(round).arg(i); };
        // A note is keyed by a book, chapter round+1 and verse i+1; an event by its id and title.
        const auto save = [&](int round, int i, const QString& text) {
            if (notes)
                noteStore->saveNote("John", round + 1, i + 1, text, QString());
            else
                events->addOrUpdateEvent(CalendarEvent{id(round, i), text});
        };
        // Twenty rounds repeat the race between the queued read and the changes.
        for (int round = 0; round < 20; ++round) {
            QStringList made;
            for (int i = 0; i < changes; ++i)
                made << QString("%1 round %2 change %3").arg(store).arg(round).arg(i);
            // The file holds the first record as it will be saved again.
            save(round, 0, made.first());
            StoreFile::waitForWrites();
            QVERIFY(QFile::remove(path));
            if (notes)
                noteStore->loadNotes();
            else
                events->reload();
            // The changes follow the read request at once, before it can arrive.
            for (int i = 0; i < changes; ++i)
                save(round, i, made.at(i));
            StoreFile::waitForWrites();

            QStringList onDisk;
            QStringList onScreen;
            if (notes) {
                const NotesCodec::Parsed parsed = NotesCodec::parse(TestEnv::readFile(path));
                QVERIFY(parsed.ok);
                for (const NotesCodec::Note& entry : parsed.notes)
                    if (entry.note.book == "John" && entry.note.chapter == round + 1)
                        onDisk << entry.note.text;
                for (int i = 0; i < changes; ++i)
                    onScreen << noteStore->getNote("John", round + 1, i + 1);
            } else {
                for (const QJsonValue& v : fileArray(path))
                    if (v["id"].toString().startsWith(QString("r%1-").arg(round)))
                        onDisk << v["title"].toString();
                for (int i = 0; i < changes; ++i)
                    onScreen << events->event(id(round, i)).title;
            }
            // The disk order is sorted, while the screen order follows the change index.
            onDisk.sort();
            QCOMPARE(onDisk, made);
            QCOMPARE(onScreen, made);
        }
    }

    // The same with the read arrived before the change queued behind it was
    // written (another store's long read holds the writer meanwhile): a
    // change made then, on what the read found, replaces the queued one and
    // lands with it.
    void aChangeAfterTheReadArrivedLandsWithTheQueuedOne()
    {
        NoteManager* noteStore = NoteManager::instance();
        EventManager* events = EventManager::instance();
        const QString path = NoteManager::path();
        const QString eventsPath = calendarFile("calendar_events.json");
        QByteArray many = "[";
        // Sixty thousand events make the events read long enough to hold the writer.
        for (int i = 0; i < 60000; ++i)
            many += QString("%1{\"id\":\"bulk-%2\",\"title\":\"Visit %2\",\"date\":\"2025-01-01\"}")
                        .arg(i ? "," : "")
                        .arg(i)
                        .toUtf8();
        many += "]";
        QSignalSpy arrived(StoreFile::notices(), &StoreFile::recordsArrived);
        for (int round = 0; round < 5; ++round) {
            noteStore->saveNote("Jude", round + 1, 1, "kept before", QString());
            StoreFile::waitForWrites();
            QVERIFY(QFile::remove(path));
            QVERIFY(TestEnv::writeFile(eventsPath, many));
            arrived.clear();
            noteStore->loadNotes();
            events->reload();
            noteStore->saveNote("Jude", round + 1, 1, "first", QString());
            // Waits until the notes read has arrived, before the second change.
            QTRY_VERIFY(std::any_of(arrived.cbegin(), arrived.cend(), [&](const QList<QVariant>& a) {
                return a.value(0).toString() == path;
            }));
            // Made after the read arrived, while the first change may still be queued.
            noteStore->saveNote("Jude", round + 1, 2, "second", QString());
            StoreFile::waitForWrites();

            QStringList onDisk;
            const NotesCodec::Parsed parsed = NotesCodec::parse(TestEnv::readFile(path));
            QVERIFY(parsed.ok);
            for (const NotesCodec::Note& entry : parsed.notes)
                if (entry.note.book == "Jude" && entry.note.chapter == round + 1)
                    onDisk << entry.note.text;
            onDisk.sort();
            QCOMPARE(onDisk, QStringList({"first", "second"}));
            QCOMPARE(noteStore->getNote("Jude", round + 1, 2), QString("second"));
        }
    }

    void pendingWritesLandAtExit_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("returning from main") << "return";
        QTest::newRow("after the event loop") << "loop";
    }

    // A program that changes its stores and ends finds every change on disk.
    void pendingWritesLandAtExit()
    {
        QFETCH(QString, how);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // STORE_EXIT_CHILD is the helper program; its argument chooses how it ends, and its output
        // is forwarded to this process's channels.
        child.start(STORE_EXIT_CHILD, {how});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);

        const QJsonObject days =
            QJsonDocument::fromJson(TestEnv::readFile(calendarFile("day_planner.json")))
                .object()["days"]
                .toObject();
        // The helper must leave all 365 days, 200 events and its last note on disk.
        QCOMPARE(days.size(), 365);
        QCOMPARE(days["2026-12-31"].toObject()["notes"].toString(), QString("day 364"));
        QCOMPARE(fileArray(calendarFile("calendar_events.json")).size(), 200);
        QVERIFY(TestEnv::readFile(TestEnv::dataRoot() + "/Notes/user_notes.xml")
                    .contains(">the last note</note>"));
    }

    void documentOverTheBudgetIsNotWritten()
    {
        const QString path = calendarFile("calendar_events.json");
        CalendarEvent small;
        small.title = "Elders";
        const QString kept = EventManager::instance()->addOrUpdateEvent(small);
        StoreFile::waitForWrites();
        const QByteArray before = TestEnv::readFile(path);

        QSignalSpy refused(PlanningFileNotifier::instance(), &PlanningFileNotifier::saveRefused);
        CalendarEvent huge;
        // The notes alone push the document past the budget.
        huge.notes = QString(int(kMaxPlanningFileBytes), QLatin1Char('x'));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Planning file .* not saved: the "
                                                "document would be \\d+ bytes, over "
                                                "32 MiB$"));
        const QString id = EventManager::instance()->addOrUpdateEvent(huge);
        StoreFile::waitForWrites();
        // The file keeps its old bytes, while the record stays whole in memory.
        QCOMPARE(TestEnv::readFile(path), before);
        QCOMPARE(EventManager::instance()->event(id).notes.size(), huge.notes.size());
        StoreFile::waitForWrites();
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.at(0).at(0).toString(), path);

        // Told once per run; the next change that fits writes everything.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not saved: the document would be"));
        // The oversized event is still in memory, so this change fails too, but no second notice
        // is sent.
        EventManager::instance()->addOrUpdateEvent(small);
        StoreFile::waitForWrites();
        QCOMPARE(refused.size(), 1);
        // Removing the oversized event brings the document under the budget, and the reload shows
        // the kept event was written.
        EventManager::instance()->removeEvent(id);
        EventManager::instance()->reload();
        QCOMPARE(EventManager::instance()->event(kept).title, QString("Elders"));
    }
};

// QTEST_GUILESS_MAIN builds only a QCoreApplication, as these cases use no widgets.
QTEST_GUILESS_MAIN(TestPlanningStores)
#include "tst_planningstores.moc"
