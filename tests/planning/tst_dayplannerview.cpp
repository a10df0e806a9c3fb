/*
 * Drives the day planner view through QtTest slots, after first checking the PlannerTime helpers
 * as plain data-driven functions. Each view test builds a DayPlannerView and seeds the shared
 * singleton stores for events, care requests, sermons, service plans and day plans. It then moves
 * the view with setDate and reads back both the widgets, found by object name, and what
 * DayPlannerManager holds. Edits in the view are not stored at once, so the tests wait out a pause
 * or call setDate, flush, reloadPlan or delete the view before checking stored data. Dialogs,
 * menus and message boxes are answered by ModalAnswerer and PromptAnswerer objects that are primed
 * before the action that opens them.
 */
#include "modalanswerer.h"
#include "planningtesthelpers.h"
#include "promptanswerer.h"
#include "sheetlook.h"
#include "testenv.h"

#include "planning/caremanager.h"
#include "planning/dayplannermanager.h"
#include "planning/dayplannerview.h"
#include "planning/eventmanager.h"
#include "core/fieldeditors.h"
#include "planning/planningbounds.h"
#include "core/viewbound.h"
#include "planning/plannertime.h"
#include "planning/serviceplanmanager.h"
#include "sermon/sermonlibrary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

using namespace PlannerTime;

namespace {

// Anchor date used by several tests; pageAndDateLabel confirms it renders as a Sunday, and the
// move test relies on the next day being Monday, March 3.
const QDate kSunday(2025, 3, 2);

// Each of these finds a view child by object name, so renaming a widget in the view breaks the
// lookup here.
QTableWidget* schedule(DayPlannerView* view) { return part<QTableWidget>(view, "plannerSchedule"); }
QListWidget* todos(DayPlannerView* view) { return part<QListWidget>(view, "plannerTodos"); }
QListWidget* prayer(DayPlannerView* view) { return part<QListWidget>(view, "plannerPrayer"); }

// Reads what the store holds for a day, keyed by the ISO date string, without going through any
// view.
DayPlan stored(const QDate& date)
{
    return DayPlannerManager::instance()->plan(date.toString(Qt::ISODate));
}

// Builds an event with only the fields the placement and menu tests vary; type, person and notes
// default to empty so untimed or untyped cases stay short.
CalendarEvent calEvent(const QString& id, const QString& date, const QString& time,
                    const QString& title, const QString& type = QString(),
                    const QString& person = QString(), const QString& notes = QString())
{
    CalendarEvent e;
    e.id = id;
    e.date = date;
    e.time = time;
    e.title = title;
    e.type = type;
    e.person = person;
    e.notes = notes;
    return e;
}

// Column 1 carries the calendar lines for a slot as a string list under LinesRole; the cell text
// is checked separately against their join.
QStringList calendarLines(DayPlannerView* view, int row)
{
    return schedule(view)->item(row, 1)->data(DayPlannerView::LinesRole).toStringList();
}

// Opens the My Plan editor of a row and types into it, leaving it open.
void typeInOpenEditor(DayPlannerView* view, int row, const QString& text)
{
    // The current cell is set first so the editor opened by editItem belongs to the My Plan column
    // of this row.
    QTableWidget* grid = schedule(view);
    grid->setCurrentCell(row, 2);
    grid->editItem(grid->item(row, 2));
    // The editor is fetched as the index widget of the cell; if none is open, the QVERIFY below
    // fails and returns from this helper only, so the calling test carries on.
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(grid->model()->index(row, 2)));
    QVERIFY(editor);
    editor->setText(text);
}

} // namespace

