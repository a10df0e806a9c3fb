// Two writers of one record store: each side's records survive, a record
// both changed keeps the kept side's version in place and the other's in a
// copy in the store's own format, and a side that is not the store is
// refused whole.

#include "testenv.h"

#include "core/apppaths.h"
#include "core/notescodec.h"
#include "core/recordmerge.h"

#include <QJsonDocument>
#include <QtTest>

#include <optional>

using Store = RecordMerge::Store;
// Registers Store so it can be a QTest data column and a QFETCH target.
Q_DECLARE_METATYPE(Store)

namespace {

// What the store reads of a file, in its order: JSON compact, notes one line
// each. Tells apart everything a reader would, ignores the indentation.
QString shape(Store store, const QByteArray& bytes)
{
    // An empty output, such as an absent conflict copy, compares equal to an empty expectation.
    if (bytes.isEmpty())
        return QString();
    if (store == Store::Notes) {
        // Notes are compared as what the codec reads: one line per note, in order, with any
        // attributes it does not know appended.
        const NotesCodec::Parsed parsed = NotesCodec::parse(bytes);
        if (!parsed.ok)
            return QStringLiteral("broken");
        QStringList lines;
        for (const NotesCodec::Note& entry : parsed.notes) {
            // The multi-argument arg fills %4 with the text and %5 with the colour; both sides go
            // through the same format, so this order does not affect the comparison.
            QString line = QStringLiteral("%1|%2|%3|%4|%5")
                               .arg(entry.note.book)
                               .arg(entry.note.chapter)
                               .arg(entry.note.verse)
                               .arg(entry.note.text, entry.note.color);
            for (const auto& attribute : entry.otherAttributes)
                line += QStringLiteral("|%1=%2").arg(attribute.first, attribute.second);
            lines.append(line);
        }
        return lines.join(QLatin1Char('\n'));
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("broken");
    // Re-serialised compact, so indentation is ignored. QJsonObject keeps its keys sorted, so key
    // order is ignored as well, but array order still counts.
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

QByteArray notes(const QByteArray& body)
{
    // Wraps note elements in the declaration and the notes root.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<notes>" + body + "</notes>\n";
}

QByteArray note(const char* book, int chapter, int verse, const char* text, const char* color = "")
{
    // The multi-argument arg fills %4 with the colour and %5 with the text, following the
    // template's marker order.
    return QStringLiteral("<note book=\"%1\" chapter=\"%2\" verse=\"%3\" color=\"%4\">%5</note>")
        .arg(QString::fromUtf8(book))
        .arg(chapter)
        .arg(verse)
        .arg(QString::fromUtf8(color), QString::fromUtf8(text))
        .toUtf8();
}

QByteArray eventRecord(const char* id, const char* title, const char* date = "2024-03-05",
                       const char* more = "")
{
    // more is pasted in raw after the date, so it must begin with a comma.
    return QStringLiteral("{\"id\":\"%1\",\"title\":\"%2\",\"date\":\"%3\"%4}")
        .arg(QString::fromUtf8(id), QString::fromUtf8(title), QString::fromUtf8(date),
             QString::fromUtf8(more))
        .toUtf8();
}

// Joins items with commas inside brackets; the items are not checked, so a row can include a bare
// string or a record without an id.
QByteArray array(std::initializer_list<QByteArray> items)
{
    QByteArray out = "[";
    bool first = true;
    for (const QByteArray& item : items) {
        if (!first)
            out += ',';
        first = false;
        out += item;
    }
    return out + "]";
}

QByteArray sermon(const QString& path, const char* title, int savedAt)
{
    // part is always 0; savedAt decides which save of a file is later.
    return QStringLiteral("{\"filePath\":\"%1\",\"title\":\"%2\",\"part\":0,\"savedAt\":%3}")
        .arg(path, QString::fromUtf8(title))
        .arg(savedAt)
        .toUtf8();
}

// No common ancestor: the merge then cannot tell a change from an addition.
const std::optional<QByteArray> NoBase;

} // namespace

class TestRecordMerge : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }

    void storesByPath()
    {
        QCOMPARE(RecordMerge::storeForPath("Calendar/day_planner.json"), Store::DayPlanner);
        QCOMPARE(RecordMerge::storeForPath("Notes/user_notes.xml"), Store::Notes);
        // Paths are matched with their exact case.
        QVERIFY(!RecordMerge::storeForPath("Calendar/Day_Planner.json"));
        QVERIFY(
            !RecordMerge::storeForPath("Notes/user_notes (conflict from PC 2024-01-01 10.00).xml"));
        // Covers the values 0 through int(Store::Notes), so it round-trips every store only if
        // Notes is the last and the values run without gaps.
        for (int i = 0; i <= int(Store::Notes); ++i)
            QCOMPARE(RecordMerge::storeForPath(RecordMerge::relativePath(Store(i))), Store(i));
    }

    void mergesRecordByRecord_data()
    {
        QTest::addColumn<Store>("store");
        // Empty optional means there is no base; a base that does not parse is treated the same
        // way.
        QTest::addColumn<std::optional<QByteArray>>("base");
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<QByteArray>("other");
        QTest::addColumn<QByteArray>("merged");
        // Only the other side's conflicting records, in the store's own format; empty when nothing
        // conflicted.
        QTest::addColumn<QByteArray>("copy");
        // One label per conflicting record, shown to the user.
        QTest::addColumn<QStringList>("names");

        using B = std::optional<QByteArray>;
        const QByteArray a1 = eventRecord("a", "Visit");
        const QByteArray a2 = eventRecord("a", "Visit Anna");
        const QByteArray a3 = eventRecord("a", "Visit Ben");
        const QByteArray b1 = eventRecord("b", "Board");
        const QByteArray c1 = eventRecord("c", "Choir");

        // Calendar events stand for the three array stores.
        QTest::newRow("events: added on one side")
            << Store::CalendarEvents << B(array({a1})) << array({a1}) << array({a1, b1})
            << array({a1, b1}) << QByteArray() << QStringList();
        // Additions from both sides are kept.
        QTest::newRow("events: added on both sides")
            << Store::CalendarEvents << B(array({a1})) << array({a1, c1}) << array({a1, b1})
            << array({a1, b1, c1}) << QByteArray() << QStringList();
        QTest::newRow("events: changed on one side")
            << Store::CalendarEvents << B(array({a1, b1})) << array({a1, b1}) << array({a2, b1})
            << array({a2, b1}) << QByteArray() << QStringList();
        // Only the kept side changed a, so its change stands without a copy.
        QTest::newRow("events: changed on the kept side")
            << Store::CalendarEvents << B(array({a1, b1})) << array({a2, b1}) << array({a1, b1})
            << array({a2, b1}) << QByteArray() << QStringList();
        QTest::newRow("events: deleted on one side")
            << Store::CalendarEvents << B(array({a1, b1})) << array({a1, b1}) << array({b1})
            << array({b1}) << QByteArray() << QStringList();
        // A change beats a deletion on either side, so the changed a2 survives.
        QTest::newRow("events: deleted here, changed there")
            << Store::CalendarEvents << B(array({a1, b1})) << array({b1}) << array({a2, b1})
            << array({a2, b1}) << QByteArray() << QStringList();
        QTest::newRow("events: changed here, deleted there")
            << Store::CalendarEvents << B(array({a1, b1})) << array({a2, b1}) << array({b1})
            << array({a2, b1}) << QByteArray() << QStringList();
        QTest::newRow("events: changed alike")
            << Store::CalendarEvents << B(array({a1})) << array({a2}) << array({a2}) << array({a2})
            << QByteArray() << QStringList();
        // Both sides changed a. The kept a2 stays in place, the other's a3 goes alone into the
        // copy, named by its title and date, and c1 from the other side is added.
        QTest::newRow("events: changed differently")
            << Store::CalendarEvents << B(array({a1, b1})) << array({a2, b1}) << array({a3, b1, c1})
            << array({a2, b1, c1}) << array({a3}) << QStringList{"Visit Ben (2024-03-05)"};
        // Without a base every difference in a record reads as a conflict, and a record on only
        // one side counts as an addition.
        QTest::newRow("events: no base")
            << Store::CalendarEvents << NoBase << array({a2, b1}) << array({a3, b1, c1})
            << array({a2, b1, c1}) << array({a3}) << QStringList{"Visit Ben (2024-03-05)"};
        // "[{" does not parse, so a1, found on only the other side, is kept as an addition instead
        // of a deletion.
        QTest::newRow("events: a base that does not read is no base")
            << Store::CalendarEvents << B("[{") << array({b1}) << array({a1, b1}) << array({a1, b1})
            << QByteArray() << QStringList();
        // Each side's unknown keys survive with its own edit: room and the new date on b from
        // kept, colour on a from the other side.
        QTest::newRow("events: unknown keys carried")
            << Store::CalendarEvents << B(array({a1, b1}))
            << array({a1, eventRecord("b", "Board", "2024-03-06", R"(,"room":"Hall")")})
            << array({eventRecord("a", "Visit", "2024-03-05", R"(,"colour":"red")"), b1})
            << array({eventRecord("a", "Visit", "2024-03-05", R"(,"colour":"red")"),
                      eventRecord("b", "Board", "2024-03-06", R"(,"room":"Hall")")})
            << QByteArray() << QStringList();
        // On the kept side, a with an empty type reads as unchanged a1, while the other side's
        // later a is a2, so a2 wins without conflict.
        QTest::newRow("events: read as the store reads them")
            // A missing key and an empty one read alike; of two with one id
            // the later; what is no record stays from the kept side.
            << Store::CalendarEvents << B(array({a1}))
            << array({R"("x")", R"({"title":"no id"})",
                      eventRecord("a", "Visit", "2024-03-05", R"(,"type":"")")})
            << array({eventRecord("a", "old"), a2}) << array({R"("x")", R"({"title":"no id"})", a2})
            << QByteArray() << QStringList();
        // The conflict is named by the request's person field.
        QTest::newRow("prayer requests: changed differently")
            << Store::PrayerRequests << B(R"([{"id":"p","person":"Ruth","request":"Health"}])")
            << QByteArray(R"([{"id":"p","person":"Ruth","request":"Health, surgery on Monday"}])")
            << QByteArray(R"([{"id":"p","person":"Ruth","request":"Health","status":"Answered"}])")
            << QByteArray(R"([{"id":"p","person":"Ruth","request":"Health, surgery on Monday"}])")
            << QByteArray(R"([{"id":"p","person":"Ruth","request":"Health","status":"Answered"}])")
            << QStringList{"Ruth"};
        // minutes 5.0 against the base's 5 is no change, so the other side's new title wins
        // without conflict.
        QTest::newRow("service plans: numbers as numbers")
            << Store::ServicePlans
            << B(R"([{"id":"s","title":"Easter","date":"2024-03-31","items":[{"title":"Hymn","minutes":5}]}])")
            << QByteArray(
                   R"([{"id":"s","title":"Easter","date":"2024-03-31","items":[{"title":"Hymn","minutes":5.0}]}])")
            << QByteArray(
                   R"([{"id":"s","title":"Easter Day","date":"2024-03-31","items":[{"title":"Hymn","minutes":5}]}])")
            << QByteArray(
                   R"([{"id":"s","title":"Easter Day","date":"2024-03-31","items":[{"title":"Hymn","minutes":5}]}])")
            << QByteArray() << QStringList();
        // The conflict is named by the plan's title and date.
        QTest::newRow("service plans: changed differently")
            << Store::ServicePlans << B(R"([{"id":"s","title":"Easter","date":"2024-03-31"}])")
            << QByteArray(
                   R"([{"id":"s","title":"Easter","date":"2024-03-31","items":[{"title":"Hymn","minutes":5}]}])")
            << QByteArray(
                   R"([{"id":"s","title":"Easter","date":"2024-03-31","items":[{"title":"Psalm","minutes":3}]}])")
            << QByteArray(
                   R"([{"id":"s","title":"Easter","date":"2024-03-31","items":[{"title":"Hymn","minutes":5}]}])")
            << QByteArray(
                   R"([{"id":"s","title":"Easter","date":"2024-03-31","items":[{"title":"Psalm","minutes":3}]}])")
            << QStringList{"Easter (2024-03-31)"};

        // The day planner: a day merges slot by slot, to-do by to-do.
        const QByteArray dayBase =
            R"({"days":{"2024-03-05":{"slots":{"09:00":"Study"},"todos":[{"id":"t1","text":"Call","done":false}],"prayedFor":["p1"]}},"version":1})";
        // prayedFor merges as a set: the other side removed p1 and kept added p2, giving [p2]. The
        // other side's notes and new to-do t2 join kept's new slot and its done flag on t1.
        QTest::newRow("day planner: one day changed on both in other parts")
            << Store::DayPlanner << B(dayBase)
            << QByteArray(
                   R"({"days":{"2024-03-05":{"slots":{"09:00":"Study","10:00":"Visit"},"todos":[{"id":"t1","text":"Call","done":true}],"prayedFor":["p1","p2"]}},"version":1})")
            << QByteArray(
                   R"({"days":{"2024-03-05":{"slots":{"09:00":"Study","11:00":"Lunch"},"todos":[{"id":"t1","text":"Call","done":false},{"id":"t2","text":"Write","done":false}],"notes":"Busy","prayedFor":[]}},"version":1})")
            << QByteArray(
                   R"({"days":{"2024-03-05":{"notes":"Busy","prayedFor":["p2"],"slots":{"09:00":"Study","10:00":"Visit","11:00":"Lunch"},"todos":[{"done":true,"id":"t1","text":"Call"},{"done":false,"id":"t2","text":"Write"}]}},"version":1})")
            << QByteArray() << QStringList();
        // Only the clashing slot goes into the copy, under its day, named by the date; the other
        // side's new day merges in.
        QTest::newRow("day planner: a slot changed differently")
            << Store::DayPlanner << B(dayBase)
            << QByteArray(
                   R"({"days":{"2024-03-05":{"slots":{"09:00":"Study Romans"},"todos":[{"id":"t1","text":"Call","done":false}],"prayedFor":["p1"]}},"version":1})")
            << QByteArray(
                   R"({"days":{"2024-03-05":{"slots":{"09:00":"Study Acts"},"todos":[{"id":"t1","text":"Call","done":false}],"prayedFor":["p1"]},"2024-03-06":{"notes":"Rest"}},"version":1})")
            << QByteArray(
                   R"({"days":{"2024-03-05":{"slots":{"09:00":"Study Romans"},"todos":[{"id":"t1","text":"Call","done":false}],"prayedFor":["p1"]},"2024-03-06":{"notes":"Rest"}},"version":1})")
            << QByteArray(R"({"days":{"2024-03-05":{"slots":{"09:00":"Study Acts"}}},"version":1})")
            << QStringList{"2024-03-05"};
        // 2024-03-07 is new on both sides, so its slots and to-dos are united. The clashing t1
        // goes alone into the copy.
        QTest::newRow("day planner: a to-do changed differently, and a day missing on one side")
            << Store::DayPlanner << B(dayBase)
            << QByteArray(
                   R"({"days":{"2024-03-05":{"slots":{"09:00":"Study"},"todos":[{"id":"t1","text":"Call Anna","done":false}],"prayedFor":["p1"]},"2024-03-07":{"slots":{"allday":"Retreat"}}},"version":1})")
            << QByteArray(
                   R"({"days":{"2024-03-05":{"slots":{"09:00":"Study"},"todos":[{"id":"t1","text":"Call Ben","done":false}],"prayedFor":["p1"]},"2024-03-07":{"todos":[{"id":"t9","text":"Pack","done":false}]}},"version":1})")
            << QByteArray(
                   R"({"days":{"2024-03-05":{"slots":{"09:00":"Study"},"todos":[{"id":"t1","text":"Call Anna","done":false}],"prayedFor":["p1"]},"2024-03-07":{"slots":{"allday":"Retreat"},"todos":[{"id":"t9","text":"Pack","done":false}]}},"version":1})")
            << QByteArray(
                   R"({"days":{"2024-03-05":{"todos":[{"id":"t1","text":"Call Ben","done":false}]}},"version":1})")
            << QStringList{"2024-03-05"};
        // The kept side deleted the day and the other side left it untouched, so the deletion
        // stands.
        QTest::newRow("day planner: a day emptied on one side")
            << Store::DayPlanner << B(dayBase) << QByteArray(R"({"days":{},"version":1})")
            << QByteArray(dayBase) << QByteArray(R"({"days":{},"version":1})") << QByteArray()
            << QStringList();
        // An unknown key is carried at each level: on the to-do (due), on the day (mood) and at
        // the top (owner).
        QTest::newRow("day planner: unknown members carried")
            << Store::DayPlanner << B(dayBase)
            << QByteArray(
                   R"({"days":{"2024-03-05":{"slots":{"09:00":"Study"},"todos":[{"id":"t1","text":"Call","done":false,"due":"noon"}],"prayedFor":["p1"],"mood":"good"}},"version":1,"owner":"me"})")
            << QByteArray(
                   R"({"days":{"2024-03-05":{"slots":{"09:00":"Study"},"todos":[{"id":"t1","text":"Call","done":false}],"prayedFor":["p1"]},"2024-03-08":{"notes":"Trip"}},"version":1})")
            << QByteArray(
                   R"({"days":{"2024-03-05":{"slots":{"09:00":"Study"},"todos":[{"id":"t1","text":"Call","done":false,"due":"noon"}],"prayedFor":["p1"],"mood":"good"},"2024-03-08":{"notes":"Trip"}},"version":1,"owner":"me"})")
            << QByteArray() << QStringList();
        // Without a base the clash on 09:00 keeps kept's slot and puts the other's in the copy;
        // 10:00 is only on the other side and is added.
        QTest::newRow("day planner: no base")
            << Store::DayPlanner << NoBase
            << QByteArray(R"({"days":{"2024-03-05":{"slots":{"09:00":"Study"}}},"version":1})")
            << QByteArray(
                   R"({"days":{"2024-03-05":{"slots":{"09:00":"Pray","10:00":"Visit"}}},"version":1})")
            << QByteArray(
                   R"({"days":{"2024-03-05":{"slots":{"09:00":"Study","10:00":"Visit"}}},"version":1})")
            << QByteArray(R"({"days":{"2024-03-05":{"slots":{"09:00":"Pray"}}},"version":1})")
            << QStringList{"2024-03-05"};

        // The reading plan: the active plan, and each day marked or not.
        QTest::newRow("reading plan: days marked and unmarked on both sides")
            << Store::ReadingPlanProgress
            << B(R"j({"activePlan":"New Testament (90 Days)","completed":{"New Testament (90 Days)":[0,1]}})j")
            << QByteArray(
                   R"j({"activePlan":"New Testament (90 Days)","completed":{"New Testament (90 Days)":[0,1,2]}})j")
            << QByteArray(
                   R"j({"activePlan":"New Testament (90 Days)","completed":{"New Testament (90 Days)":[0],"Psalms & Proverbs (60 Days)":[4]}})j")
            << QByteArray(
                   R"j({"activePlan":"New Testament (90 Days)","completed":{"New Testament (90 Days)":[0,2],"Psalms & Proverbs (60 Days)":[4]}})j")
            << QByteArray() << QStringList();
        // The clashing activePlan keeps kept's value, and the copy holds only the other side's
        // activePlan. The other side's completed days still merge in.
        QTest::newRow("reading plan: the active plan changed differently")
            << Store::ReadingPlanProgress << B(R"({"activePlan":"","completed":{}})")
            << QByteArray(R"j({"activePlan":"New Testament (90 Days)","completed":{}})j")
            << QByteArray(
                   R"j({"activePlan":"Psalms & Proverbs (60 Days)","completed":{"Psalms & Proverbs (60 Days)":[0]}})j")
            << QByteArray(
                   R"j({"activePlan":"New Testament (90 Days)","completed":{"Psalms & Proverbs (60 Days)":[0]}})j")
            << QByteArray(R"j({"activePlan":"Psalms & Proverbs (60 Days)","completed":{}})j")
            << QStringList{"the active reading plan"};

        // The sermon library keeps the later save of a file, with no copy.
        const QString absolute = AppPaths::root() + QStringLiteral("/Sermons/Easter.odt");
        // The save at 30 beats the one at 20; no copy and no names in this store. Advent arrives
        // from the other side.
        QTest::newRow("sermon library: changed on both, the later save stays")
            << Store::SermonLibrary << B(array({sermon("QLY:Sermons/Easter.odt", "Easter", 10)}))
            << array({sermon("QLY:Sermons/Easter.odt", "Easter morning", 30)})
            << array({sermon("QLY:Sermons/Easter.odt", "Risen", 20),
                      sermon("QLY:Sermons/Advent.odt", "Advent", 25)})
            << array({sermon("QLY:Sermons/Advent.odt", "Advent", 25),
                      sermon("QLY:Sermons/Easter.odt", "Easter morning", 30)})
            << QByteArray() << QStringList();
        // The absolute path under AppPaths::root() and the path with "./x/.." both name the QLY:
        // file. All three entries are one sermon, and the save at 40 is the one kept.
        QTest::newRow("sermon library: one sermon under two spellings")
            << Store::SermonLibrary << B(array({sermon("QLY:Sermons/Easter.odt", "Easter", 10)}))
            << array({sermon("QLY:Sermons/Easter.odt", "Easter", 10)})
            << array({sermon(absolute, "Easter", 10),
                      sermon("QLY:Sermons/./x/../Easter.odt", "Risen", 40)})
            << array({sermon("QLY:Sermons/./x/../Easter.odt", "Risen", 40)}) << QByteArray()
            << QStringList();

        // Notes by book, chapter and verse.
        QTest::newRow("notes: other verses on both sides")
            << Store::Notes << B(notes(note("Romans", 8, 3, "Flesh")))
            << notes(note("Romans", 8, 3, "Flesh") + note("John", 3, 16, "Love", "#ff0"))
            << notes(note("Romans", 8, 0, "Life in the Spirit") + note("Romans", 8, 3, "Flesh"))
            << notes(note("John", 3, 16, "Love", "#ff0")
                     + note("Romans", 8, 0, "Life in the Spirit") + note("Romans", 8, 3, "Flesh"))
            << QByteArray() << QStringList();
        // Both the chapter note and the 8:3 note changed on both sides. Kept's versions stay, the
        // other's go into the copy, and the names read "Romans 8" for verse 0 and "Romans 8:3" for
        // the verse.
        QTest::newRow("notes: changed differently")
            << Store::Notes << B(notes(note("Romans", 8, 3, "Flesh") + note("Romans", 8, 0, "Ch")))
            << notes(note("Romans", 8, 3, "Sin in the flesh") + note("Romans", 8, 0, "Chapter"))
            << notes(note("Romans", 8, 3, "Flesh", "#ff0") + note("Romans", 8, 0, "Life"))
            << notes(note("Romans", 8, 3, "Sin in the flesh") + note("Romans", 8, 0, "Chapter"))
            << notes(note("Romans", 8, 0, "Life") + note("Romans", 8, 3, "Flesh", "#ff0"))
            << QStringList{"Romans 8", "Romans 8:3"};
        // An attribute the codec does not read is carried with kept's unchanged note.
        QTest::newRow("notes: unknown attributes carried")
            << Store::Notes << B(notes(note("Romans", 8, 3, "Flesh")))
            << notes(
                   R"(<note book="Romans" chapter="8" verse="3" color="" pinned="yes">Flesh</note>)")
            << notes(note("Romans", 8, 3, "Flesh") + note("Acts", 2, 1, "Pentecost"))
            << notes(
                   note("Acts", 2, 1, "Pentecost")
                   + R"(<note book="Romans" chapter="8" verse="3" color="" pinned="yes">Flesh</note>)")
            << QByteArray() << QStringList();
        // A note with no text, no colour and nothing else is no record: a
        // note cleared on one side and edited on the other keeps the edit.
        const QByteArray cleared = note("Romans", 8, 3, "");
        const QByteArray edited = note("Romans", 8, 3, "Sin in the flesh");
        QTest::newRow("notes: cleared here, edited there")
            << Store::Notes << B(notes(note("Romans", 8, 3, "Flesh"))) << notes(edited)
            << notes(cleared) << notes(edited) << QByteArray() << QStringList();
        QTest::newRow("notes: edited here, cleared there")
            << Store::Notes << B(notes(note("Romans", 8, 3, "Flesh"))) << notes(cleared)
            << notes(edited) << notes(edited) << QByteArray() << QStringList();
        QTest::newRow("notes: cleared on one side, no base")
            << Store::Notes << B() << notes(cleared + note("Acts", 2, 1, "Pentecost"))
            << notes(edited) << notes(note("Acts", 2, 1, "Pentecost") + edited) << QByteArray()
            << QStringList();
        // The empty duplicate on the kept side is no record, so kept's 8:3 still reads as the
        // unchanged base and the other side's edit wins.
        QTest::newRow("notes: an empty note after a full one of its verse")
            << Store::Notes << B(notes(note("Romans", 8, 3, "Flesh")))
            << notes(note("Romans", 8, 3, "Flesh") + cleared) << notes(edited) << notes(edited)
            << QByteArray() << QStringList();
        // A note cleared of its text and colour that still carries an
        // attribute this version does not read is a record: changed on both
        // sides, both are kept.
        const QByteArray pinned =
            R"(<note book="Romans" chapter="8" verse="3" color="" pinned="yes"></note>)";
        QTest::newRow("notes: cleared, keeping a foreign attribute")
            << Store::Notes << B(notes(note("Romans", 8, 3, "Flesh"))) << notes(edited)
            << notes(pinned) << notes(edited) << notes(pinned) << QStringList{"Romans 8:3"};
    }

