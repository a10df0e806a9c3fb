/*
 * Tests the preaching-calendar tab and the text helpers in CalendarLists against stores kept under
 * a test data root. Most slots fill the shared singleton stores (events, care requests, service
 * plans, sermon library, reading plans), build a fresh PreachingCalendarTab, and check what its
 * grid, lists, trees, labels and buttons show. After every slot, cleanup() deletes each store's
 * file and reloads it, so each slot starts from empty stores. The helpers in the anonymous
 * namespace build records, take snapshots of the data root, and read widget texts back as string
 * lists.
 */
#include "fixtures.h"
#include "planningtesthelpers.h"
#include "testenv.h"

#include "core/storefile.h"
#include "core/wholefile.h"
#include "planning/calendarlists.h"
#include "planning/caremanager.h"
#include "planning/dayplannermanager.h"
#include "planning/dayplannerview.h"
#include "planning/eventmanager.h"
#include "planning/planningbounds.h"
#include "planning/preachingcalendartab.h"
#include "planning/readingplanmanager.h"
#include "planning/serviceplanmanager.h"
#include "scripture/biblemanager.h"
#include "sermon/sermonlibrary.h"
#include "core/viewbound.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextCharFormat>
#include <QTreeWidget>
#include <QtTest>

using namespace CalendarLists;

using Chapters = QList<QPair<int, int>>;

namespace {

// March 10, 2024 is a Sunday. Slots reach other days by offset: addDays(1) is Monday March 11 and
// addDays(3) is Wednesday March 13, which are the label texts pagesAndSelection expects.
const QDate kSunday(2024, 3, 10);
// This must match the plan chooser's entry exactly. It is also the key under the progress file's
// "completed" object in readingPlan.
const QString kWholeBible = QStringLiteral("Whole Bible (365 Days)");

QStringList topTexts(QTreeWidget* tree)
{
    // Reads column 0 of each top-level row in tree order. Group rows and the one-row placeholder
    // messages of the series and person trees are both read this way.
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(0);
    return out;
}

QStringList childTexts(QTreeWidgetItem* item)
{
    // Reads direct children only. On a person row that has not been expanded yet, this returns an
    // empty list.
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i)
        out << item->child(i)->text(0);
    return out;
}

// Dates the grid draws with a format of their own.
QList<QDate> formatted(QCalendarWidget* grid)
{
    // QMap iterates in ascending key order, so the returned dates are sorted. Comparisons such as
    // {sermonDay, eventDay} rely on that order.
    QList<QDate> dates;
    const QMap<QDate, QTextCharFormat> formats = grid->dateTextFormat();
    for (auto it = formats.begin(); it != formats.end(); ++it)
        if (!it.value().isEmpty())
            dates << it.key();
    return dates;
}

CalendarEvent calEvent(const QString& id, const QString& date, const QString& title,
                    const QString& type = QString(), const QString& person = QString(),
                    const QString& time = QString())
{
    // Only the fields the assertions read are filled. An empty type shows as "Event" in the item
    // texts; itemTexts pins this.
    CalendarEvent e;
    e.id = id;
    e.date = date;
    e.title = title;
    e.type = type;
    e.person = person;
    e.time = time;
    return e;
}

SermonRecord sermon(const QString& name, const QString& title, const QString& date,
                    const QString& series = QString(), int part = 0,
                    const QString& passage = QString())
{
    SermonRecord r;
    // The path comes only from the name. sermon("c", "", "").filePath therefore equals the stored
    // sermon's path, and slots use it as the expected reference without keeping the record.
    r.filePath = TestEnv::dataRoot() + "/Sermons/" + name + ".odt";
    r.title = title;
    r.date = date;
    r.series = series;
    r.part = part;
    r.passage = passage;
    return r;
}

void useSermons(const QList<SermonRecord>& sermons)
{
    // The library file is written first and then reloaded. The count check makes a record the
    // library drops fail here, not in a later widget assertion.
    QVERIFY(Fixtures::writeSermonLibrary(sermons));
    SermonLibrary::instance()->reload();
    QCOMPARE(SermonLibrary::instance()->allSermons().size(), sermons.size());
}

QString plan(const QString& id, const QString& date, const QString& title)
{
    // Fields not set here keep ServicePlan's defaults. An empty title shows as "Bulletin" in
    // thisDate.
    ServicePlan p;
    p.id = id;
    p.date = date;
    p.title = title;
    return ServicePlanManager::instance()->addOrUpdatePlan(p);
}

// Every file of the data root with its bytes.
QMap<QString, QByteArray> dataFiles()
{
    // QMap equality compares every path and its bytes. A new file, a removed file or a changed
    // file all make the before/after snapshots differ.
    QMap<QString, QByteArray> files;
    QDirIterator it(TestEnv::dataRoot(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, TestEnv::readFile(path));
    }
    return files;
}

// 66 books of six one-verse chapters: 396 chapters, so the first day of the
// whole-Bible plan is Genesis 1.
QByteArray sixChapterBible()
{
    // Book numbers 1 to 66 each map to six chapter lists, and each list holds one verse string.
    // Fixtures::bibleXml turns the map into the XML file that readingPlan installs.
    QMap<int, QList<QStringList>> books;
    for (int book = 1; book <= 66; ++book)
        books[book] = QList<QStringList>(6, QStringList{"Verse"});
    return Fixtures::bibleXml(books);
}


// Writes the array store's file directly (one write, not one per record).
void writeRecords(const QString& path, const QJsonArray& records)
{
    // The compact JSON array replaces the whole file in one write. The store sees it only on its
    // next reload.
    QVERIFY(TestEnv::writeFile(path, QJsonDocument(records).toJson(QJsonDocument::Compact)));
}

// Every line of every row is a bounded line.
void verifyLinesBounded(const QStringList& rows)
{
    // Each row is split on '\n', so a two-line item is checked one line at a time. A line may run
    // to ViewBound::kItemChars + 8 characters, and the failure message prints the length that
    // broke the limit.
    for (const QString& row : rows)
        for (const QString& line : row.split('\n'))
            QVERIFY2(line.size() <= ViewBound::kItemChars + 8, qPrintable(QString::number(line.size())));
}
} // namespace