class TestDayPlannerView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        // Every label and prompt expected below is written in US English format, so the tests stop
        // here under any other system locale.
        QCOMPARE(QLocale::system().name(), QString("en_US"));
    }

    // Runs after every slot, removing all events, care requests and sermon records. Day plans and
    // service plans are not cleared here, so tests use their own dates and reset or remove what
    // they seed.
    void cleanup()
    {
        for (const CalendarEvent& e : EventManager::instance()->allEvents())
            EventManager::instance()->removeEvent(e.id);
        for (const PrayerRequest& r : CareManager::instance()->allRequests())
            CareManager::instance()->removeRequest(r.id);
        for (const SermonRecord& s : SermonLibrary::instance()->records())
            SermonLibrary::instance()->forget(s.filePath);
    }

    void parseMinutes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("minutes");
        // Each row pairs raw text with minutes after midnight; 2:30 PM is 14 × 60 + 30 = 870,
        // whatever the separator or the dotted p.m. form.
        QTest::newRow("2:30 PM") << "2:30 PM" << 870;
        QTest::newRow("2.30pm") << "2.30pm" << 870;
        QTest::newRow("2:30 p.m.") << "2:30 p.m." << 870;
        QTest::newRow("14:30") << "14:30" << 870;
        // A bare hour reads as that hour on the clock: 9 gives 9 × 60 = 540.
        QTest::newRow("9") << "9" << 540;
        QTest::newRow("9am") << "9am" << 540;
        // Twelve o'clock flips: 12 AM is midnight (0) and 12 pm is noon (720).
        QTest::newRow("12 AM") << "12 AM" << 0;
        QTest::newRow("12 pm") << "12 pm" << 720;
        // Leading space and trailing words are ignored: 8 × 60 + 15 = 495.
        QTest::newRow("trailing text ignored") << " 8:15 AM sharp" << 495;
        // Only two digits are taken as the hour, so "1230" reads as 12:00 (720) and the remaining
        // "30" is dropped.
        QTest::newRow("1230 takes two digits") << "1230" << 720;
        // Out-of-range hours or minutes, words and empty text all give -1, the unreadable result.
        QTest::newRow("24:00") << "24:00" << -1;
        QTest::newRow("7:60") << "7:60" << -1;
        QTest::newRow("noon") << "noon" << -1;
        QTest::newRow("empty") << "" << -1;
        // Text with a non-Latin marker before the time is expected to be unreadable too, giving
        // -1.
        QTest::newRow("Korean afternoon") << "\uC624\uD6C4 2:30" << -1;
    }

    void parseMinutes()
    {
        QFETCH(QString, text);
        QFETCH(int, minutes);
        QCOMPARE(PlannerTime::parseMinutes(text), minutes);
    }

    // Row 0 is the all-day row; rows 1 to 32 are half hours from 06:00. For example, 08:15 is 495
    // − 360 = 135 minutes past six, which is 4 whole half hours, so it falls in row 4 + 1 = 5.
    void rowForMinutes_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("row");
        QTest::newRow("05:59") << 359 << 0;
        QTest::newRow("06:00") << 360 << 1;
        QTest::newRow("08:00") << 480 << 5;
        QTest::newRow("08:15") << 495 << 5;
        // 21:30 (1290) and 21:59 (1319) are both 31 half hours past six, giving row 32, the last
        // one; 22:00 and later fall back to row 0.
        QTest::newRow("21:30") << 1290 << 32;
        QTest::newRow("21:59") << 1319 << 32;
        QTest::newRow("22:00") << 1320 << 0;
        // An unreadable time (-1) also lands in the all-day row rather than being dropped.
        QTest::newRow("unreadable") << -1 << 0;
    }

    void rowForMinutes()
    {
        QFETCH(int, minutes);
        QFETCH(int, row);
        QCOMPARE(PlannerTime::rowForMinutes(minutes), row);
    }

    void slotKeysAndLabels()
    {
        // Slot keys are what DayPlan.timeSlots is keyed by: "allday" for row 0, otherwise the
        // 24-hour start of the half hour. A key past the last row maps back to -1.
        QCOMPARE(slotKey(0), QString("allday"));
        QCOMPARE(slotKey(1), QString("06:00"));
        QCOMPARE(slotKey(32), QString("21:30"));
        QCOMPARE(rowForSlotKey("21:30"), 32);
        QCOMPARE(rowForSlotKey("22:00"), -1);
        // Labels follow the system locale set in initTestCase, so 480 minutes shows as 8:00 AM.
        QCOMPARE(timeLabel(480), QString("8:00 AM"));
        QCOMPARE(timeLabel(870), QString("2:30 PM"));
    }

    // Some locales count seconds in their short time; the planner's times
    // never show them.
    void timesShowNoSeconds_data()
    {
        // 450 minutes is 07:30 and 870 is 14:30; each locale row gives the label expected for
        // both.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("morning");
        QTest::addColumn<QString>("afternoon");
        QTest::newRow("C") << "C"
                           << "07:30"
                           << "14:30";
        QTest::newRow("en_US") << "en_US"
                               << "7:30 AM"
                               << "2:30 PM";
        QTest::newRow("de_DE") << "de_DE"
                               << "07:30"
                               << "14:30";
    }

    void timesShowNoSeconds()
    {
        QFETCH(QString, locale);
        QFETCH(QString, morning);
        QFETCH(QString, afternoon);
        const QLocale here(locale);
        QCOMPARE(timeLabel(450, here), morning);
        QCOMPARE(timeLabel(870, here), afternoon);
        // The stored form of an event time must read back through parseMinutes to the same minute,
        // whatever locale wrote it.
        QCOMPARE(PlannerTime::storedEventTime(450, here), morning);
        QCOMPARE(PlannerTime::parseMinutes(PlannerTime::storedEventTime(450, here)), 450);
        // A time stored with its seconds still reads as its minute.
        QCOMPARE(PlannerTime::parseMinutes("07:30:00"), 450);
    }

    void storedEventTime_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("stored");
        QTest::newRow("en_US") << "en_US" << "2:30 PM";
        // 24-hour locales store 14:30, while en_US stores 2:30 PM; both parse back to 870 in the
        // check below.
        QTest::newRow("ko_KR") << "ko_KR" << "14:30";
        QTest::newRow("en_GB") << "en_GB" << "14:30";
        QTest::newRow("C") << "C"
                           << "14:30";
    }

    void storedEventTime()
    {
        QFETCH(QString, locale);
        QFETCH(QString, stored);
        const QString time = PlannerTime::storedEventTime(870, QLocale(locale));
        QCOMPARE(time, stored);
        QCOMPARE(PlannerTime::parseMinutes(time), 870);
    }

    void pageAndDateLabel()
    {
        DayPlannerView view;
        // A new view starts on today, and its date label marks it with the "(Today)" suffix.
        QCOMPARE(view.date(), QDate::currentDate());
        QVERIFY(part<QLabel>(&view, "plannerDate")->text().endsWith("  (Today)"));
        QSignalSpy dateChanged(&view, &DayPlannerView::dateChanged);
        view.setDate(kSunday);
        QCOMPARE(part<QLabel>(&view, "plannerDate")->text(), QString("Sunday, March 2, 2025"));
        // setDate emits dateChanged once, carrying the new date.
        QCOMPARE(dateChanged.size(), 1);
        QCOMPARE(dateChanged.first().first().toDate(), kSunday);
        // An invalid date is not kept; the view falls back to the current date.
        view.setDate(QDate());
        QCOMPARE(view.date(), QDate::currentDate());

        QTableWidget* grid = schedule(&view);
        // 33 rows is the all-day row plus 32 half-hour rows from 6:00 AM to 9:30 PM.
        QCOMPARE(grid->rowCount(), 33);
        QCOMPARE(grid->item(0, 0)->text(), QString("All day"));
        QCOMPARE(grid->item(5, 0)->text(), QString("8:00 AM"));
        // The 8:00 row label is bold while 8:30 is plain.
        QVERIFY(grid->item(5, 0)->font().bold());
        QVERIFY(!grid->item(6, 0)->font().bold());
        QCOMPARE(grid->item(32, 0)->text(), QString("9:30 PM"));
        // Only column 2, My Plan, is editable; the time label and calendar columns are display
        // only.
        QVERIFY(!(grid->item(3, 0)->flags() & Qt::ItemIsEditable));
        QVERIFY(!(grid->item(3, 1)->flags() & Qt::ItemIsEditable));
        QVERIFY(grid->item(3, 2)->flags() & Qt::ItemIsEditable);
        QCOMPARE(view.printMenu()->title(), QString("Print"));
    }

    void calendarLinesArePlaced()
    {
        const QString day = "2025-03-04";
        const QString sermonPath = TestEnv::dataRoot() + "/Sermons/Easter Sunrise.odt";
        // The sermon file must exist on disk before it is recorded, so a placeholder file is
        // written under the test data root.
        QVERIFY(TestEnv::writeFile(sermonPath, "x"));
        SermonLibrary::instance()->recordSermon(sermonPath, "", "", "John 20:1-18", day,
                                                        "Resurrection", 0);
        ServicePlan plan;
        plan.date = day;
        plan.title = "Morning <Worship>";
        const QString planId = ServicePlanManager::instance()->addOrUpdatePlan(plan);

        EventManager* events = EventManager::instance();
        // These events cover every branch of placement: untimed, unreadable ("noon", "24:00"),
        // before 6:00, after 21:59, on the half hour, inside one, and on another day.
        events->addOrUpdateEvent(calEvent("e1", day, "", "Set up", "Other"));
        events->addOrUpdateEvent(calEvent("e2", day, "noon", "Lunch", "", "Ann"));
        events->addOrUpdateEvent(calEvent("e3", day, "5:45 am", "Prayer walk"));
        events->addOrUpdateEvent(calEvent("e4", day, "10 pm", "Call home", "Phone Call"));
        events->addOrUpdateEvent(calEvent("e5", day, "8:00 AM", "Staff", "Meeting", "",
                                       "Bring <agenda> & minutes"));
        events->addOrUpdateEvent(calEvent("e6", day, "8:15 AM", "Hospital", "Visit", "Smith"));
        events->addOrUpdateEvent(calEvent("e7", day, "24:00", "Late"));
        events->addOrUpdateEvent(calEvent("e8", "2025-03-05", "8:00 AM", "Other day"));

        DayPlannerView view;
        view.setDate(QDate::fromString(day, Qt::ISODate));
        // Everything without a usable slot goes to row 0. Preaching and Bulletin lines come first,
        // then the event lines. The expected order matches ascending parsed minutes, with the two
        // unreadable times (-1) first in the order they were added, then 5:45 am (345) and 10 pm
        // (1320). A time that sends an event here keeps its raw text as a prefix.
        QCOMPARE(calendarLines(&view, 0),
                 QStringList({"Preaching: Easter Sunrise (John 20:1-18)",
                              "Bulletin: Morning <Worship>", "Other: Set up",
                              "noon Lunch with Ann", "24:00 Late", "5:45 am Prayer walk",
                              "10 pm Phone Call: Call home"}));
        // The 8:00 AM event starts exactly at the row's slot and shows no time, while the 8:15 AM
        // one sharing row 5 keeps its time. The person is appended after "with".
        QCOMPARE(calendarLines(&view, 5),
                 QStringList({"Meeting: Staff", "8:15 AM Visit: Hospital with Smith"}));
        QTableWidgetItem* allDay = schedule(&view)->item(0, 1);
        QCOMPARE(allDay->text(), calendarLines(&view, 0).join('\n'));
        QVERIFY(allDay->font().bold());
        QVERIFY(!schedule(&view)->item(6, 1)->font().bold());
        // RefsRole carries one reference per line, prefixed by kind, which lets a double-click
        // find the sermon, bulletin or event behind a line. Only the first three are compared.
        QCOMPARE(allDay->data(DayPlannerView::RefsRole).toStringList().mid(0, 3),
                 QStringList({"sermon:" + sermonPath, "bulletin:" + planId, "event:e1"}));
        // Only lines with extra detail get a tooltip paragraph, so row 0 holds just the sermon's
        // series. Text is HTML-escaped in tooltips, while the line text above keeps "<Worship>" as
        // written.
        QCOMPARE(allDay->toolTip(), QString("<p>Preaching: Easter "
                                            "Sunrise (John 20:1-18): Series: Resurrection</p>"));
        QCOMPARE(schedule(&view)->item(5, 1)->toolTip(),
                 QString("<p>Meeting: Staff: Bring &lt;agenda&gt; "
                         "&amp; minutes</p>"));

        // Service plans are not cleared by cleanup, so this test removes its own.
        ServicePlanManager::instance()->removePlan(planId);
    }

    void myPlanSavesAfterAPauseUnderItsOwnDay()
    {
        DayPlannerView view;
        view.setDate(QDate(2025, 4, 1));
        // Setting the text of a cell counts as an edit; changing the date stores it under the day
        // it was made on, not the new one.
        schedule(&view)->item(5, 2)->setText("Sermon prep");
        view.setDate(QDate(2025, 4, 2));
        QCOMPARE(stored(QDate(2025, 4, 1)).timeSlots.value("08:00"), QString("Sermon prep"));
        QVERIFY(stored(QDate(2025, 4, 2)).isEmpty());

        // The leading and trailing spaces are kept in the stored slot text, unlike to-do text,
        // which is trimmed on entry.
        schedule(&view)->item(0, 2)->setText("  Retreat  ");
        part<QPlainTextEdit>(&view, "plannerNotes")->setPlainText("Call the elders");
        QVERIFY(stored(QDate(2025, 4, 2)).isEmpty());
        // The save waits for a pause. Nothing is stored right after the edits, and waiting 900 ms
        // is enough for both the slot and the notes to land.
        QTest::qWait(900);
        QCOMPARE(stored(QDate(2025, 4, 2)).timeSlots.value("allday"), QString("  Retreat  "));
        QCOMPARE(stored(QDate(2025, 4, 2)).notes, QString("Call the elders"));

        // Going back to the earlier day reloads its stored plan into the grid.
        view.setDate(QDate(2025, 4, 1));
        QCOMPARE(schedule(&view)->item(5, 2)->text(), QString("Sermon prep"));
    }

    // A day of any size shows bounded lines and rows and says how many
    // more; what it cannot show or edit is stored again as it was.
    void hostileDayIsBoundedAndKept()
    {
        // Sizes chosen well past any display bound: 100 000 characters for single texts, and 2 MiB
        // of notes to exceed the notes editor's budget.
        const QString huge(100000, QLatin1Char('w'));
        const QString endless(2 * 1024 * 1024, QLatin1Char('n'));
        const int nine = PlannerTime::rowForMinutes(9 * 60);
        const int ten = PlannerTime::rowForMinutes(10 * 60);
        DayPlan plan;
        for (int i = 0; i < 2000; ++i) {
            PlannerTodo todo;
            todo.id = QString("t%1").arg(i);
            todo.text = i == 0 ? huge : QString("task %1").arg(i);
            plan.todos.append(todo);
        }
        plan.timeSlots.insert(slotKey(nine), huge);
        plan.timeSlots.insert(slotKey(ten), "short");
        plan.notes = endless;
        // The plan is written straight to the store, bypassing the view, as if it had come from
        // elsewhere.
        DayPlannerManager::instance()->setPlan(iso(kSunday), plan);
        QJsonArray events;
        // Forty events at 9:00 AM, each with huge notes, overflow the cell's line limit. Ids are
        // zero-padded to two digits, from e00 to e39.
        for (int i = 0; i < 40; ++i)
            events.append(QJsonObject{{"id", QString("e%1").arg(i, 2, 10, QLatin1Char('0'))},
                                      {"date", iso(kSunday)}, {"time", "9:00 AM"},
                                      {"title", i == 0 ? huge : QString("Visit %1").arg(i)},
                                      {"notes", huge}});
        // The events are written as raw JSON to the event store's file and then reloaded, rather
        // than added one by one.
        QVERIFY(TestEnv::writeFile(EventManager::instance()->filePath(),
                                   QJsonDocument(events).toJson()));
        EventManager::instance()->reload();
        CareManager::instance()->addOrUpdateRequest(request("r1", huge, huge, "2024-03-01"));

        DayPlannerView view;
        view.setDate(kSunday);
        QListWidget* list = todos(&view);
        // The list shows kMaxPlanningRows to-dos plus one row naming how many more are hidden:
        // 2000 − kMaxPlanningRows.
        QCOMPARE(list->count(), kMaxPlanningRows + 1);
        QCOMPARE(list->item(kMaxPlanningRows)->text(), ViewBound::moreRows(2000 - kMaxPlanningRows));
        // An oversized to-do is shortened for display but keeps its full text under EditRole. It
        // is made read-only so that an edit can never replace it with the shortened text.
        QVERIFY(list->item(0)->text().size() <= ViewBound::kItemChars + 1);
        QCOMPARE(list->item(0)->data(Qt::EditRole).toString(), huge);
        QVERIFY(!(list->item(0)->flags() & Qt::ItemIsEditable));
        QVERIFY(list->item(1)->flags() & Qt::ItemIsEditable);

        // A slot whose plan is too long behaves the same: shortened, read-only, and a tooltip
        // giving its length.
        QTableWidgetItem* slot = schedule(&view)->item(nine, 2);
        QVERIFY(slot->text().size() <= ViewBound::kItemChars + 1);
        QVERIFY(!(slot->flags() & Qt::ItemIsEditable));
        QCOMPARE(slot->toolTip(), FieldEditors::tooLongText(huge.size()));

        // Ten lines in the cell, then how many more; each line bounded.
        const QStringList lines = schedule(&view)->item(nine, 1)->text().split('\n');
        // kMaxPlannerCellLines lines fit in the cell before a final line counting the rest, here
        // 40 − kMaxPlannerCellLines.
        QCOMPARE(lines.size(), kMaxPlannerCellLines + 1);
        QCOMPARE(lines.last(), ViewBound::moreRows(40 - kMaxPlannerCellLines));
        for (const QString& line : lines)
            QVERIFY(line.size() <= ViewBound::kItemChars + 20);
        // The tooltip is capped too, even though every one of the forty events carries 100 000
        // characters of notes.
        QVERIFY(schedule(&view)->item(nine, 1)->toolTip().size() < 3 * ViewBound::kToolTipChars);

        // Prayer rows may join two bounded parts, hence the allowance of twice the item limit plus
        // a few separator characters.
        for (int i = 0; i < prayer(&view)->count(); ++i) {
            QVERIFY(prayer(&view)->item(i)->text().size() <= 2 * ViewBound::kItemChars + 4);
            QVERIFY(prayer(&view)->item(i)->toolTip().size() < 3 * ViewBound::kToolTipChars);
        }

        auto* notes = part<QPlainTextEdit>(&view, "plannerNotes");
        // Notes past the editor's budget are shown read-only, wrapping anywhere since the text has
        // no spaces. A notice gives their length.
        QVERIFY(notes->isReadOnly());
        QCOMPARE(notes->wordWrapMode(), QTextOption::WrapAnywhere);
        auto* notice = part<QLabel>(&view, "plannerNotesNotice");
        QVERIFY(!notice->isHidden());
        QCOMPARE(notice->text(), FieldEditors::tooLongText(endless.size()));

        // Another edit and a refresh store everything as it was, with the edit.
        schedule(&view)->item(ten, 2)->setText("changed");
        // A to-do is added through the input box and Return, just as a user would.
        auto* input = part<QLineEdit>(&view, "plannerTodoInput");
        input->setText("new one");
        QTest::keyClick(input, Qt::Key_Return);
        // The refresh and flush must not write back the shortened display texts; after reloading
        // from disk every hidden or read-only value is compared in full.
        view.refreshCalendarItems();
        view.flush();
        DayPlannerManager::instance()->reload();
        const DayPlan after = stored(kSunday);
        // 2000 seeded to-dos plus the new one; the first keeps its 100 000 characters, and the new
        // one is appended last.
        QCOMPARE(after.todos.size(), 2001);
        QCOMPARE(after.todos.first().text, huge);
        QCOMPARE(after.todos.at(1999).text, QString("task 1999"));
        QCOMPARE(after.todos.last().text, QString("new one"));
        QCOMPARE(after.timeSlots.value(slotKey(nine)), huge);
        QCOMPARE(after.timeSlots.value(slotKey(ten)), QString("changed"));
        QCOMPARE(after.notes, endless);

        // Notes within the editor's budget stay editable; a long run wraps anywhere.
        DayPlan small;
        // 100 000 characters are within the notes budget, so on this day the same editor turns
        // editable again and the notice hides.
        small.notes = huge;
        DayPlannerManager::instance()->setPlan(iso(kSunday.addDays(1)), small);
        view.setDate(kSunday.addDays(1));
        QVERIFY(!notes->isReadOnly());
        QVERIFY(notice->isHidden());
        QCOMPARE(notes->toPlainText(), huge);
        QCOMPARE(notes->wordWrapMode(), QTextOption::WrapAnywhere);
        // Both days are reset so the huge plan does not linger in the store for later tests.
        DayPlannerManager::instance()->setPlan(iso(kSunday), DayPlan());
        DayPlannerManager::instance()->setPlan(iso(kSunday.addDays(1)), DayPlan());
    }

    void openEditorTextIsNeverLost()
    {
        // The view is heap-allocated so it can be deleted mid-test, to show that destruction also
        // commits an open editor.
        auto* view = new DayPlannerView;
        view->show();
        view->setDate(QDate(2025, 4, 10));
        // Row 20 is slotKey(20), 06:00 plus 19 half hours, which is 15:30. The text stays in an
        // open editor and is never committed by hand.
        typeInOpenEditor(view, 20, "Counselling");
        // Changing the date commits the open editor to the old day, and the new day's cell starts
        // empty.
        view->setDate(QDate(2025, 4, 11));
        QCOMPARE(stored(QDate(2025, 4, 10)).timeSlots.value(slotKey(20)), QString("Counselling"));
        QCOMPARE(schedule(view)->item(20, 2)->text(), QString());

        // Row 3 is 07:00; deleting the view with this editor open must still store it under April
        // 11.
        typeInOpenEditor(view, 3, "Gym");
        delete view;
        QCOMPARE(stored(QDate(2025, 4, 11)).timeSlots.value(slotKey(3)), QString("Gym"));
    }

    void todosAreAddedDeletedAndMoved()
    {
        // One Ok answer is queued for each of the two message boxes the move button raises below.
        PromptAnswerer prompts;
        prompts.button(QMessageBox::Ok);
        prompts.button(QMessageBox::Ok);
        DayPlannerView view;
        view.show();
        view.setDate(kSunday);
        auto* input = part<QLineEdit>(&view, "plannerTodoInput");
        for (const QString& task : QStringList{"Call Ann", "Order <chairs> & tables", "Print bulletins"}) {
            // Surrounding spaces are trimmed when a to-do is added, and the input is cleared after
            // each entry.
            input->setText("  " + task + " ");
            QTest::keyClick(input, Qt::Key_Return);
        }
        QCOMPARE(input->text(), QString());
        // Whitespace-only input adds nothing, so the count stays at three.
        input->setText("   ");
        QTest::keyClick(input, Qt::Key_Return);
        DayPlan day = stored(kSunday);
        QCOMPARE(day.todos.size(), 3);
        QCOMPARE(day.todos.at(1).text, QString("Order <chairs> & tables"));
        for (const PlannerTodo& todo : day.todos)
            QCOMPARE(todo.id.size(), 36);
        QCOMPARE(todos(&view)->item(0)->data(Qt::UserRole).toString(), day.todos.at(0).id);

        // Checking the last to-do leaves two unfinished to be moved. The button is found by its
        // visible text.
        todos(&view)->item(2)->setCheckState(Qt::Checked);
        QPushButton* move = nullptr;
        for (QPushButton* button : view.findChildren<QPushButton*>())
            if (button->text() == "Move Unfinished to Next Day")
                move = button;
        QVERIFY(move);
        move->click();
        QCOMPARE(prompts.requests.size(), 1);
        QCOMPARE(prompts.requests.at(0).title, QString("Move Unfinished Tasks"));
        // The two unfinished to-dos leave Sunday for Monday, March 3. The checked one stays
        // behind, still marked done.
        QCOMPARE(prompts.requests.at(0).text, QString("Moved 2 task(s) to Monday, March 3."));
        day = stored(kSunday);
        QCOMPARE(day.todos.size(), 1);
        QCOMPARE(day.todos.at(0).text, QString("Print bulletins"));
        QVERIFY(day.todos.at(0).done);
        const DayPlan monday = stored(kSunday.addDays(1));
        QCOMPARE(monday.todos.size(), 2);
        QCOMPARE(monday.todos.at(0).text, QString("Call Ann"));
        QVERIFY(!monday.todos.at(0).done);
        QCOMPARE(monday.todos.at(0).id.size(), 36);
        QCOMPARE(todos(&view)->count(), 1);

        // A second press finds nothing unfinished: it only reports this, and Monday keeps its two
        // to-dos.
        move->click();
        QCOMPARE(prompts.requests.at(1).text,
                 QString("Every task on this day is already checked off."));
        QCOMPARE(stored(kSunday.addDays(1)).todos.size(), 2);

        // The Delete key removes the current to-do; the save follows the pause.
        todos(&view)->setCurrentRow(0);
        // Delete removes the current row from the list at once. The store changes only once the
        // pending save runs, which flush forces here.
        QTest::keyClick(todos(&view), Qt::Key_Delete);
        QCOMPARE(todos(&view)->count(), 0);
        view.flush();
        QVERIFY(stored(kSunday).todos.isEmpty());
        QCOMPARE(prompts.unexpected, 0);
    }

    void prayerChecklist()
    {
        // Three requests: one with no status set, one Waiting and one Answered, to show which ones
        // make the list.
        PrayerRequest open;
        open.person = "zed";
        open.request = "Healing";
        open.notes = "Room <4>";
        const QString openId = CareManager::instance()->addOrUpdateRequest(open);
        PrayerRequest other;
        other.person = "Anna";
        other.request = "Job";
        other.status = "Waiting";
        CareManager::instance()->addOrUpdateRequest(other);
        PrayerRequest answered;
        answered.person = "Bob";
        answered.request = "Visa";
        answered.status = "Answered";
        CareManager::instance()->addOrUpdateRequest(answered);
        // Events for the day feed the "Seeing today" section with the people in them.
        EventManager::instance()->addOrUpdateEvent(
            calEvent("v1", "2025-05-06", "3 PM", "Hospital", "Visit", "Carl"));
        EventManager::instance()->addOrUpdateEvent(
            calEvent("v2", "2025-05-06", "", "Lunch", "", "Dee"));

        DayPlannerView view;
        view.setDate(QDate(2025, 5, 6));
        QListWidget* list = prayer(&view);
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        // Answered requests are left out, and the open ones are ordered by person. A timed event
        // shows its time and type; an untyped one shows its title in brackets.
        QCOMPARE(texts, QStringList({"Pray for today", "Anna: Job", "zed: Healing", "Seeing today",
                                     "3 PM Carl (Visit)", "Dee (Lunch)"}));
        // Section headings are bold and cannot be checked.
        QVERIFY(!(list->item(0)->flags() & Qt::ItemIsUserCheckable));
        QVERIFY(list->item(0)->font().bold());
        // The request's notes become an HTML-escaped tooltip.
        QCOMPARE(list->item(2)->toolTip(), QString("<p>Room &lt;4&gt;</p>"));
        // A tick is stored as the request id in that day's prayedFor set, after the flush.
        list->item(2)->setCheckState(Qt::Checked);
        view.flush();
        QCOMPARE(stored(QDate(2025, 5, 6)).prayedFor, QSet<QString>({openId}));
        // Ticks belong to one day: another date shows the row unticked, and returning shows it
        // ticked again.
        view.setDate(QDate(2025, 5, 7));
        QCOMPARE(prayer(&view)->item(2)->checkState(), Qt::Unchecked);
        view.setDate(QDate(2025, 5, 6));
        QCOMPARE(prayer(&view)->item(2)->checkState(), Qt::Checked);
    }

    // A tick stays stored while its request is off the list (answered,
    // deleted, or from another computer and not here yet); unticking a row
    // drops only that row's id.
    void ticksOffTheListAreKept_data()
    {
        QTest::addColumn<QString>("fate");
        QTest::newRow("answered") << "answered";
        QTest::newRow("deleted") << "deleted";
        QTest::newRow("unknown id") << "unknown";
    }

    void ticksOffTheListAreKept()
    {
        QFETCH(QString, fate);
        const QDate day(2025, 6, 3);
        PrayerRequest kept;
        kept.person = "Ann";
        kept.request = "Surgery";
        const QString keptId = CareManager::instance()->addOrUpdateRequest(kept);
        // In the unknown case the target id exists only in the stored plan, never in the care
        // store.
        QString targetId = "from-another-computer";
        if (fate != "unknown") {
            PrayerRequest target;
            target.person = "Ben";
            target.request = "Travel";
            targetId = CareManager::instance()->addOrUpdateRequest(target);
        }
        DayPlan plan;
        plan.prayedFor = {keptId, targetId};
        DayPlannerManager::instance()->setPlan(day.toString(Qt::ISODate), plan);

        DayPlannerView view;
        view.setDate(day);
        // The target leaves the list after the view has loaded, and refreshCalendarItems rebuilds
        // the list without it.
        if (fate == "answered") {
            PrayerRequest target = CareManager::instance()->request(targetId);
            target.status = "Answered";
            CareManager::instance()->addOrUpdateRequest(target);
        } else if (fate == "deleted") {
            CareManager::instance()->removeRequest(targetId);
        }
        view.refreshCalendarItems();
        QListWidget* list = prayer(&view);
        QCOMPARE(list->item(1)->text(), QString("Ann: Surgery"));
        QCOMPARE(list->item(1)->checkState(), Qt::Checked);
        // The heading and Ann's row are all that remain; with no events there is no "Seeing today"
        // section.
        QCOMPARE(list->count(), 2);

        // An unrelated edit forces a save, which must write back the hidden target's tick along
        // with Ann's.
        part<QPlainTextEdit>(&view, "plannerNotes")->setPlainText("Called the hospital");
        view.flush();
        QCOMPARE(stored(day).notes, QString("Called the hospital"));
        QCOMPARE(stored(day).prayedFor, QSet<QString>({keptId, targetId}));

        // Unticking Ann removes only her id; the off-list target id survives.
        list->item(1)->setCheckState(Qt::Unchecked);
        view.flush();
        QCOMPARE(stored(day).prayedFor, QSet<QString>({targetId}));
        // The plan for this day is reset, since data rows of this test reuse the same date.
        DayPlannerManager::instance()->setPlan(day.toString(Qt::ISODate), DayPlan());
    }

    void doubleClickOpensEventsAndTheRowMenu()
    {
        const QString day = "2025-06-03";
        // "2:00 PM" and "14:00" both parse to 840 minutes and so share row 17. The "&" in the
        // title tests how menus show it.
        EventManager::instance()->addOrUpdateEvent(calEvent("m1", day, "2:00 PM", "Tea & Talk", "Meeting"));
        EventManager::instance()->addOrUpdateEvent(calEvent("m2", day, "14:00", "Board", "Meeting"));
        EventManager::instance()->addOrUpdateEvent(calEvent("m3", day, "9:00 AM", "Study"));
        DayPlannerView view;
        view.show();
        view.setDate(QDate::fromString(day, Qt::ISODate));
        QSignalSpy changed(&view, &DayPlannerView::calendarChanged);

        // One line: the event dialog opens at once.
        ModalAnswerer modal;
        // Row 7 is 09:00 and holds one line, so a double-click opens the edit dialog directly,
        // with no menu.
        modal.fillAndAccept({{"titleEdit", "Study hour"}});
        emit schedule(&view)->cellDoubleClicked(7, 1);
        QCOMPARE(modal.titles, QStringList({"Edit Event"}));
        QCOMPARE(EventManager::instance()->event("m3").title, QString("Study hour"));
        QCOMPARE(changed.size(), 1);
        // The renamed event now shows as a Meeting line; calendarChanged fires once for the saved
        // edit.
        QCOMPARE(calendarLines(&view, 7), QStringList({"Meeting: Study hour"}));

        // Two lines at one time: the row menu, "&" shown as itself.
        modal.triggerAction("Edit \"Meeting: Board\"...");
        modal.fillAndAccept({{"personEdit", "Elders"}});
        emit schedule(&view)->cellDoubleClicked(17, 1);
        QCOMPARE(modal.pending(), 0);
        QCOMPARE(modal.menus.size(), 1);
        // Two lines at one time give a menu with one Edit entry per line, plus Add at the row's
        // time. The "&" is doubled so Qt does not treat it as a mnemonic.
        QCOMPARE(modal.menus.at(0), QStringList({"Edit \"Meeting: Tea && Talk\"...",
                                                 "Edit \"Meeting: Board\"...",
                                                 "Add Event at 2:00 PM..."}));
        QCOMPARE(EventManager::instance()->event("m2").person, QString("Elders"));
        QCOMPARE(changed.size(), 2);
        QVERIFY(modal.failures.isEmpty());
        QCOMPARE(modal.unexpected, 0);
    }

    void eventsDeletedElsewhereAreNotStoredAgain()
    {
        const QString day = "2025-06-10";
        EventManager::instance()->addOrUpdateEvent(calEvent("g1", day, "9:00 AM", "Gone soon"));
        DayPlannerView view;
        view.show();
        view.setDate(QDate::fromString(day, Qt::ISODate));
        // The spy checks that neither case below reports a calendar change.
        QSignalSpy changed(&view, &DayPlannerView::calendarChanged);

        // Deleted while its dialog was open.
        ModalAnswerer modal;
        // The event is removed while its dialog is open; accepting afterwards must not write it
        // back.
        modal.then([](QWidget* dialog) {
            EventManager::instance()->removeEvent("g1");
            static_cast<QDialog*>(dialog)->accept();
        });
        emit schedule(&view)->cellDoubleClicked(7, 1);
        QCOMPARE(modal.pending(), 0);
        QVERIFY(EventManager::instance()->event("g1").id.isEmpty());
        QVERIFY(calendarLines(&view, 7).isEmpty());

        // Deleted before its line was opened: no dialog, the line goes.
        EventManager::instance()->addOrUpdateEvent(calEvent("g2", day, "9:00 AM", "Gone too"));
        // The refresh shows the line, and the event is then removed behind the view's back,
        // leaving that line stale.
        view.refreshCalendarItems();
        EventManager::instance()->removeEvent("g2");
        emit schedule(&view)->cellDoubleClicked(7, 1);
        // The short wait gives any dialog a chance to appear. None does, so the titles count stays
        // 1, and the stale line is dropped.
        QTest::qWait(100);
        QCOMPARE(modal.titles.size(), 1);
        QVERIFY(EventManager::instance()->event("g2").id.isEmpty());
        QVERIFY(calendarLines(&view, 7).isEmpty());
        QCOMPARE(changed.size(), 0);
        QCOMPARE(modal.unexpected, 0);
    }

    void contextMenuAddsEventsAndClearsPlans()
    {
        const QDate date(2025, 6, 17);
        DayPlannerView view;
        view.show();
        view.setDate(date);
        QTableWidget* grid = schedule(&view);
        // The menu is requested at the centre of the row's label cell, so the row must be scrolled
        // into view first.
        auto menuAt = [grid](int row) {
            emit grid->customContextMenuRequested(grid->visualItemRect(grid->item(row, 0)).center());
        };

        ModalAnswerer modal;
        QString offeredTime;
        // Row 18 is 06:00 plus 17 half hours, which is 14:30. Its Add action offers that time in
        // the dialog's time field.
        modal.triggerAction("Add Event at 2:30 PM...");
        modal.then([&offeredTime](QWidget* dialog) {
            offeredTime = dialog->findChild<QLineEdit*>("timeEdit")->text();
            dialog->findChild<QLineEdit*>("titleEdit")->setText("Wedding rehearsal");
            static_cast<QDialog*>(dialog)->accept();
        });
        grid->scrollToItem(grid->item(18, 0));
        menuAt(18);
        QCOMPARE(offeredTime, QString("2:30 PM"));
        QList<CalendarEvent> all = EventManager::instance()->allEvents();
        QCOMPARE(all.size(), 1);
        // The new event is stored on the view's date with the offered time, and it appears under
        // row 18 as a Meeting.
        QCOMPARE(all.at(0).time, QString("2:30 PM"));
        QCOMPARE(all.at(0).date, QString("2025-06-17"));
        QCOMPARE(calendarLines(&view, 18), QStringList({"Meeting: Wedding rehearsal"}));

        // All day: no time; an empty title is refused.
        PromptAnswerer prompts;
        // A whitespace-only title is refused with a message, which is answered by this Ok. No
        // event is added.
        prompts.button(QMessageBox::Ok);
        modal.triggerAction("Add Event This Day...");
        modal.fillAndAccept({{"titleEdit", "   "}});
        grid->scrollToItem(grid->item(0, 0));
        menuAt(0);
        QCOMPARE(prompts.requests.size(), 1);
        QCOMPARE(prompts.requests.at(0).title, QString("Title Required"));
        QCOMPARE(prompts.requests.at(0).text, QString("Please give the event a title."));
        QCOMPARE(EventManager::instance()->allEvents().size(), 1);

        modal.triggerAction("Add Event This Day...");
        modal.fillAndAccept({{"titleEdit", "Fast"}});
        // From the all-day row the new event gets an empty time.
        menuAt(0);
        all = EventManager::instance()->allEvents();
        QCOMPARE(all.size(), 2);
        for (const CalendarEvent& e : all)
            if (e.title == "Fast")
                QCOMPARE(e.time, QString());

        // "Clear My Plan for This Time" only where there is a plan.
        grid->item(0, 2)->setText("Quiet day");
        // The Clear action appears only when the row has plan text, which the line above supplies.
        // It empties the cell, and after flush the slot key is gone from the stored plan.
        modal.triggerAction("Clear My Plan for This Time");
        menuAt(0);
        QCOMPARE(grid->item(0, 2)->text(), QString());
        view.flush();
        QVERIFY(!stored(date).timeSlots.contains("allday"));
        // The last menu lists edit entries for the row's events first, then Add, then Clear.
        QCOMPARE(modal.menus.last(), QStringList({"Edit \"Meeting: Fast\"...", "Add Event This Day...",
                                                  "Clear My Plan for This Time"}));
        QVERIFY(modal.failures.isEmpty());
        QCOMPARE(modal.pending(), 0);
        QCOMPARE(modal.unexpected, 0);
    }

    void reloadAfterSync()
    {
        const QDate date(2025, 7, 1);
        const QString iso = date.toString(Qt::ISODate);
        DayPlannerManager* store = DayPlannerManager::instance();
        DayPlannerView view;
        view.show();
        view.setDate(date);
        QTableWidget* grid = schedule(&view);

        // Nothing pending: the synced day is shown, focus or not.
        DayPlan synced;
        // Row 7's slot key is 09:00; the store is changed directly, as a sync from another machine
        // would.
        synced.timeSlots.insert("09:00", "From the laptop");
        store->setPlan(iso, synced);
        // Focus on the grid does not hold back the reload when nothing is pending.
        grid->setFocus();
        view.reloadPlan();
        QCOMPARE(grid->item(7, 2)->text(), QString("From the laptop"));

        // An untouched open editor keeps nothing stale either.
        typeInOpenEditor(&view, 7, "From the laptop");
        // The open editor holds the same text as the store, so it counts as untouched and the
        // newer synced value replaces it.
        synced.timeSlots.insert("09:00", "Changed again");
        store->setPlan(iso, synced);
        view.reloadPlan();
        QCOMPARE(grid->item(7, 2)->text(), QString("Changed again"));
        QCOMPARE(store->plan(iso).timeSlots.value("09:00"), QString("Changed again"));

        // Text typed in an open editor wins over the synced day.
        typeInOpenEditor(&view, 8, "Typed here");
        // Row 8 is 09:30; the typed, uncommitted text is stored over the synced value on reload.
        synced.timeSlots.insert("09:30", "Synced there");
        store->setPlan(iso, synced);
        view.reloadPlan();
        QCOMPARE(store->plan(iso).timeSlots.value("09:30"), QString("Typed here"));

        // A pending edit is kept and stored.
        grid->item(9, 2)->setText("Pending");
        // Row 9 is 10:00. An edited cell still waiting for its save outranks the synced value,
        // which is overwritten in the store.
        synced = store->plan(iso);
        synced.timeSlots.insert("10:00", "Lost race");
        store->setPlan(iso, synced);
        view.reloadPlan();
        QCOMPARE(store->plan(iso).timeSlots.value("10:00"), QString("Pending"));
        QCOMPARE(grid->item(9, 2)->text(), QString("Pending"));

        // Reloading the shown day keeps the notes cursor where it was.
        auto* notes = part<QPlainTextEdit>(&view, "plannerNotes");
        // The notes are stored first so that the reload below changes only their ending; the
        // cursor at 3 must stay put.
        notes->setPlainText("abc def");
        view.flush();
        QTextCursor cursor = notes->textCursor();
        cursor.setPosition(3);
        notes->setTextCursor(cursor);
        synced = store->plan(iso);
        synced.notes = "abc def ghi";
        store->setPlan(iso, synced);
        view.reloadPlan();
        QCOMPARE(notes->toPlainText(), QString("abc def ghi"));
        QCOMPARE(notes->textCursor().position(), 3);
    }

    void theme()
    {
        DayPlannerView view;
        // No style sheet is set until applyTheme is called.
        QVERIFY(view.styleSheet().isEmpty());
        // Theme index 2 gives the white-background sheet, compared whole through hasLookAndFocus.
        view.applyTheme(2);
        QVERIFY(hasLookAndFocus(
            view.styleSheet(),
            QString("QLabel#plannerDate { font-size: 16px; font-weight: bold; color: #333333; "
                    "padding: 0 6px; }"
                    "QLabel#plannerSection { font-size: 13px; font-weight: bold; color: "
                    "#0062a3; padding: 4px 0 2px 0; }"
                    "QLabel#plannerHint { color: #666666; font-size: 11px; }"
                    "QTableWidget, QListWidget, QPlainTextEdit, QLineEdit { background-color: "
                    "#ffffff; color: #333333; border: 1px solid #cccccc; font-size: 13px; }"
                    "QTableWidget { gridline-color: #cccccc; }"
                    "QTableWidget::item:selected, QListWidget::item:selected { "
                    "background-color: #cce8ff; color: #333333; }"
                    "QHeaderView::section { background-color: #e8e8e8; color: #333333; "
                    "border: none; border-right: 1px solid #cccccc; padding: 4px; }"
                    "QListWidget::item { padding: 4px; }"
                    "QPushButton { background-color: #e8e8e8; color: #333333; border: 1px "
                    "solid #cccccc; padding: 5px 10px; border-radius: 3px; }"
                    "QPushButton:hover { background-color: #cce8ff; }"
                    "QListWidget::indicator { width: 12px; height: 12px; border: 1px solid "
                    "#333333; background-color: #ffffff; border-radius: 2px; }"
                    "QListWidget::indicator:checked { padding: 2px; background-clip: content; "
                    "background-color: #007acc; }")));
        // Theme index 0 swaps in darker colours; only two fragments are checked.
        view.applyTheme(0);
        QVERIFY(view.styleSheet().contains("background-color: #252526; color: #d4d4d4; border: "
                                           "1px solid #444444"));
        QVERIFY(view.styleSheet().contains("QHeaderView::section { background-color: #2d2d2d"));
    }
};

QTEST_MAIN(TestDayPlannerView)
#include "tst_dayplannerview.moc"