    void mergesRecordByRecord()
    {
        QFETCH(Store, store);
        QFETCH(std::optional<QByteArray>, base);
        QFETCH(QByteArray, kept);
        QFETCH(QByteArray, other);
        QFETCH(QByteArray, merged);
        QFETCH(QByteArray, copy);
        QFETCH(QStringList, names);

        // base, then the kept side, then the other side.
        const RecordMerge::Result result = RecordMerge::merge(store, base, kept, other);
        // The error text is printed if the merge refuses.
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(shape(store, result.merged), shape(store, merged));
        QCOMPARE(shape(store, result.copy), shape(store, copy));
        QCOMPARE(result.names, names);
        // What the merge writes is in the store's own form.
        if (store != Store::Notes && result.merged != kept)
            QCOMPARE(result.merged,
                     QJsonDocument::fromJson(result.merged).toJson(QJsonDocument::Indented));

        // Merged the other way round, every record either side holds is there
        // too; a merge of a side with itself keeps its bytes, whatever the base.
        const RecordMerge::Result back = RecordMerge::merge(store, base, other, kept);
        QVERIFY(back.ok);
        QCOMPARE(back.names.isEmpty(), names.isEmpty() || store == Store::SermonLibrary);
        // Merging a side with itself returns its very bytes, with no copy and no names, even when
        // the base differs.
        for (const QByteArray& side : {kept, other, result.merged}) {
            const RecordMerge::Result itself = RecordMerge::merge(store, base, side, side);
            QVERIFY(itself.ok);
            QCOMPARE(itself.merged, side);
            QVERIFY(itself.copy.isEmpty());
            QVERIFY(itself.names.isEmpty());
        }
        // Merged again over a side with nothing new, the merge keeps its bytes.
        const RecordMerge::Result again = RecordMerge::merge(store, kept, result.merged, kept);
        QVERIFY(again.ok);
        QCOMPARE(again.merged, result.merged);
        QVERIFY(again.copy.isEmpty());
    }