// Qt Test runs private slots in declaration order: initTestCase first, then each test, with
// cleanup after each one. readingPlanWithoutText relies on this, because it is declared before
// readingPlan installs a Bible.
class TestPreachingCalendar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Prepares the test environment once, before any store is touched.
        TestEnv::prepare();
        // The entries pin the language; the calendar's dates stay English.
        const QString language = QString::fromLocal8Bit(qgetenv("LC_ALL")).left(5);
        // The first five characters of LC_ALL are kept; "en_US.UTF-8", for example, becomes
        // "en_US". The system locale must then match, so locale-dependent texts are compared under
        // a known language.
        QCOMPARE(QLocale::system().name(), language);
    }

    void cleanup()
    {
        // Pending writes finish before the files go, so a write still in flight cannot land after
        // its file is removed. Some slots also call cleanup() midway to empty the stores and see
        // the placeholder rows.
        StoreFile::waitForWrites();
        QFile::remove(EventManager::instance()->filePath());
        EventManager::instance()->reload();
        QFile::remove(CareManager::instance()->filePath());
        CareManager::instance()->reload();
        QFile::remove(ServicePlanManager::instance()->filePath());
        ServicePlanManager::instance()->reload();
        QFile::remove(SermonLibrary::instance()->filePath());
        SermonLibrary::instance()->reload();
        QFile::remove(ReadingPlanManager::instance()->filePath());
        ReadingPlanManager::instance()->reload();
        // The final wait lets any write started during the reloads finish before the next slot
        // reads the files.
        StoreFile::waitForWrites();
    }

    // The stores are read ahead, off the GUI thread; a sync that replaces a
    // file during or after that read is what the tab shows when it opens.
    void preloadedStoresFollowASync_data()
    {
        // When readFirst is true, the preload is waited for and the file is then replaced. When it
        // is false, the file is replaced while the reload may still be reading it, and the wait
        // comes after.
        QTest::addColumn<bool>("readFirst");
        QTest::newRow("replaced after the preload") << true;
        QTest::newRow("replaced while it is read") << false;
    }

    void preloadedStoresFollowASync()
    {
        QFETCH(bool, readFirst);
        // e1 on Sunday is stored and written first. It is the record the replaced file must make
        // disappear.
        EventManager::instance()->addOrUpdateEvent(calEvent("e1", iso(kSunday), "Before"));
        StoreFile::waitForWrites();

        // reload() starts the read off the GUI thread. The write below races with it, or follows
        // it, depending on readFirst.
        EventManager::instance()->reload();
        if (readFirst)
            StoreFile::waitForWrites();
        CalendarEvent synced = calEvent("e2", iso(kSunday.addDays(1)), "Synced");
        // The file is replaced with an array holding only e2, on Monday. This stands in for a sync
        // that overwrote the store.
        QVERIFY(WholeFile::write(EventManager::instance()->filePath(),
                                 QJsonDocument(QJsonArray{synced.toJson()}).toJson()));
        if (!readFirst)
            StoreFile::waitForWrites();

        PreachingCalendarTab tab;
        auto* grid = part<QCalendarWidget>(&tab, "calendarGrid");
        // Only Monday may be marked. A stale Sunday mark would mean the tab showed the data from
        // before the sync.
        QCOMPARE(formatted(grid), QList<QDate>{kSunday.addDays(1)});
        QCOMPARE(EventManager::instance()->event("e2").title, QString("Synced"));
        // Asking for an id that is no longer stored returns a record with an empty id. That shows
        // e1 is gone from the manager.
        QCOMPARE(EventManager::instance()->event("e1").id, QString());
    }

    void recordDate_data()
    {
        // Only a zero-padded yyyy-MM-dd naming a real day parses; every other form gives a null
        // QDate. markers, thisDate and upcoming use this to leave records dated "2024-3-5",
        // "2024/03/05" or with trailing text unshown.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("padded") << "2024-03-05" << QDate(2024, 3, 5);
        QTest::newRow("unpadded") << "2024-3-5" << QDate();
        QTest::newRow("slashes") << "2024/03/05" << QDate();
        QTest::newRow("trailing text") << "2024-03-05xyz" << QDate();
        QTest::newRow("leading space") << " 2024-03-05" << QDate();
        QTest::newRow("no such day") << "2024-02-30" << QDate();
        QTest::newRow("empty") << "" << QDate();
    }

    void recordDate()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QCOMPARE(CalendarLists::recordDate(text), date);
    }

    void englishDates_data()
    {
        // Years shorter than four digits are padded (45 gives "0045", 999 gives "0999"), while
        // 10000 prints in full. Weekday and month names stay English whatever the locale.
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("today");
        QTest::newRow("a Sunday") << kSunday << QString("Sunday, March 10, 2024")
                                  << QString("Today \u2014 March 10");
        QTest::newRow("a day of one digit") << QDate(2024, 3, 5) << QString("Tuesday, March 5, 2024")
                                            << QString("Today \u2014 March 5");
        QTest::newRow("a year of three digits") << QDate(999, 1, 5)
                                                << QString("Saturday, January 5, 0999")
                                                << QString("Today \u2014 January 5");
        QTest::newRow("a year of two digits") << QDate(45, 7, 9) << QString("Sunday, July 9, 0045")
                                              << QString("Today \u2014 July 9");
        QTest::newRow("a year of five digits") << QDate(10000, 12, 31)
                                               << QString("Sunday, December 31, 10000")
                                               << QString("Today \u2014 December 31");
    }

    void englishDates()
    {
        QFETCH(QDate, date);
        QFETCH(QString, shown);
        QFETCH(QString, today);
        QCOMPARE(longDate(date), shown);
        // upcomingHeader's second argument is the day taken as today. When the date is one day
        // after it, the header is the long date rather than "Today — …".
        QCOMPARE(upcomingHeader(date, date.addDays(-1)), shown);
        QCOMPARE(upcomingHeader(date, date), today);
    }

    void snippet_data()
    {
        // snippet trims the text, turns line feeds into spaces, and cuts at the limit, adding
        // "...". Each row sits on one side of a limit, for both 100 and 60.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("shown");
        const QString hundred(100, 'a');
        const QString sixty(60, 'b');
        // One emoji is a surrogate pair: two UTF-16 units, counted as one character.
        const QString emoji = QStringLiteral("\U0001F64F");
        QTest::newRow("100 whole") << hundred << 100 << hundred;
        QTest::newRow("101 cut") << hundred + "z" << 100 << hundred + "...";
        QTest::newRow("60 whole") << sixty << 60 << sixty;
        QTest::newRow("61 cut") << sixty + "z" << 60 << sixty + "...";
        QTest::newRow("trimmed, line feeds") << "  one\ntwo\n " << 100 << "one two";
        // 99 'a' plus one emoji is 100 characters, so it fits whole. With a second emoji the text
        // is 101 characters; the cut falls after the first emoji and never inside a pair.
        QTest::newRow("pair counts once") << QString(99, 'a') + emoji << 100
                                          << QString(99, 'a') + emoji;
        QTest::newRow("pair never split") << QString(99, 'a') + emoji + emoji << 100
                                          << QString(99, 'a') + emoji + "...";
        QTest::newRow("blank") << " \n " << 100 << "";
    }

    void snippet()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, shown);
        QCOMPARE(CalendarLists::snippet(text, limit), shown);
    }

    void itemTexts()
    {
        // Sermon items put the title on the first line. The second line holds the series, with
        // "(Part N)" when the part is above 0, then "  ·  " and the passage.
        SermonRecord full = sermon("a", "T", "2024-03-10", "Romans", 3, "Romans 8:28");
        QCOMPARE(sermonItemText(full), QString("\U0001F3A4 T\nRomans (Part 3)  \u00B7  Romans 8:28"));
        QCOMPARE(sermonItemText(sermon("b", "", "")), QString("\U0001F3A4 (Untitled Sermon)"));
        // Part 0 shows the series alone, with no part suffix.
        QCOMPARE(sermonItemText(sermon("c", "T", "", "Romans", 0)),
                 QString("\U0001F3A4 T\nRomans"));
        // A series holding a place marker stays as typed.
        QCOMPARE(sermonItemText(sermon("d", "T", "", "Acts %1", 2)),
                 QString("\U0001F3A4 T\nActs %1 (Part 2)"));

        // Event items with an empty type show "Event". A time is appended after "  ·  ".
        QCOMPARE(eventItemText(calEvent("1", "", "")), QString("\U0001F4C5 (Untitled Event)\nEvent"));
        QCOMPARE(eventItemText(calEvent("1", "", "Lunch", "Visit", "", "2:30 PM")),
                 QString("\U0001F4C5 Lunch\nVisit  \u00B7  2:30 PM"));

        // Only the exact status "Answered" swaps the prayer icon for the check mark. The lowercase
        // "answered" below keeps the prayer icon, and the status itself never appears in the item
        // text.
        QCOMPARE(prayerItemText(request("1", "Ann", "Healing", "2024-03-01", "Answered")),
                 QString("\u2705 Ann\nHealing  \u00B7  2024-03-01"));
        QCOMPARE(prayerItemText(request("1", "Ann", "", "", "answered")),
                 QString("\U0001F64F Ann"));
        // An empty person shows "(Unnamed)". With no request text, the second line holds only the
        // date.
        QCOMPARE(prayerItemText(request("1", "", "", "2024-03-01")),
                 QString("\U0001F64F (Unnamed)\n2024-03-01"));
        // A 101-character request is cut to 100 characters plus "...", using the same limit as
        // snippet's first rows.
        QCOMPARE(prayerItemText(request("1", "Ann", QString(101, 'x'), "")),
                 QString("\U0001F64F Ann\n") + QString(100, 'x') + "...");
    }

    // The long lists' rows, made on one line in one piece, read as the item
    // texts put on one line.
    void rowTexts_data()
    {
        // The same four strings drive an event (head as title, detail as type, second as time) and
        // a prayer request (head as person, detail as request, second as date, status as status).
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("status");
        // One character longer than ViewBound::kRunChars, with no space in it. This tests how an
        // unbroken run is bounded.
        const QString run = QString(ViewBound::kRunChars + 1, QLatin1Char('z'));
        // kItemChars emojis take twice as many UTF-16 units as characters. Any cut must count
        // pairs and keep them whole.
        const QString emoji = QString("🙏").repeated(ViewBound::kItemChars);
        // clang-format off
        QTest::newRow("plain") << "Ann" << "Healing" << "2024-03-01" << "Active";
        QTest::newRow("empty") << "" << "" << "" << "";
        QTest::newRow("answered, no details") << "Ann" << "" << "" << "Answered";
        QTest::newRow("second only") << "" << "" << "2:30 PM" << "";
        QTest::newRow("line breaks") << "Ann\nLee" << "two\nlines\r\n" << "2024\n03" << "";
        QTest::newRow("long head") << QString(5000, 'h') << "x" << "y" << "";
        QTest::newRow("long details") << "Ann" << QString(5000, 'd') << QString(3000, 'e') << "";
        // This row and the next differ by one character of detail. They sit on either side of the
        // point where the row is bounded, so both the uncut path and the cut path are compared.
        QTest::newRow("details at the bound") << "Ann" << QString(ViewBound::kItemChars - 14, 'd')
                                              << "2024-03" << "";
        QTest::newRow("details one over") << "Ann" << QString(ViewBound::kItemChars - 13, 'd')
                                          << "2024-03" << "";
        QTest::newRow("whole line one over") << QString(100, 'h') << QString(80, 'd') << "2024-03-01"
                                             << "";
        QTest::newRow("long run") << "Ann" << "word " + run << "2024" << "";
        QTest::newRow("surrogate pairs") << emoji << emoji << emoji.left(20) << "Answered";
        // clang-format on
    }

    void rowTexts()
    {
        QFETCH(QString, head);
        QFETCH(QString, detail);
        QFETCH(QString, second);
        QFETCH(QString, status);
        const CalendarEvent event = calEvent("e", "2024-03-10", head, detail, "", second);
        // The row text built in one piece must equal the two-line item text joined by oneLine. The
        // one-line lists and the two-line lists then never disagree, even after bounding.
        QCOMPARE(eventRowText(event), oneLine(eventItemText(event)));
        const PrayerRequest prayer = request("p", head, detail, second, status);
        QCOMPARE(prayerRowText(prayer), oneLine(prayerItemText(prayer)));
    }

    void formatReadingDay_data()
    {
        // Runs of consecutive chapters in one book merge into "Book a-b". A gap or a change of
        // book starts a new piece after "; ".
        QTest::addColumn<Chapters>("chapters");
        QTest::addColumn<QString>("text");
        QTest::newRow("runs") << Chapters{{43, 1}, {43, 2}, {43, 3}, {44, 1}}
                              << "John 1-3; Acts 1";
        QTest::newRow("gap") << Chapters{{19, 1}, {19, 3}} << "Psalms 1; Psalms 3";
        // Book 62 reads "1 John". A leading number in a book name is kept as part of the name.
        QTest::newRow("one") << Chapters{{62, 5}} << "1 John 5";
        QTest::newRow("book ends, next begins")
            << Chapters{{1, 50}, {2, 1}, {2, 2}} << "Genesis 50; Exodus 1-2";
        QTest::newRow("none") << Chapters{} << "(no reading)";
        // Book 70 lies past the 66 books and reads "Unknown". The chapters -4 and -3 are
        // consecutive, so they still merge, giving "-4--3".
        QTest::newRow("numbers a text may hold")
            << Chapters{{70, 2147483647}, {1, -4}, {1, -3}} << "Unknown 2147483647; Genesis -4--3";
    }

    void formatReadingDay()
    {
        QFETCH(Chapters, chapters);
        QFETCH(QString, text);
        ReadingDay day;
        day.chapters = chapters;
        QCOMPARE(CalendarLists::formatReadingDay(day), text);
        // readingDayText takes a zero-based index: 11 becomes "Day 12: ".
        QCOMPARE(CalendarLists::readingDayText(11, day), "Day 12: " + text);
    }

    void readingStatus_data()
    {
        // The arguments are the completed count, the day count, and the zero-based current day.
        // The percentage is truncated: 1 of 365 gives 0%, and 364 of 365 (99.7) gives 99%.
        QTest::addColumn<int>("completed");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("text");
        QTest::newRow("1 of 365") << 1 << 365 << 1 << "P \u2014 Day 2 of 365 (0% complete)";
        QTest::newRow("364 of 365") << 364 << 365 << 364 << "P \u2014 Day 365 of 365 (99% complete)";
        QTest::newRow("all") << 365 << 365 << 365 << "P \u2014 Plan complete! (100% complete)";
        // With no days the text reads complete at 0%. readingPlanWithoutText shows the same text.
        QTest::newRow("no days") << 0 << 0 << 0 << "P \u2014 Plan complete! (0% complete)";
    }

    void readingStatus()
    {
        QFETCH(int, completed);
        QFETCH(int, days);
        QFETCH(int, current);
        QFETCH(QString, text);
        QCOMPARE(CalendarLists::readingStatus("P", completed, days, current), text);
    }

    void markers()
    {
        // Sermon days and event days are marked; service-plan days are not. Each date is two or
        // four days from the next, so no two marks share a day.
        const QDate sermonDay = kSunday;
        const QDate eventDay = kSunday.addDays(2);
        const QDate bulletinDay = kSunday.addDays(4);
        // The "2024-3-5" sermon, like the slashed and trailing-text events below, has a date
        // recordDate rejects, so none of them marks a day.
        useSermons({sermon("a", "S", iso(sermonDay)), sermon("b", "Loose", "2024-3-5")});
        EventManager::instance()->addOrUpdateEvent(calEvent("e1", iso(eventDay), "Elders"));
        EventManager::instance()->addOrUpdateEvent(calEvent("e2", "2024/03/05", "Slashed"));
        EventManager::instance()->addOrUpdateEvent(calEvent("e3", "2024-03-05xyz", "Trailing"));
        plan("p1", iso(bulletinDay), "Service");

        PreachingCalendarTab tab;
        auto* grid = part<QCalendarWidget>(&tab, "calendarGrid");
        for (const QDate& date : {sermonDay, eventDay}) {
            const QTextCharFormat format = grid->dateTextFormat(date);
            // Weight 700 is QFont::Bold. Every marked day is bold in the same red.
            QCOMPARE(format.fontWeight(), 700);
            QCOMPARE(format.foreground().color(), QColor("#ef5350"));
        }
        QVERIFY(grid->dateTextFormat(bulletinDay).isEmpty());
        QCOMPARE(formatted(grid), QList<QDate>({sermonDay, eventDay}));

        // Moved and deleted records take their marks with them.
        CalendarEvent moved = EventManager::instance()->event("e1");
        // The record is moved one day and stored again under the same id. After refresh the old
        // day must lose its mark.
        moved.date = iso(eventDay.addDays(1));
        EventManager::instance()->addOrUpdateEvent(moved);
        tab.refresh();
        QVERIFY(grid->dateTextFormat(eventDay).isEmpty());
        QCOMPARE(grid->dateTextFormat(eventDay.addDays(1)).fontWeight(), 700);
        EventManager::instance()->removeEvent("e1");
        tab.refresh();
        QVERIFY(grid->dateTextFormat(eventDay.addDays(1)).isEmpty());
        QCOMPARE(formatted(grid), QList<QDate>{sermonDay});
        // The weekday colour stays under the marks.
        QCOMPARE(grid->weekdayTextFormat(Qt::Sunday).foreground().color(), QColor("#4caf50"));
    }

    void thisDate()
    {
        useSermons({sermon("b", "Second", iso(kSunday)), sermon("a", "First", iso(kSunday), "Romans", 3, "Romans 8:28"),
                    sermon("c", "Loose", "2024-3-10")});
        EventManager::instance()->addOrUpdateEvent(calEvent("e2", iso(kSunday), "Later id"));
        EventManager::instance()->addOrUpdateEvent(calEvent("e1", iso(kSunday), "", "", "", "9:00 AM"));
        EventManager::instance()->addOrUpdateEvent(calEvent("e3", "2024-03-10xyz", "Trailing"));
        plan("p2", iso(kSunday), "Evening");
        plan("p1", iso(kSunday), "");

        PreachingCalendarTab tab;
        auto* grid = part<QCalendarWidget>(&tab, "calendarGrid");
        auto* list = part<QListWidget>(&tab, "dayList");
        auto* label = part<QLabel>(&tab, "calendarDateLabel");
        auto* button = part<QPushButton>(&tab, "bulletinButton");
        // A new tab selects today, and the label shows it in the long English form.
        QCOMPARE(grid->selectedDate(), QDate::currentDate());
        QCOMPARE(label->text(), longDate(QDate::currentDate()));

        grid->setSelectedDate(kSunday);
        QCOMPARE(label->text(), QString("Sunday, March 10, 2024"));
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // Every record is stored in the reverse of this order, so the list's own ordering is what
        // gets checked. Sermons come first, then events, then bulletins, and an empty plan title
        // reads "Bulletin".
        QCOMPARE(texts(list), QStringList({
                                  "\U0001F3A4 First\nRomans (Part 3)  \u00B7  Romans 8:28",
                                  "\U0001F3A4 Second",
                                  "\U0001F4C5 (Untitled Event)\nEvent  \u00B7  9:00 AM",
                                  "\U0001F4C5 Later id\nEvent",
                                  "\U0001F4CB Bulletin",
                                  "\U0001F4CB Evening",
                              }));
        const QStringList kinds{"sermon", "sermon", "event", "event", "bulletin", "bulletin"};
        // Sermon rows refer to the file path and event and bulletin rows to the record id, matched
        // by index with kinds.
        const QStringList refs{sermon("a", "", "").filePath, sermon("b", "", "").filePath,
                               "e1", "e2", "p1", "p2"};
        for (int i = 0; i < list->count(); ++i) {
            QCOMPARE(list->item(i)->data(PreachingCalendarTab::KindRole).toString(), kinds[i]);
            QCOMPARE(list->item(i)->data(PreachingCalendarTab::ReferenceRole).toString(), refs[i]);
            // Record rows are enabled. The placeholder below is not, and it carries no kind.
            QVERIFY(list->item(i)->flags() & Qt::ItemIsEnabled);
        }
        // The button reads "Edit" when a service plan exists on the selected date and "Add" when
        // none does.
        QCOMPARE(button->text(), QString("\U0001F4CB Edit Bulletin"));

        grid->setSelectedDate(kSunday.addDays(1));
        QCOMPARE(texts(list), QStringList{"Nothing scheduled for this date."});
        QVERIFY(!(list->item(0)->flags() & Qt::ItemIsEnabled));
        QVERIFY(list->item(0)->data(PreachingCalendarTab::KindRole).toString().isEmpty());
        QCOMPARE(button->text(), QString("\U0001F4CB Add Bulletin"));
    }

    void pagesAndSelection()
    {
        PreachingCalendarTab tab;
        tab.show();
        // Keys and clicks reach only an exposed window, so the tab is shown and waited for.
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        auto* grid = part<QCalendarWidget>(&tab, "calendarGrid");
        auto* label = part<QLabel>(&tab, "calendarDateLabel");
        auto* tabs = part<QTabWidget>(&tab, "calendarListTabs");
        auto* pages = part<QStackedWidget>(&tab, "calendarPages");
        auto* monthButton = part<QPushButton>(&tab, "monthButton");
        auto* plannerButton = part<QPushButton>(&tab, "dayPlannerButton");
        QVERIFY(monthButton->isChecked());
        grid->setSelectedDate(kSunday);

        // The keyboard moves the selection and keeps the list tab.
        tabs->setCurrentIndex(2);
        // "qt_calendar_calendarview" is the object name QCalendarWidget gives its inner day table.
        // Key presses go to that view.
        auto* days = grid->findChild<QTableView*>("qt_calendar_calendarview");
        QVERIFY(days);
        QTest::keyClick(days, Qt::Key_Right);
        // Right arrow moves the selection one day, to Monday. The label follows, while the list
        // tab set just before stays at index 2.
        QCOMPARE(grid->selectedDate(), kSunday.addDays(1));
        QCOMPARE(label->text(), QString("Monday, March 11, 2024"));
        QCOMPARE(tabs->currentIndex(), 2);
        // A click brings "This Date" forward.
        emit grid->clicked(kSunday);
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(label->text(), QString("Sunday, March 10, 2024"));

        // Double-click or Enter opens the planner on that day.
        emit grid->activated(kSunday);
        // activated opens the planner page on the activated date and checks the planner page
        // button.
        QCOMPARE(pages->currentWidget(), tab.dayPlanner());
        QVERIFY(plannerButton->isChecked());
        QCOMPARE(tab.dayPlanner()->date(), kSunday);

        // Moving the planner moves the grid but leaves the date pane.
        EventManager::instance()->addOrUpdateEvent(calEvent("e1", iso(kSunday.addDays(3)), "Meeting"));
        // e1 is stored just before the planner moves, so the month view rebuilt by showMonth must
        // show it on that day.
        tab.dayPlanner()->setDate(kSunday.addDays(3));
        QCOMPARE(grid->selectedDate(), kSunday.addDays(3));
        // The date pane still shows Sunday. Only the grid follows the planner until the month page
        // returns.
        QCOMPARE(label->text(), QString("Sunday, March 10, 2024"));

        // Back to the month: the planner's day, every view rebuilt.
        tab.showMonth();
        QCOMPARE(pages->currentIndex(), 0);
        QVERIFY(monthButton->isChecked());
        // Returning to the month takes the planner's day, Wednesday the 13th. The day list and
        // grid marks are rebuilt, so e1 appears and the day is bold.
        QCOMPARE(label->text(), QString("Wednesday, March 13, 2024"));
        QCOMPARE(texts(part<QListWidget>(&tab, "dayList")),
                 QStringList{"\U0001F4C5 Meeting\nEvent"});
        QCOMPARE(grid->dateTextFormat(kSunday.addDays(3)).fontWeight(), 700);

        // The planner's page shows records stored meanwhile, whether they
        // came while it showed or while the month did.
        auto* schedule = part<QTableWidget>(tab.dayPlanner(), "plannerSchedule");
        // Reads column 1 of every schedule row and joins the texts, so one contains() call can
        // look for a title.
        const auto scheduled = [schedule] {
            QStringList lines;
            for (int row = 0; row < schedule->rowCount(); ++row)
                lines << schedule->item(row, 1)->text();
            return lines.join('\n');
        };
        // First case: the planner is showing when e2 is stored and the tab refreshed.
        tab.showDayPlanner(kSunday.addDays(3));
        EventManager::instance()->addOrUpdateEvent(calEvent("e2", iso(kSunday.addDays(3)), "Choir"));
        tab.refresh();
        QVERIFY(scheduled().contains("Choir"));
        // Second case: the month is showing when e3 is stored and refreshed. The planner only
        // comes back afterwards.
        tab.showMonth();
        EventManager::instance()->addOrUpdateEvent(calEvent("e3", iso(kSunday.addDays(3)), "Youth"));
        tab.refresh();
        tab.showDayPlanner(kSunday.addDays(3));
        QVERIFY(scheduled().contains("Youth"));
        tab.showMonth();

        // The page buttons and the pane's own button switch too.
        plannerButton->click();
        // The planner button opens the page on the grid's date, which is still the 13th from
        // showMonth.
        QCOMPARE(pages->currentIndex(), 1);
        monthButton->click();
        QCOMPARE(pages->currentIndex(), 0);
        part<QPushButton>(&tab, "dayPlannerPaneButton")->click();
        QCOMPARE(pages->currentIndex(), 1);
        QCOMPARE(tab.dayPlanner()->date(), kSunday.addDays(3));
    }

    void calendarMenu()
    {
        PreachingCalendarTab tab;
        const QList<QMenu*> menus = tab.menus();
        // The tab contributes a single menu. The separator is recorded as "|" so the full entry
        // order can be compared in one step.
        QCOMPARE(menus.size(), 1);
        QCOMPARE(menus.first()->title(), QString("Calendar"));
        QStringList entries;
        for (QAction* action : menus.first()->actions())
            entries << (action->isSeparator() ? QString("|") : action->text());
        QCOMPARE(entries, QStringList({"Add Event...", "Add Prayer Request...", "Add or Edit Bulletin",
                                       "|", "Month View", "Day Planner", "Go to Today",
                                       "Print Day Planner"}));
        // The planner's print menu, once the entry opens.
        QMenu* print = menus.first()->actions().last()->menu();
        // The last entry, "Print Day Planner", opens a submenu instead of acting itself.
        QVERIFY(print);
        QCOMPARE(print->title(), QString("Print Day Planner"));
        emit print->aboutToShow();
        // On aboutToShow, the submenu takes the planner's own print actions.
        QCOMPARE(print->actions(), tab.dayPlanner()->printMenu()->actions());
        emit print->aboutToShow();
        // A second aboutToShow leaves two actions. Opening the menu again refills it rather than
        // adding copies.
        QCOMPARE(print->actions().size(), 2);
        // The tab adds no File or View actions and no workspace entry.
        QVERIFY(tab.fileActions().isEmpty());
        QVERIFY(tab.viewActions().isEmpty());
        QVERIFY(tab.workspaceEntry().isEmpty());

        // "Day Planner" opens the grid's day.
        auto* grid = part<QCalendarWidget>(&tab, "calendarGrid");
        grid->setSelectedDate(kSunday);
        // Index 5 is "Day Planner" and index 4 is "Month View", counting the separator at index 3.
        menus.first()->actions().at(5)->trigger();
        QCOMPARE(part<QStackedWidget>(&tab, "calendarPages")->currentIndex(), 1);
        QCOMPARE(tab.dayPlanner()->date(), kSunday);
        menus.first()->actions().at(4)->trigger();
        QCOMPARE(part<QStackedWidget>(&tab, "calendarPages")->currentIndex(), 0);
    }

    void upcoming()
    {
        // Dates are relative to the run day, so the expected rows are built from the same clock.
        const QDate today = QDate::currentDate();
        const QDate ahead = today.addDays(5);
        const QDate far = today.addYears(10);
        // Yesterday's records and those with unparsable dates ("2099-1-5" and the far date plus
        // "x") stay out. Everything dated today or later is listed, however far ahead.
        useSermons({sermon("a", "Ahead", iso(ahead)), sermon("b", "Past", iso(today.addDays(-1))),
                    sermon("c", "Unpadded", "2099-1-5")});
        EventManager::instance()->addOrUpdateEvent(calEvent("e1", iso(far), "Far"));
        EventManager::instance()->addOrUpdateEvent(calEvent("e2", iso(ahead), "Same day"));
        EventManager::instance()->addOrUpdateEvent(calEvent("e3", iso(today), "Today's"));
        EventManager::instance()->addOrUpdateEvent(calEvent("e4", iso(today.addDays(-1)), "Yesterday"));
        EventManager::instance()->addOrUpdateEvent(calEvent("e5", iso(far) + "x", "Trailing"));

        PreachingCalendarTab tab;
        auto* list = part<QListWidget>(&tab, "upcomingList");
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        // Rows group under one header per date, in date order. Within a day, sermons come before
        // events, and rows are single-line, joined by "  ·  ".
        QCOMPARE(texts(list),
                 QStringList({
                     "Today \u2014 " + english.toString(today, "MMMM d"),
                     "\U0001F4C5 Today's  \u00B7  Event",
                     longDate(ahead),
                     "\U0001F3A4 Ahead",
                     "\U0001F4C5 Same day  \u00B7  Event",
                     longDate(far),
                     "\U0001F4C5 Far  \u00B7  Event",
                 }));
        // Rows 0, 2 and 5 are the headers for today, the ahead date and the far date.
        for (int row : {0, 2, 5}) {
            QListWidgetItem* header = list->item(row);
            QVERIFY(header->font().bold());
            QCOMPARE(header->foreground().color(), QColor("#007acc"));
            QVERIFY(!(header->flags() & (Qt::ItemIsSelectable | Qt::ItemIsEnabled)));
            QVERIFY(header->data(PreachingCalendarTab::KindRole).toString().isEmpty());
        }
        QCOMPARE(list->item(3)->data(PreachingCalendarTab::KindRole).toString(), QString("sermon"));
        QCOMPARE(list->item(4)->data(PreachingCalendarTab::ReferenceRole).toString(), QString("e2"));

        // A refresh that finds nothing changed keeps the user's place; a
        // change rebuilds the list.
        list->setCurrentRow(4);
        // The row item pointer is kept so the next check can prove the list was not rebuilt.
        QListWidgetItem* kept = list->item(4);
        tab.refresh();
        QCOMPARE(list->item(4), kept);
        QCOMPARE(list->currentRow(), 4);
        // e0 lands on the same day as e2. After the rebuild, its row takes index 4 and pushes
        // "Same day" down to 5.
        EventManager::instance()->addOrUpdateEvent(calEvent("e0", iso(ahead), "Earlier id"));
        tab.refresh();
        QCOMPARE(list->item(4)->text(), QString("\U0001F4C5 Earlier id  \u00B7  Event"));
        QCOMPARE(list->item(5)->text(), QString("\U0001F4C5 Same day  \u00B7  Event"));

        cleanup();
        tab.refresh();
        // With every store emptied, one disabled placeholder row remains.
        QCOMPARE(texts(list), QStringList{"Nothing coming up yet."});
        QVERIFY(!(list->item(0)->flags() & Qt::ItemIsEnabled));
    }

    void bySeries()
    {
        // Series are matched exactly, so "romans" forms its own group. Sermons whose series is
        // empty or only spaces are left out, whatever their part.
        useSermons({sermon("a", "Grace", "2024-03-17", "Romans", 1),
                    sermon("b", "", "", "Romans", 0),
                    sermon("c", "Law", "2024-03-10", "Romans", 1),
                    sermon("d", "Lower", "", "romans", 2),
                    sermon("e", "Acts one", "", "Acts", 0),
                    sermon("f", "Blank", "", "   ", 1),
                    sermon("g", "None", "", "", 0)});
        PreachingCalendarTab tab;
        auto* tree = part<QTreeWidget>(&tab, "seriesTree");
        // Each group shows its sermon count in parentheses: Romans holds a, b and c.
        QCOMPARE(topTexts(tree), QStringList({"Acts (1)", "Romans (3)", "romans (1)"}));
        QTreeWidgetItem* romans = tree->topLevelItem(1);
        // Inside a group the order is part first, then date: part 0 comes first, and the two
        // part-1 sermons follow 03-10 before 03-17. "Part N: " appears only for parts above 0, and
        // the date in parentheses only when one is set.
        QCOMPARE(childTexts(romans), QStringList({"(Untitled Sermon)", "Part 1: Law  (2024-03-10)",
                                                  "Part 1: Grace  (2024-03-17)"}));
        QVERIFY(romans->isExpanded());
        QVERIFY(romans->font(0).bold());
        QVERIFY(!(romans->flags() & Qt::ItemIsSelectable));
        // Series children carry the sermon path under Qt::UserRole. The role one past KindRole
        // holds nothing here.
        QCOMPARE(romans->child(1)->data(0, Qt::UserRole).toString(), sermon("c", "", "").filePath);
        QVERIFY(romans->child(1)->data(0, PreachingCalendarTab::KindRole + 1).isNull());
        QCOMPARE(childTexts(tree->topLevelItem(2)), QStringList{"Part 2: Lower"});

        cleanup();
        tab.refresh();
        QCOMPARE(topTexts(tree), QStringList{"No sermons assigned to a series yet."});
        QVERIFY(!(tree->topLevelItem(0)->flags() & Qt::ItemIsEnabled));
    }

    void prayerRequests()
    {
        // Dates are relative to the run day, so the newest-first order holds whenever the test
        // runs.
        const QString today = iso(QDate::currentDate());
        const QString lastYear = iso(QDate::currentDate().addYears(-1));
        CareManager* care = CareManager::instance();
        care->addOrUpdateRequest(request("r1", "Ann", "Answered today", today, "Answered"));
        care->addOrUpdateRequest(request("r2", "Bob", "Active last year", lastYear));
        care->addOrUpdateRequest(request("r3", "Cy", "Waiting", lastYear, "Waiting"));
        care->addOrUpdateRequest(request("r4", "Di", "Newer", iso(QDate::currentDate().addDays(-3))));

        PreachingCalendarTab tab;
        auto* list = part<QListWidget>(&tab, "prayerList");
        // Open requests come before answered ones, newest first; Di's, three days old, comes
        // before last year's two. Ann's answered request goes last although it is dated today.
        QCOMPARE(
            texts(list),
            QStringList({
                "\U0001F64F Di  \u00B7  Newer  \u00B7  " + iso(QDate::currentDate().addDays(-3)),
                "\U0001F64F Bob  \u00B7  Active last year  \u00B7  " + lastYear,
                "\U0001F64F Cy  \u00B7  Waiting  \u00B7  " + lastYear,
                "\u2705 Ann  \u00B7  Answered today  \u00B7  " + today,
            }));
        QCOMPARE(list->item(3)->data(PreachingCalendarTab::KindRole).toString(), QString("prayer"));
        QCOMPARE(list->item(3)->data(PreachingCalendarTab::ReferenceRole).toString(), QString("r1"));
        // The list raises customContextMenuRequested rather than showing a default menu.
        QCOMPARE(list->contextMenuPolicy(), Qt::CustomContextMenu);

        cleanup();
        tab.refresh();
        QCOMPARE(texts(list), QStringList{"No prayer requests logged yet."});
    }

    void careHistory()
    {
        EventManager* events = EventManager::instance();
        // Ann's group gathers events e1 and e2 and request r2. "ann" and "Ann " (with a trailing
        // space) are separate people, and the all-space person on e4 is left out.
        events->addOrUpdateEvent(calEvent("e1", "2024-03-01", "Visit at home", "Visit", "Ann"));
        events->addOrUpdateEvent(calEvent("e2", "2024-03-05", "", "Phone Call", "Ann"));
        events->addOrUpdateEvent(calEvent("e3", "2024-03-06", "Lunch", "Meeting", "Ann "));
        events->addOrUpdateEvent(calEvent("e4", "2024-03-07", "Nobody", "Visit", "   "));
        CareManager* care = CareManager::instance();
        care->addOrUpdateRequest(request("r1", "ann", QString(60, 'a'), "2024-03-03"));
        care->addOrUpdateRequest(request("r2", "Ann", QString(61, 'b'), "2024-03-02", "Answered"));

        PreachingCalendarTab tab;
        auto* tree = part<QTreeWidget>(&tab, "personTree");
        // Each count covers events and prayer requests together: Ann has two events and one
        // request, so she shows 3.
        QCOMPARE(topTexts(tree), QStringList({"Ann (3)", "ann (1)", "Ann  (1)"}));
        QTreeWidgetItem* ann = tree->topLevelItem(0);
        // A person's lines are made when the person is first expanded.
        QVERIFY(!ann->isExpanded());
        QCOMPARE(ann->childCount(), 0);
        // ShowIndicator draws an expand arrow while there are no children yet, so the lazily
        // filled row can still be opened.
        QCOMPARE(ann->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        ann->setExpanded(true);
        tree->topLevelItem(1)->setExpanded(true);
        // Lines run newest first, mixing events and requests. An event without a title shows its
        // type. Request text goes through snippet at 60, so 61 'b' is cut to 60 plus "..." and the
        // answered request gains " (Answered)".
        QCOMPARE(childTexts(ann),
                 QStringList({"2024-03-05 \u2014 Phone Call",
                              "2024-03-02 \u2014 \U0001F64F " + QString(60, 'b') + "... (Answered)",
                              "2024-03-01 \u2014 Visit at home"}));
        QCOMPARE(childTexts(tree->topLevelItem(1)),
                 QStringList{"2024-03-03 \u2014 \U0001F64F " + QString(60, 'a')});
        QVERIFY(ann->font(0).bold());
        QVERIFY(!(ann->flags() & Qt::ItemIsSelectable));
        QCOMPARE(ann->child(1)->data(0, PreachingCalendarTab::KindRole).toString(), QString("prayer"));
        QCOMPARE(ann->child(1)->data(0, PreachingCalendarTab::ReferenceRole).toString(), QString("r2"));
        QCOMPARE(ann->child(0)->data(0, PreachingCalendarTab::KindRole).toString(), QString("event"));

        cleanup();
        tab.refresh();
        QCOMPARE(topTexts(tree),
                 QStringList{"No visits, meetings, or prayer requests tied to a person yet."});
    }

    // People are listed as they read: numbers in names by value, case
    // aside (names equal but for case keep the stored order).
    void careHistoryOrder_data()
    {
        // Each name becomes one event, and the order of the PersonHistory list is compared to the
        // expected names.
        QTest::addColumn<QStringList>("people");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("numbers by value")
            << QStringList{"Person 10", "Person 2", "Person 1", "Person 11"}
            << QStringList{"Person 1", "Person 2", "Person 10", "Person 11"};
        QTest::newRow("case aside")
            << QStringList{"bob", "Ann", "Cy", "ann"} << QStringList{"Ann", "ann", "bob", "Cy"};
        // Compared as plain text, "Room 100" would sort before "Room 12" and "Room 9". By value, 9
        // < 12 < 100.
        QTest::newRow("room numbers inside names")
            << QStringList{"Room 12 Smith", "Room 9 Jones", "Room 100 Lee"}
            << QStringList{"Room 9 Jones", "Room 12 Smith", "Room 100 Lee"};
    }

    void careHistoryOrder()
    {
        QFETCH(QStringList, people);
        QFETCH(QStringList, expected);
        QList<CalendarEvent> events;
        for (const QString& person : people)
            events.append(calEvent(person, "2024-03-01", "Visit", "Visit", person));
        QStringList order;
        // No prayer requests are passed, so only the events decide the grouping and order.
        for (const PersonHistory& history : CalendarLists::careHistory(events, {}))
            order << history.person;
        QCOMPARE(order, expected);
    }

    // The four long lists lay out every row at one height, so a list of
    // thousands is not measured row by row; every row is one line.
    void longListsHaveUniformRows()
    {
        // Person 2 has both an event and a request. Person 10 has only an event, which also tests
        // the numeric order in the tree.
        const QString today = iso(QDate::currentDate());
        EventManager::instance()->addOrUpdateEvent(
            calEvent("e1", iso(QDate::currentDate().addDays(2)), "Visit", "Visit", "Person 10"));
        EventManager::instance()->addOrUpdateEvent(
            calEvent("e2", iso(QDate::currentDate().addDays(2)), "Call", "Phone Call", "Person 2"));
        CareManager::instance()->addOrUpdateRequest(
            request("r1", "Person 2", "Healing\nand rest", today));
        useSermons({sermon("a", "Grace", iso(QDate::currentDate().addDays(3)), "Romans", 1)});

        PreachingCalendarTab tab;
        auto* upcoming = part<QListWidget>(&tab, "upcomingList");
        auto* prayers = part<QListWidget>(&tab, "prayerList");
        auto* series = part<QTreeWidget>(&tab, "seriesTree");
        auto* people = part<QTreeWidget>(&tab, "personTree");
        // These are Qt's fixed-height switches for list views and tree views respectively.
        QVERIFY(upcoming->uniformItemSizes());
        QVERIFY(prayers->uniformItemSizes());
        QVERIFY(series->uniformRowHeights());
        QVERIFY(people->uniformRowHeights());
        for (QListWidget* list : {upcoming, prayers}) {
            QVERIFY(list->count() >= 1);
            for (const QString& row : texts(list))
                QVERIFY2(!row.contains('\n'), qPrintable(row));
        }
        // The line feed inside the request becomes a space, keeping the row on one line.
        QCOMPARE(texts(prayers),
                 QStringList{"\U0001F64F Person 2  \u00B7  Healing and rest  \u00B7  " + today});
        // Person 2 comes before Person 10 by value, and the count 2 sums the event and the
        // request.
        QCOMPARE(topTexts(people), QStringList({"Person 2 (2)", "Person 10 (1)"}));
    }

    // A shown list refilled with more rows lays them all out, takes clicks
    // on them and keeps nothing of the old rows' selection.
    void refilledListsShowEveryRow()
    {
        // One request exists before the tab opens, so there is a row to select before the refill.
        CareManager* care = CareManager::instance();
        care->addOrUpdateRequest(request("r0", "Ann", "First", iso(QDate::currentDate())));
        PreachingCalendarTab tab;
        tab.resize(1200, 800);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        // Index 3 holds the prayer list. It has to be on screen for the layout and click checks.
        part<QTabWidget>(&tab, "calendarListTabs")->setCurrentIndex(3);
        auto* prayers = part<QListWidget>(&tab, "prayerList");
        QCoreApplication::processEvents();
        QCOMPARE(prayers->count(), 1);
        prayers->setCurrentRow(0);
        QCOMPARE(prayers->selectedItems().size(), 1);

        // Ids r01 to r60 are zero-padded to two digits, and dates go back i days. r0, dated today,
        // stays first, and Person 60, the oldest, ends at row 60.
        for (int i = 1; i <= 60; ++i)
            care->addOrUpdateRequest(request(QString("r%1").arg(i, 2, 10, QChar('0')),
                                             QString("Person %1").arg(i), "Strength",
                                             iso(QDate::currentDate().addDays(-i))));
        tab.refresh();
        QCoreApplication::processEvents();
        QCOMPARE(prayers->count(), 61);
        // The refill clears the selection that was on the old row 0.
        QVERIFY(prayers->selectedItems().isEmpty());
        QVERIFY(prayers->verticalScrollBar()->maximum() > 0);
        const QRect first = prayers->visualItemRect(prayers->item(0));
        QVERIFY(!first.isEmpty());
        QCOMPARE(prayers->itemAt(first.center()), prayers->item(0));
        // The last row is as tall as the first, consistent with the fixed row heights.
        QCOMPARE(prayers->visualItemRect(prayers->item(60)).height(), first.height());
        prayers->scrollToItem(prayers->item(60));
        QCoreApplication::processEvents();
        const QRect last = prayers->visualItemRect(prayers->item(60));
        QVERIFY(prayers->viewport()->rect().contains(last.center()));
        QCOMPARE(prayers->itemAt(last.center()), prayers->item(60));
        // A real click on the scrolled-to last row must select it, proving rows past the old count
        // take input.
        QTest::mouseClick(prayers->viewport(), Qt::LeftButton, {}, last.center());
        QCOMPARE(prayers->currentRow(), 60);
        QCOMPARE(prayers->selectedItems(), QList<QListWidgetItem*>{prayers->item(60)});
    }

    // Records of any size read by the stores show as bounded lines, a
    // bounded number of rows a day and a list, and how many more there are;
    // opening and refreshing write nothing.
    void hostileRecordsAreBounded()
    {
        // Every one of the 2000 events falls on today, so the day list and the upcoming list both
        // face all of them at once.
        const QDate today = QDate::currentDate();
        const QString huge(100000, QLatin1Char('w'));
        QJsonArray events;
        // Events 0, 1 and 2 carry a 100000-character title, type and time respectively. All three
        // have a huge person and notes; the other 1997 events belong to Ann.
        for (int i = 0; i < 2000; ++i)
            events.append(QJsonObject{{"id", QString("e%1").arg(i, 4, 10, QLatin1Char('0'))},
                                      {"date", iso(today)},
                                      {"title", i == 0 ? huge : QString("Visit %1").arg(i)},
                                      {"type", i == 1 ? huge : QString("Visit")},
                                      {"person", i < 3 ? huge : QString("Ann")},
                                      {"time", i == 2 ? huge : QString()},
                                      {"notes", i < 3 ? huge : QString("n")}});
        writeRecords(EventManager::instance()->filePath(), events);
        EventManager::instance()->reload();
        QJsonArray requests;
        // Every request has a huge text, and r0 also has a huge person name.
        for (int i = 0; i < 3; ++i)
            requests.append(QJsonObject{{"id", QString("r%1").arg(i)},
                                        {"person", i == 0 ? huge : QString("Bo")},
                                        {"request", huge},
                                        {"dateAdded", "2024-03-01"},
                                        {"status", "Active"}});
        writeRecords(CareManager::instance()->filePath(), requests);
        CareManager::instance()->reload();
        // The one sermon has every text field huge and is dated today, making 2001 records on
        // today.
        useSermons({sermon("a", huge, iso(today), huge, 1, huge)});
        // Writes from the reloads and the sermon library finish before the snapshot, so only what
        // the tab does can change the files.
        StoreFile::waitForWrites();
        const QMap<QString, QByteArray> before = dataFiles();

        PreachingCalendarTab tab;
        auto* day = part<QListWidget>(&tab, "dayList");
        // The tab opens on today. The list keeps kMaxPlanningRows rows and adds one disabled row
        // counting the rest of the 2001.
        QCOMPARE(day->count(), kMaxPlanningRows + 1);
        QCOMPARE(day->item(kMaxPlanningRows)->text(), ViewBound::moreRows(2001 - kMaxPlanningRows));
        QVERIFY(!(day->item(kMaxPlanningRows)->flags() & Qt::ItemIsEnabled));
        verifyLinesBounded(texts(day));

        // Upcoming: one date, a header, its rows and how many more.
        auto* upcoming = part<QListWidget>(&tab, "upcomingList");
        // There is one date, so one header, then the bounded rows and the count row.
        QCOMPARE(upcoming->count(), 1 + kMaxPlanningRows + 1);
        QCOMPARE(upcoming->item(upcoming->count() - 1)->text(),
                 ViewBound::moreRows(2001 - kMaxPlanningRows));
        verifyLinesBounded(texts(upcoming));

        verifyLinesBounded(texts(part<QListWidget>(&tab, "prayerList")));
        auto* series = part<QTreeWidget>(&tab, "seriesTree");
        verifyLinesBounded(topTexts(series));
        // The series tree has a single group, the huge series, and its one child line is checked
        // too.
        verifyLinesBounded(childTexts(series->topLevelItem(0)));

        // Care history: Ann's 1,997 lines are made when she is expanded,
        // kMaxPlanningRows of them.
        auto* people = part<QTreeWidget>(&tab, "personTree");
        verifyLinesBounded(topTexts(people));
        QTreeWidgetItem* ann = nullptr;
        for (int i = 0; i < people->topLevelItemCount(); ++i)
            if (people->topLevelItem(i)->text(0) == "Ann (1997)")
                ann = people->topLevelItem(i);
        QVERIFY(ann);
        QCOMPARE(ann->childCount(), 0);
        ann->setExpanded(true);
        QCOMPARE(ann->childCount(), kMaxPlanningRows + 1);
        QCOMPARE(ann->child(kMaxPlanningRows)->text(0), ViewBound::moreRows(1997 - kMaxPlanningRows));

        tab.refresh();
        // Opening, expanding and refreshing must leave every file under the data root
        // byte-for-byte as it was.
        QCOMPARE(dataFiles(), before);
    }

    // Runs before any Bible is installed: a plan without text has no days.
    void readingPlanWithoutText()
    {
        // Clearing the Bible manager makes sure no translation is loaded, so the plan has no text
        // to build days from.
        BibleManager::instance()->clear();
        ReadingPlanManager::instance()->setActivePlan("Psalms & Proverbs (60 Days)");
        PreachingCalendarTab tab;
        // With no days, the status matches readingStatus's "no days" form: complete at 0%.
        QCOMPARE(part<QLabel>(&tab, "planStatus")->text(),
                 QString("Psalms & Proverbs (60 Days) \u2014 Plan complete! (0% complete)"));
        QCOMPARE(part<QListWidget>(&tab, "planDays")->count(), 0);
    }

    void readingPlan()
    {
        // The six-chapter Bible is written where the scan below finds it, and the manager is
        // cleared so it loads only this file.
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishKJBible.xml", sixChapterBible()));
        BibleManager::instance()->clear();
        BibleManager::instance()->scanTranslations("bibles");
        ReadingPlanManager* plans = ReadingPlanManager::instance();
        plans->setActivePlan(kWholeBible);
        // Day 0 is marked read before the tab opens, so the tab starts on day 2.
        plans->setDayCompleted(kWholeBible, 0, true);

        // Building the tab stores nothing, the plan's generation included.
        StoreFile::waitForWrites();
        const QMap<QString, QByteArray> before = dataFiles();
        PreachingCalendarTab tab;
        // The tab computes the plan's days but stores nothing, not even them.
        QCOMPARE(dataFiles(), before);

        auto* combo = part<QComboBox>(&tab, "planCombo");
        auto* status = part<QLabel>(&tab, "planStatus");
        auto* days = part<QListWidget>(&tab, "planDays");
        QCOMPARE(combo->currentText(), kWholeBible);
        QStringList choices;
        for (int i = 0; i < combo->count(); ++i)
            choices << combo->itemText(i);
        // "None" comes first, then each plan. readingPlan selects "None" later to end the plan.
        QCOMPARE(choices, QStringList({"None", kWholeBible, "New Testament (90 Days)",
                                       "Psalms & Proverbs (60 Days)"}));
        // One day of 365 read is 0% truncated. The current day is the second, so the status reads
        // "Day 2".
        QCOMPARE(status->text(), kWholeBible + " \u2014 Day 2 of 365 (0% complete)");
        QCOMPARE(days->count(), 365);
        QCOMPARE(days->item(0)->text(), QString("Day 1: Genesis 1"));
        QCOMPARE(days->item(0)->checkState(), Qt::Checked);
        // Qt::UserRole holds the zero-based day index that a tick or an activation reports.
        QCOMPARE(days->item(0)->data(Qt::UserRole).toInt(), 0);
        QVERIFY(days->item(0)->flags() & Qt::ItemIsUserCheckable);
        // The bold row marks the current day: the first day not yet read.
        QVERIFY(days->item(1)->font().bold());
        QVERIFY(!days->item(0)->font().bold());

        // A tick is stored at once and the bold day moves on.
        days->item(1)->setCheckState(Qt::Checked);
        // Ticking the box stores the day in the manager at once, with no separate save step.
        QVERIFY(plans->isDayCompleted(kWholeBible, 1));
        StoreFile::waitForWrites();
        const QJsonObject progress = QJsonDocument::fromJson(TestEnv::readFile(plans->filePath())).object();
        // The progress file maps each plan name to the sorted indices of the days read.
        QCOMPARE(progress["completed"].toObject()[kWholeBible].toArray(), QJsonArray({0, 1}));
        // QTRY_VERIFY retries until the check holds or times out, so the moved bold may appear
        // after the event loop runs.
        QTRY_VERIFY(days->item(2)->font().bold());
        QVERIFY(!days->item(1)->font().bold());
        QCOMPARE(status->text(), kWholeBible + " \u2014 Day 3 of 365 (0% complete)");

        // "Go to Current Day" shows the first day not read.
        days->setCurrentRow(200);
        // The button selects the first unread day, index 2, whichever row was current before.
        part<QPushButton>(&tab, "goToCurrentDayButton")->click();
        QCOMPARE(days->currentRow(), 2);

        // Activating a day asks for its first chapter; the check stays.
        QSignalSpy passage(&tab, &PreachingCalendarTab::openBiblePassageRequested);
        emit days->itemActivated(days->item(0));
        QCOMPARE(passage.size(), 1);
        // Day 0 of the whole-Bible plan starts at book 1, chapter 1, and that pair is the signal's
        // arguments.
        QCOMPARE(passage.first(), QVariantList({1, 1}));
        QCOMPARE(days->item(0)->checkState(), Qt::Checked);

        // 364 and then all days read.
        for (int i = 0; i < 364; ++i)
            plans->setDayCompleted(kWholeBible, i, true);
        // Days 0 to 363 are read, so the current day is the last one, and 364 of 365 truncates to
        // 99%.
        tab.refresh();
        QCOMPARE(status->text(), kWholeBible + " \u2014 Day 365 of 365 (99% complete)");
        plans->setDayCompleted(kWholeBible, 364, true);
        tab.refresh();
        QCOMPARE(status->text(), kWholeBible + " \u2014 Plan complete! (100% complete)");
        for (int i = 0; i < days->count(); ++i)
            QVERIFY(!days->item(i)->font().bold());
        days->setCurrentRow(10);
        // With every day read there is no current day, so the jump leaves the current row where it
        // was.
        tab.onJumpToTodayClicked();
        QCOMPARE(days->currentRow(), 10);

        // A plan set elsewhere (a sync) shows in the chooser after a refresh,
        // and nothing is stored for it.
        plans->setActivePlan("New Testament (90 Days)");
        StoreFile::waitForWrites();
        // The progress bytes are taken after the change is written, to show the refresh writes
        // nothing further.
        const QByteArray stored = TestEnv::readFile(plans->filePath());
        tab.refresh();
        QCOMPARE(combo->currentText(), QString("New Testament (90 Days)"));
        QCOMPARE(TestEnv::readFile(plans->filePath()), stored);
        QCOMPARE(days->count(), 90);
        // The New Testament plan's 90 days start at book 40's first chapter, which the six-chapter
        // Bible names Matthew.
        QCOMPARE(days->item(0)->text(), QString("Day 1: Matthew 1"));

        // "None" ends the plan.
        combo->setCurrentIndex(0);
        // Choosing "None" clears the stored active plan, rather than only hiding the list.
        QCOMPARE(plans->activePlan(), QString());
        QCOMPARE(status->text(), QString("Choose a plan to begin."));
        QCOMPARE(days->count(), 0);
        // With no plan, jumping and activating a null item must not emit. The spy stays at one
        // signal.
        tab.onJumpToTodayClicked();
        emit days->itemActivated(nullptr);
        QCOMPARE(passage.size(), 1);
    }

    void themes()
    {
        PreachingCalendarTab tab;
        auto* grid = part<QCalendarWidget>(&tab, "calendarGrid");
        // A new tab uses the dark grid before any theme is applied.
        QVERIFY(grid->styleSheet().contains("QAbstractItemView:enabled { background-color: #000000;"));
        // Theme code 2 is the light theme: white grid, pale blue selection and a green Saturday.
        tab.applyTheme(2);
        QVERIFY(grid->styleSheet().contains("QAbstractItemView:enabled { background-color: #ffffff;"));
        QVERIFY(grid->styleSheet().contains("selection-background-color: #cce8ff"));
        QCOMPARE(grid->weekdayTextFormat(Qt::Saturday).foreground().color(), QColor("#2b792f"));
        QCOMPARE(tab.styleSheet(), QString("background-color: #f5f5f5; color: #333333;"));
        // The lists and trees take their colours from the list tabs' sheet.
        const QString lists = part<QTabWidget>(&tab, "calendarListTabs")->styleSheet();
        // The tab widget's sheet holds the rules for every list and tree inside it, starting with
        // the list background.
        QVERIFY(lists.startsWith(
            "QListWidget { background-color: #ffffff; color: #333333; border: 1px solid #cccccc;"));
        QVERIFY(lists.contains("QTreeWidget { background-color: #ffffff;"));
        QVERIFY(lists.contains("QTreeWidget::item:selected { background-color: #cce8ff;"));
        QVERIFY(part<QPushButton>(&tab, "monthButton")->styleSheet().contains(
            "QPushButton:checked { background-color: #007acc;"));
        // The filled buttons keep their colours.
        QVERIFY(part<QPushButton>(&tab, "addEventButton")->styleSheet().contains("#ff9800"));
        // Codes 0, 1 and 7 each give the same dark sheets as a new tab.
        for (int code : {0, 1, 7}) {
            tab.applyTheme(code);
            QVERIFY(grid->styleSheet().contains("QAbstractItemView:enabled { background-color: #000000;"));
            QCOMPARE(tab.styleSheet(), QString("background-color: #1e1e1e; color: #d4d4d4;"));
        }
    }
    // The weekday names sit on the dark grid in one text line, not on a
    // light band a seventh of the grid high.
    // What the lists and trees paint behind their rows, in each theme.
    void listsPaintTheTheme()
    {
        PreachingCalendarTab tab;
        tab.resize(1200, 800);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        auto* tabs = part<QTabWidget>(&tab, "calendarListTabs");
        // The lambda shows the page holding the view, lets it paint, grabs its viewport, and
        // samples a pixel four pixels in from the bottom-right corner, below the rows.
        const auto behindRows = [&tab, tabs](const char* name, int page) {
            tabs->setCurrentIndex(page);
            auto* view = part<QAbstractItemView>(&tab, name);
            QCoreApplication::processEvents();
            const QImage shot = view->viewport()->grab().toImage();
            return shot.pixelColor(shot.width() - 4, shot.height() - 4);
        };
        // Light code 2 is expected to paint white behind rows, and dark code 1 the dark list
        // colour.
        for (const auto& [code, base] : {std::pair{2, "#ffffff"}, std::pair{1, "#252526"}}) {
            tab.applyTheme(code);
            QCOMPARE(behindRows("dayList", 0), QColor(base));
            QCOMPARE(behindRows("upcomingList", 1), QColor(base));
            QCOMPARE(behindRows("seriesTree", 2), QColor(base));
            QCOMPARE(behindRows("prayerList", 3), QColor(base));
            // The prayer list and the person tree share page 3, so both are sampled on it.
            QCOMPARE(behindRows("personTree", 3), QColor(base));
            QCOMPARE(behindRows("planDays", 4), QColor(base));
        }
    }

    // The planner is built when first shown or asked for; until then the
    // calendar stores nothing for it, and its page waits in the stack.
    void dayPlannerIsBuiltWhenShown()
    {
        // A stored plan for today gives the planner something to show once it is built, and to
        // leave unwritten until then.
        const QString today = iso(QDate::currentDate());
        DayPlannerManager* days = DayPlannerManager::instance();
        DayPlan stored;
        stored.notes = "Kept as stored";
        days->setPlan(today, stored);
        StoreFile::waitForWrites();
        const QByteArray before = TestEnv::readFile(days->filePath());

        PreachingCalendarTab tab;
        tab.applyTheme(2);
        auto* pages = part<QStackedWidget>(&tab, "calendarPages");
        // The stack already has two pages before the planner exists, so the month page keeps index
        // 0.
        QCOMPARE(pages->count(), 2);
        QVERIFY(!tab.findChild<DayPlannerView*>());
        // Each of these calls is made while the planner is unbuilt. None of them may build it or
        // write its file.
        tab.flushDayPlanner();
        tab.reloadDayPlanner();
        tab.refresh();
        tab.showMonth();
        tab.hide();
        QVERIFY(!tab.findChild<DayPlannerView*>());
        StoreFile::waitForWrites();
        QCOMPARE(TestEnv::readFile(days->filePath()), before);
        QCOMPARE(part<QCalendarWidget>(&tab, "calendarGrid")->selectedDate(), QDate::currentDate());

        // Showing its page, by whatever path, shows the planner on today in
        // the tab's theme.
        pages->setCurrentIndex(1);
        // Only showing page 1 builds the planner, and this is the first DayPlannerView the tab
        // has.
        auto* planner = tab.findChild<DayPlannerView*>();
        QVERIFY(planner);
        // The count stays 2, so the planner takes index 1 rather than being added as a third page.
        QCOMPARE(pages->count(), 2);
        QCOMPARE(pages->currentWidget(), planner);
        QCOMPARE(tab.dayPlanner(), planner);
        QCOMPARE(planner->date(), QDate::currentDate());
        QCOMPARE(part<QPlainTextEdit>(planner, "plannerNotes")->toPlainText(),
                 QString("Kept as stored"));
        DayPlannerView themed;
        themed.applyTheme(2);
        // A standalone planner given theme 2 sets the expected sheet. The built planner must carry
        // the tab's theme.
        QCOMPARE(planner->styleSheet(), themed.styleSheet());
        tab.showMonth();
        QCOMPARE(pages->currentIndex(), 0);
        QCOMPARE(pages->widget(1), planner);

        // Asked for while the month shows, it stays behind it.
        PreachingCalendarTab other;
        // dayPlanner() builds it on demand but leaves the month page current.
        QVERIFY(other.dayPlanner());
        QCOMPARE(part<QStackedWidget>(&other, "calendarPages")->currentIndex(), 0);
        QCOMPARE(part<QStackedWidget>(&other, "calendarPages")->widget(1), other.dayPlanner());
        QCOMPARE(other.findChildren<DayPlannerView*>().size(), 1);
        // cleanup() does not remove the day-planner file, so today's plan is reset here for later
        // slots.
        days->setPlan(today, DayPlan());
    }

    void darkGridHeaderRow()
    {
        PreachingCalendarTab tab;
        // Theme 1 is dark. It is applied before showing, so the first layout already uses it.
        tab.applyTheme(1);
        tab.resize(1200, 800);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        auto* grid = part<QCalendarWidget>(&tab, "calendarGrid");
        auto* view = grid->findChild<QTableView*>("qt_calendar_calendarview");
        QVERIFY(view);
        // Row 0 of the inner day table holds the weekday names. It must be shorter than 40 pixels
        // and shorter than a day row.
        const int headerHeight = view->rowHeight(0);
        QVERIFY2(headerHeight < 40, qPrintable(QString::number(headerHeight)));
        QVERIFY(view->rowHeight(1) > headerHeight);

        const QImage shot = view->viewport()->grab().toImage();
        // The pixel three across and halfway down the header row must be dark.
        const QColor behind = shot.pixelColor(3, headerHeight / 2);
        QVERIFY2(behind.lightness() < 60, qPrintable(behind.name()));
        // The model's background brush for a header cell is black in the dark theme.
        QCOMPARE(view->model()->index(0, 3).data(Qt::BackgroundRole).value<QBrush>().color(),
                 QColor("#000000"));

        // The height stays after another theme.
        tab.applyTheme(2);
        // Applying the light theme keeps the header height and turns its background white.
        QCOMPARE(view->rowHeight(0), headerHeight);
        QCOMPARE(view->model()->index(0, 3).data(Qt::BackgroundRole).value<QBrush>().color(),
                 QColor("#ffffff"));
    }
};

// QTEST_MAIN creates the application object the widgets need and runs every slot. The moc include
// is required because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestPreachingCalendar)
#include "tst_preachingcalendar.moc"