    void namesAreCutAndCounted()
    {
        // One name is shown whole; three are joined with commas.
        QCOMPARE(RecordMerge::namesText({"Romans 8:3"}), QStringLiteral("Romans 8:3"));
        QCOMPARE(RecordMerge::namesText({"A", "B", "C"}), QStringLiteral("A, B, C"));
        // Past three names, the first three are shown and the rest counted: five gives "and 2
        // more".
        QCOMPARE(RecordMerge::namesText({"A", "B", "C", "D", "E"}),
                 QStringLiteral("A, B, C and 2 more"));
        const QString longName(80, QLatin1Char('x'));
        const QString cut = RecordMerge::namesText({longName});
        // An 80-character name is cut to 60 characters, the last being an ellipsis.
        QCOMPARE(cut.size(), 60);
        QVERIFY(cut.endsWith(QChar(0x2026)));
    }

    void refusesWhatIsNotItsStore_data()
    {
        QTest::addColumn<Store>("store");
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<QByteArray>("other");

        const QByteArray fine = R"([{"id":"a","title":"Visit"}])";
        QTest::newRow("cut JSON kept")
            << Store::CalendarEvents << QByteArray("[{\"id\":\"a\",\"ti") << fine;
        QTest::newRow("cut JSON other") << Store::CalendarEvents << fine << QByteArray("[{\"id\":");
        QTest::newRow("an object for an array")
            << Store::PrayerRequests << fine << QByteArray(R"({"id":"a"})");
        QTest::newRow("an array for an object")
            << Store::DayPlanner << QByteArray(R"({"days":{}})") << QByteArray("[]");
        // Blank text is not an empty array.
        QTest::newRow("white space is not a plan store")
            << Store::ServicePlans << fine << QByteArray("  \n");
        QTest::newRow("library not a list")
            << Store::SermonLibrary << QByteArray("[]") << QByteArray(R"({"filePath":"x"})");
        QTest::newRow("broken notes")
            << Store::Notes << notes(note("Romans", 8, 3, "Flesh"))
            << QByteArray("<notes><note book=\"Romans\" chapter=\"8\" verse=\"3\">Flesh");
        // A note holding a child element is refused, even though the other side's empty notes root
        // would read.
        QTest::newRow("notes not XML") << Store::Notes << QByteArray("<notes/>")
                                       << QByteArray("<notes><note><b>x</b></note></notes>");

        const qint64 budget = RecordMerge::budget(Store::CalendarEvents);
        // Two bytes more than the budget, so this side alone is over it.
        QByteArray overBudget = "[" + QByteArray(budget, ' ') + "]";
        QTest::newRow("over the budget") << Store::CalendarEvents << fine << overBudget;

        // Each side within the budget, the two together past it.
        const auto bigSide = [budget](char id) {
            QByteArray out = "[";
            // Each side is the text plus 23 bytes of framing. With a budget of 1000, the text is
            // 536 bytes and a side 559, under budget, but the two together come to 1118, over it.
            const QByteArray text((budget * 6 / 10) - 64, 'x');
            out += "{\"id\":\"" + QByteArray(1, id) + "\",\"notes\":\"" + text + "\"}]";
            return out;
        };
        QTest::newRow("a merge past the budget")
            << Store::CalendarEvents << bigSide('a') << bigSide('b');
    }

    void refusesWhatIsNotItsStore()
    {
        QFETCH(Store, store);
        QFETCH(QByteArray, kept);
        QFETCH(QByteArray, other);
        // Without a base, and over an empty store.
        for (const std::optional<QByteArray>& base :
             {NoBase, std::optional<QByteArray>(QByteArray())}) {
            const RecordMerge::Result result = RecordMerge::merge(store, base, kept, other);
            QVERIFY(!result.ok);
            QVERIFY(!result.error.isEmpty());
            // A refused merge writes nothing, neither a merged store nor a copy.
            QVERIFY(result.merged.isEmpty());
            QVERIFY(result.copy.isEmpty());
        }
    }
};

// Nothing here paints, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestRecordMerge)
#include "tst_recordmerge.moc"
