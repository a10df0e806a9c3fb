/*
 * Checks how the day planner is turned into printable pages, for one locale at a time. It covers
 * the HTML that DayPlannerView and PlannerPages build, the character, row and line budgets that
 * cut long content, and PDF output through both the save prompt and the real print dialog.
 * initTestCase seeds the store once through writeFixtureDay, and later tests read that data
 * through kWednesday and kNotesDay, so those days must not be changed. PromptAnswerer and
 * ModalAnswerer answer dialogs from queues that are filled before each output call. PDF results
 * are read back with the poppler command-line tools, and a test skips when they are missing.
 */
#include "modalanswerer.h"
#include "promptanswerer.h"
#include "testenv.h"

#include "core/storefile.h"
#include "planning/caremanager.h"
#include "planning/dayplannermanager.h"
#include "planning/dayplannerview.h"
#include "planning/eventmanager.h"
#include "planning/plannerpages.h"
#include "planning/planningbounds.h"
#include "core/viewbound.h"

#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextDocument>
#include <QtTest>

// Runs under en_US (week from Sunday, Letter, 12-hour times) and, as its
// second entry, under en_GB (week from Monday, A4, 24-hour times).
namespace {

// 2025-03-05 is a Wednesday, so a week starting on Sunday runs March 2 to 8, and one starting on
// Monday runs March 3 to 9.
const QDate kWednesday(2025, 3, 5);
// This day holds only notes: 300 'n' characters and then an 'X', so a page that cuts at 300
// characters hides the 'X'.
const QDate kNotesDay(2025, 3, 20);

// Picks which of the two sets of expectations applies; initTestCase rejects any locale other than
// en_US and en_GB.
bool american()
{
    return QLocale::system().name() == QLatin1String("en_US");
}

// Returns an empty string when the program fails to finish within 30 seconds or exits with a
// nonzero code, so a broken tool makes the later contains-checks fail instead of crashing. Only
// standard output is kept.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// "-" sends the extracted text to standard output, and UTF-8 keeps characters such as the ballot
// boxes and the en dash intact.
QString pdfText(const QString& path)
{
    return run("pdftotext", {"-enc", "UTF-8", path, "-"});
}

// Zeros mean pdfinfo's output was not parsed, so the comparisons on pages and size then fail.
struct PdfInfo {
    int pages = 0;
    double width = 0;
    double height = 0;
};

// Parses pdfinfo's text. For example, "Page size: 612 x 792 pts" gives a width of 612 and a height
// of 792. A failed run leaves every field at zero.
PdfInfo pdfInfo(const QString& path)
{
    PdfInfo info;
    const QString text = run("pdfinfo", {path});
    const QRegularExpressionMatch pages = QRegularExpression("Pages:\\s+(\\d+)").match(text);
    const QRegularExpressionMatch size =
        QRegularExpression("Page size:\\s+([\\d.]+) x ([\\d.]+) pts").match(text);
    if (pages.hasMatch())
        info.pages = pages.captured(1).toInt();
    if (size.hasMatch()) {
        info.width = size.captured(1).toDouble();
        info.height = size.captured(2).toDouble();
    }
    return info;
}

// Takes the text from the first occurrence of the heading up to the next "</table>", so row counts
// stay inside one section. Callers pass headings that the page must contain.
QString section(const QString& html, const QString& from)
{
    const int start = html.indexOf(from);
    return html.mid(start, html.indexOf("</table>", start) - start);
}

// Builds an event with only the fields these tests read; person defaults to empty for events that
// name no one.
CalendarEvent calEvent(const QString& id, const QString& date, const QString& time,
                       const QString& title, const QString& type, const QString& person = {})
{
    CalendarEvent e;
    e.id = id;
    e.date = date;
    e.time = time;
    e.title = title;
    e.type = type;
    e.person = person;
    return e;
}

// The fixture day: events at 8:00, 9:30, 9:45 and 14:00, plans at All day and
// 14:30, five to-dos (one done), notes and two prayer requests.
void writeFixtureDay()
{
    // The ISO date, "2025-03-05", is the key for both the events and the plan.
    const QString day = kWednesday.toString(Qt::ISODate);
    EventManager* events = EventManager::instance();
    // Times are stored as 12-hour text in both locales. The '<' and '&' in titles check that pages
    // escape markup and that a PDF shows the plain characters.
    events->addOrUpdateEvent(calEvent("e1", day, "8:00 AM", "Breakfast <club> & co", "Meeting"));
    events->addOrUpdateEvent(calEvent("e2", day, "9:30 AM", "Staff", "Meeting"));
    // At 9:45 this event shares the 9:00 week cell and the 9:30 day row with e2, so it is printed
    // with its own time.
    events->addOrUpdateEvent(calEvent("e3", day, "9:45 AM", "Hospital", "Visit", "Smith"));
    events->addOrUpdateEvent(calEvent("e4", day, "2:00 PM", "Elders", "Meeting"));

    PrayerRequest ann;
    ann.person = "Ann";
    ann.request = "Surgery & recovery";
    // The returned id is what prayedFor takes, which makes Ann ticked and bob unticked.
    const QString annId = CareManager::instance()->addOrUpdateRequest(ann);
    PrayerRequest bob;
    bob.person = "bob";
    bob.request = "New job";
    CareManager::instance()->addOrUpdateRequest(bob);

    // Keys "allday" and "14:30" test the all-day row and a half-hour slot that falls inside the
    // 14:00 hour on the week page.
    DayPlan plan;
    plan.timeSlots.insert("allday", "Fasting");
    plan.timeSlots.insert("14:30", "Write <sermon> & pray");
    for (const QString& text : QStringList{"Call the printer", "Visit Mrs. Lee", "Order chairs",
                                           "Email youth team", "Buy candles"}) {
        PlannerTodo todo;
        todo.text = text;
        // Exactly one to-do is done, so only it shows the ticked box.
        todo.done = text == "Visit Mrs. Lee";
        plan.todos.append(todo);
    }
    // The newline must become a line break on the day page.
    plan.notes = "Bring the keys\nLock up at 9";
    plan.prayedFor.insert(annId);
    DayPlannerManager::instance()->setPlan(day, plan);

    DayPlan notes;
    // 301 characters, which notesAreCutOnTheWeekPageOnly uses to tell the week page's cut from the
    // day page's whole text.
    notes.notes = QString(300, QLatin1Char('n')) + "X";
    DayPlannerManager::instance()->setPlan(kNotesDay.toString(Qt::ISODate), notes);
}

} // namespace

class TestPlannerPrinting : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        const QString locale = QLocale::system().name();
        // Fails early on an unexpected locale, since every locale-dependent expectation below has
        // only these two branches.
        QVERIFY2(locale == "en_US" || locale == "en_GB", qPrintable(locale));
        writeFixtureDay();
    }

    void weekRunsFromTheLocalesFirstDay()
    {
        DayPlannerView view;
        const QString html = view.weekHtml(kWednesday, false);
        QStringList headings;
        // Day columns are matched by their 13% width, which skips the time column.
        const QRegularExpression th("<th width='13%'>([^<]*)</th>");
        for (auto it = th.globalMatch(html); it.hasNext();)
            headings << it.next().captured(1);
        if (american()) {
            QCOMPARE(headings, QStringList({"Sun 3/2", "Mon 3/3", "Tue 3/4", "Wed 3/5", "Thu 3/6",
                                            "Fri 3/7", "Sat 3/8"}));
            QVERIFY(html.contains("<h1 style='font-size: 13pt;'>Week of March 2 \u2013 March 8, "
                                  "2025</h1>"));
        } else {
            QCOMPARE(headings, QStringList({"Mon 3/3", "Tue 3/4", "Wed 3/5", "Thu 3/6", "Fri 3/7",
                                            "Sat 3/8", "Sun 3/9"}));
            QVERIFY(html.contains("<h1 style='font-size: 13pt;'>Week of March 3 \u2013 March 9, "
                                  "2025</h1>"));
        }
        // A filled week page is set at 7pt and a blank one at 10pt.
        QVERIFY(html.contains("<body style='font-size: 7pt;'>"));

        // A blank page ignores the store: it has full weekday names, a line to write the week on,
        // and no events or plans.
        const QString blank = view.weekHtml(kWednesday, true);
        QVERIFY(blank.contains("Week of ______________________________"));
        QVERIFY(blank.contains("<body style='font-size: 10pt;'>"));
        QVERIFY(blank.contains(american() ? "<th width='13%'>Sunday</th>"
                                          : "<th width='13%'>Monday</th>"));
        QVERIFY(!blank.contains("Staff"));
        QVERIFY(!blank.contains("Fasting"));
    }

    void weekCellsTakeHalfHourPrefixes()
    {
        DayPlannerView view;
        const QString html = view.weekHtml(kWednesday, false);
        // Splitting the row on "<td>" leaves the time cell, whose tag carries a class, in element
        // 0, so Wednesday is element column+1.
        const int column = american() ? 3 : 2; // Wednesday, counted from 0
        auto cellOf = [&html, column](const QString& rowLabel) {
            // The row is found by its time label. The cell's closing tag is stripped so the
            // comparison sees only its content.
            const int start = html.indexOf("<tr><td class='time'>" + rowLabel + "</td>");
            const QString row = html.mid(start, html.indexOf("</tr>", start) - start);
            return row.split("<td>").value(column + 1).remove("</td>");
        };
        const QString nine = american() ? "9:00 AM" : "09:00";
        const QString halfNine = american() ? "9:30 AM" : "09:30";
        // An item off the hour gets a time prefix inside the hour cell. The first prefix follows
        // the locale's format, while 9:45 AM is expected as the stored text in both locales.
        // Calendar events are bold.
        QCOMPARE(cellOf(nine),
                 "<b>" + halfNine + " Meeting: Staff</b><br><b>9:45 AM Visit: Hospital with Smith</b>");
        // An event on the hour gets no prefix. The 14:30 plan gets one, and it is escaped and not
        // bold.
        QCOMPARE(cellOf(american() ? "2:00 PM" : "14:00"),
                 QString("<b>Meeting: Elders</b><br>") + (american() ? "2:30 PM" : "14:30")
                     + " Write &lt;sermon&gt; &amp; pray");
        QCOMPARE(cellOf(american() ? "8:00 AM" : "08:00"),
                 QString("<b>Meeting: Breakfast &lt;club&gt; &amp; co</b>"));
        QVERIFY(html.contains("<td>Fasting</td>"));
        // Undone to-dos show U+2610 and done ones show U+2611, in stored order.
        QVERIFY(html.contains("\u2610 Call the printer<br>\u2611 Visit Mrs. Lee<br>"));
    }

    // A print shows every field whole up to its budget, runs broken, and
    // kMaxPlanningRows rows of a kind, then how many more.
    void printsAreBounded()
    {
        PlannerDay day;
        day.date = QDate(2025, 3, 21);
        day.plan.notes = QString(100000, QLatin1Char('n'));
        for (int i = 0; i < 2000; ++i) {
            PlannerTodo todo;
            todo.text = QString("task %1").arg(i);
            day.plan.todos.append(todo);
        }
        for (int i = 0; i < 2000; ++i) {
            CalendarItem item;
            item.text = QString("event %1").arg(i);
            day.items.append(item);
        }
        // Notes set exactly at the print budget must appear whole. The earlier 100,000-character
        // notes are replaced before any page is built.
        day.plan.notes = QString(kMaxPrintFieldChars, QLatin1Char('n'));
        const QString html = PlannerPages::dayHtml(day, false);
        // Zero-width spaces break the long run for layout. Removing them shows that every
        // character is still there.
        QVERIFY(html.contains(QChar(0x200B)));
        const QString whole = QString(html).remove(QChar(0x200B));
        // (Searched for by where the notes start: a search for a long needle
        // of one repeated letter takes quadratic time.)
        const qsizetype notesAt = whole.indexOf("<tr><td>nnn") + 8;
        QVERIFY(notesAt > 8);
        QCOMPARE(whole.mid(notesAt, day.plan.notes.size() + 10), day.plan.notes + "</td></tr>");
        // To-dos and events are each limited to kMaxPlanningRows rows; these checks take that to
        // be 500, since 0 through 499 are shown and 500 is not.
        QVERIFY(whole.contains("task 499<"));
        QVERIFY(!whole.contains("task 500<"));
        QVERIFY(whole.contains("event 499<"));
        QVERIFY(!whole.contains("event 500<"));
        // The "more rows" line appears twice: once for the to-dos and once for the events.
        QCOMPARE(whole.count(ViewBound::moreRows(2000 - kMaxPlanningRows)), 2);

        // Past a field's budget, the field is cut. (The page's own words
        // hold some "m" too.)
        day.plan.notes = QString("x");
        // The count of 'm' on a page whose notes contain none, subtracted below so that only the
        // notes' 'm's are counted.
        const qsizetype pageMs = PlannerPages::dayHtml(day, false).count(QLatin1Char('m'));
        day.plan.notes = QString(kMaxPlannerFieldChars + 10, QLatin1Char('m'));
        const QString cut = PlannerPages::dayHtml(day, false).remove(QChar(0x200B));
        // The notes are cut to exactly kMaxPrintFieldChars characters.
        QCOMPARE(cut.count(QLatin1Char('m')) - pageMs, qsizetype(kMaxPrintFieldChars));
        QVERIFY(cut.contains(QString(10, QLatin1Char('m')) + QChar(0x2026)));

        // The week builder takes a list of days and applies the same per-day row limit.
        const QString week = PlannerPages::weekHtml({day}, false).remove(QChar(0x200B));
        QVERIFY(week.contains("task 499<"));
        QVERIFY(!week.contains("task 500<"));
    }

    // One pasted field of a mebibyte (sentences, as typed) in the store: the
    // page shows its first kMaxPrintFieldChars characters and "…", a page of
    // many such fields at most kMaxPrintChars of them, and the store keeps
    // every field whole.
    void aLongFieldIsCutOnThePage_data()
    {
        // Two switches: the week page instead of the day page, and many long fields instead of
        // one.
        QTest::addColumn<bool>("week");
        QTest::addColumn<bool>("everyField");
        QTest::newRow("day, notes") << false << false;
        QTest::newRow("day, every field") << false << true;
        QTest::newRow("week, a to-do") << true << false;
        QTest::newRow("week, every field") << true << true;
    }

    void aLongFieldIsCutOnThePage()
    {
        QFETCH(bool, week);
        QFETCH(bool, everyField);
        const QDate date(2025, 4, 9);
        const QString key = date.toString(Qt::ISODate);
        QString text;
        // Builds about a mebibyte of varied sentences, so the text does not collapse into one
        // repeated run.
        for (int i = 0; text.size() < 1048576; ++i)
            text += QString("Sentence %1 of a request pasted whole. ").arg(i);

        DayPlan plan;
        PlannerTodo todo;
        todo.text = text;
        plan.todos.append(todo);
        // Only the "week, a to-do" row leaves the notes short, so just one long field reaches the
        // week page.
        plan.notes = everyField || !week ? text : QString("short");
        // With every field long there are nine such fields: notes, two time slots, two to-dos and
        // four 10:00 events. This is enough for the page-wide limit to apply.
        if (everyField) {
            plan.timeSlots.insert("allday", text);
            plan.timeSlots.insert("09:00", text);
            plan.todos.append(todo);
            for (int i = 0; i < 4; ++i)
                EventManager::instance()->addOrUpdateEvent(
                    calEvent(QString("long%1").arg(i), key, "10:00 AM", text, "Meeting"));
        }
        DayPlannerManager::instance()->setPlan(key, plan);
        const QString file = TestEnv::dataRoot() + "/Calendar/day_planner.json";
        // Waits for pending saves so that the snapshot is taken after setPlan's write has
        // finished.
        StoreFile::waitForWrites();
        const QByteArray stored = TestEnv::readFile(file);

        DayPlannerView view;
        const QString html = week ? view.weekHtml(date, false) : view.dayHtml(date, false);
        QTextDocument document;
        // The page is rendered to plain text so that markup and entities do not count toward the
        // sizes compared.
        document.setHtml(html);
        const QString shown = document.toPlainText().remove(QChar(0x200B));
        if (everyField) {
            // The page total reaches kMaxPrintChars but may exceed it by up to 4,000 characters of
            // headings and labels.
            QVERIFY2(shown.size() <= kMaxPrintChars + 4000,
                     qPrintable(QString::number(shown.size())));
            QVERIFY(shown.size() >= kMaxPrintChars);
        } else {
            // One long field shows its first kMaxPrintFieldChars characters followed by "…", and
            // never one more character.
            QVERIFY(shown.contains(text.left(kMaxPrintFieldChars) + QChar(0x2026)));
            QVERIFY(!shown.contains(text.left(kMaxPrintFieldChars + 1)));
        }

        // The store holds every field as it was typed.
        StoreFile::waitForWrites();
        // Building the page must not rewrite the store. Reloading then proves that the full text
        // round-trips.
        QCOMPARE(TestEnv::readFile(file), stored);
        DayPlannerManager::instance()->reload();
        QCOMPARE(DayPlannerManager::instance()->plan(key).todos.value(0).text, text);
        QCOMPARE(DayPlannerManager::instance()->plan(key).notes, plan.notes);
        // The long events are removed so that later outputs do not carry them. The plan stays
        // under its own date, which no other test reads.
        for (int i = 0; i < 4; ++i)
            EventManager::instance()->removeEvent(QString("long%1").arg(i));
    }

    // A print counts lines as it counts characters: LF, CR, CR LF, U+2028
    // and U+2029 each end one; a field shows its first 1,000 lines, a print
    // 2,500 in all (each field's first line is its row), cut with "…".
    void printFieldsCountLines_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("shown");
        // Builds n one-letter lines, cycling a to z, joined by the given line end with none after
        // the last.
        const auto lines = [](int n, const QString& end) {
            QStringList letters;
            for (int i = 0; i < n; ++i)
                letters << QString(QChar('a' + i % 26));
            return letters.join(end);
        };
        for (const QString& end : {"\n", "\r", "\r\n", "\u2028", "\u2029"}) {
            // The row name is the hex of the line end's UTF-8 bytes; for example, CR LF gives
            // "0d0a".
            const QString name = QString(end).toUtf8().toHex();
            QTest::newRow(qPrintable("1,000 lines, " + name))
                << QStringList{lines(1000, end)} << QStringList{lines(1000, end)};
            QTest::newRow(qPrintable("1,001 lines, " + name))
                << QStringList{lines(1001, end)} << QStringList{lines(1000, end) + "\u2026"};
        }
        // A trailing line end starts a 1,001st line, so the field is cut.
        QTest::newRow("a line end at the end")
            << QStringList{lines(1000, "\n") + "\n"} << QStringList{lines(1000, "\n") + "\u2026"};
        const QString thousand = lines(10000, "\n");
        // Only lines after each field's first line count toward the 2,500: 999 + 999 + 502 =
        // 2,500. The fourth and fifth fields therefore show only their first line, then "…".
        QTest::newRow("five fields of 10,000 lines")
            << QStringList(5, thousand)
            << QStringList{lines(1000, "\n") + "\u2026", lines(1000, "\n") + "\u2026",
                           lines(503, "\n") + "\u2026", "a\u2026", "a\u2026"};
        // 3,000 one-line fields all show whole, because their first lines are rows and are not
        // counted as lines.
        QTest::newRow("one-line fields are rows")
            << QStringList(3000, "x") << QStringList(3000, "x");
    }

    void printFieldsCountLines()
    {
        QFETCH(QStringList, fields);
        QFETCH(QStringList, shown);
        // One PrintFields object carries its budget across its take calls, so the order of the
        // fields decides which ones get cut.
        PrintFields print;
        QStringList got;
        for (const QString& field : fields)
            got << print.take(field);
        QCOMPARE(got, shown);
    }

    // Five items of 10,000 one-letter lines, day notes of 10,000 lines (a
    // synced store): the PDF is made at once, cut with "…" where the lines
    // run out, and the store is left as it was.
    void manyShortLinesArePrintedCut()
    {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QStringList numbered;
        for (int i = 0; i < 10000; ++i)
            numbered << QString("L%1").arg(i);
        const QDate date(2025, 6, 12);
        const QString key = date.toString(Qt::ISODate);
        DayPlan plan;
        // Ten thousand numbered lines, L0 to L9999, make it possible to see exactly where the cut
        // falls.
        plan.notes = numbered.join("\n");
        DayPlannerManager::instance()->setPlan(key, plan);
        StoreFile::waitForWrites();
        const QString file = TestEnv::dataRoot() + "/Calendar/day_planner.json";
        const QByteArray stored = TestEnv::readFile(file);

        const QString pdf = TestEnv::workDir() + "/lines.pdf";
        PromptAnswerer prompts;
        // Queues the path that the save prompt will return.
        prompts.text(pdf);
        DayPlannerView view;
        view.setDate(date);
        // Not blank, and the third argument set to true: the day is saved as a PDF through the
        // save prompt instead of the print dialog.
        view.output(DayPlannerView::Day, false, true);
        QCOMPARE(prompts.requests.size(), 1);
        const QString text = pdfText(pdf);
        // The first 1,000 lines, L0 to L999, are printed and end with "…".
        QVERIFY2(text.contains("L999\u2026"), qPrintable(text.right(200)));
        QVERIFY(!text.contains("L1000"));
        StoreFile::waitForWrites();
        QCOMPARE(TestEnv::readFile(file), stored);
        QCOMPARE(prompts.unexpected, 0);
    }

    void notesAreCutOnTheWeekPageOnly()
    {
        DayPlannerView view;
        const QString notes = QString(300, QLatin1Char('n'));
        // A run this long is broken for the page; the characters all stay.
        const auto unbroken = [](QString html) { return html.remove(QChar(0x200B)); };
        const QString week = unbroken(view.weekHtml(kNotesDay, false));
        // The week page cuts the notes to their first 300 characters plus "…", while the day page
        // keeps all 301.
        QVERIFY(week.contains("<td>" + notes + "\u2026</td>"));
        QVERIFY(!week.contains(notes + "X"));
        QVERIFY(unbroken(view.dayHtml(kNotesDay, false)).contains("<tr><td>" + notes + "X</td></tr>"));
    }

    void dayPageLines()
    {
        DayPlannerView view;
        const QString html = view.dayHtml(kWednesday, false);
        const QString emptyLine = "<tr><td>\u2610 &nbsp;</td></tr>";
        QCOMPARE(section(html, "To-Do</h3>").count("<tr>"), 8);
        QCOMPARE(section(html, "To-Do</h3>").count(emptyLine), 3);
        QVERIFY(html.contains("<tr><td>\u2611 Visit Mrs. Lee</td></tr>"));
        // Two prayer requests take four rows in their section.
        QCOMPARE(section(html, "Prayer &amp; Care</h3>").count("<tr>"), 4);
        QVERIFY(html.contains("<tr><td>\u2611 <b>Ann:</b> Surgery &amp; recovery</td></tr>"));
        QVERIFY(html.contains("<tr><td>\u2610 <b>bob:</b> New job</td></tr>"));
        QVERIFY(html.contains("<tr><td>Bring the keys<br>Lock up at 9</td></tr>"));
        // The 9:30 row's calendar span holds both events. The first takes the row's label as its
        // time, and the second keeps its own time.
        QVERIFY(html.contains(
            QString("<tr><td class='time'>%1</td><td><span class='cal'>Meeting: Staff<br>9:45 AM "
                    "Visit: Hospital with Smith</span></td></tr>")
                .arg(american() ? "9:30 AM" : "09:30")));
        QVERIFY(html.contains("<tr><td class='time hour'>All day</td><td>Fasting</td></tr>"));
        QVERIFY(html.contains(
            QString("<tr><td class='time'>%1</td><td>Write &lt;sermon&gt; &amp; pray</td></tr>")
                .arg(american() ? "2:30 PM" : "14:30")));

        // A day with no plan shows four empty to-do lines and ten empty note lines.
        const QString empty = view.dayHtml(kWednesday.addDays(60), false);
        QCOMPARE(section(empty, "To-Do</h3>").count(emptyLine), 4);
        QCOMPARE(section(empty, "Notes</h3>").count("<tr><td>&nbsp;</td></tr>"), 10);

        // The blank day page has a line to write the date on, 12 to-do lines and 8 prayer lines.
        const QString blank = view.dayHtml(kWednesday, true);
        QVERIFY(blank.contains("<h1>Date: ______________________________</h1>"));
        QCOMPARE(section(blank, "To-Do</h3>").count(emptyLine), 12);
        QCOMPARE(section(blank, "Prayer &amp; Care</h3>").count(emptyLine), 8);
        QVERIFY(!blank.contains("Staff"));
        QVERIFY(!blank.contains("Ann:"));
    }

    void lineCountsAndNames_data()
    {
        QTest::addColumn<int>("todos");
        QTest::addColumn<bool>("blank");
        QTest::addColumn<int>("lines");
        // As the rows below give: 0 or 1 to-dos give 4 lines, 5 give 8, and a blank page gives 12.
        QTest::newRow("none") << 0 << false << 4;
        QTest::newRow("one") << 1 << false << 4;
        QTest::newRow("five") << 5 << false << 8;
        QTest::newRow("blank") << 0 << true << 12;
    }

    void lineCountsAndNames()
    {
        QFETCH(int, todos);
        QFETCH(bool, blank);
        QFETCH(int, lines);
        QCOMPARE(PlannerPages::todoLineCount(todos, blank), lines);
    }

    void pdfNames()
    {
        // An existing ".pdf" suffix is kept in any case. Any other name, including one with
        // another extension, gets ".pdf" appended.
        QCOMPARE(PlannerPages::withPdfSuffix("/x/report.PDF"), QString("/x/report.PDF"));
        QCOMPARE(PlannerPages::withPdfSuffix("/x/report"), QString("/x/report.pdf"));
        QCOMPARE(PlannerPages::withPdfSuffix("/x/report.txt"), QString("/x/report.txt.pdf"));
        // The arguments are week, then blank. A filled page's name carries the ISO date, and a
        // blank page's name ignores the date.
        QCOMPARE(PlannerPages::suggestedPdfName(true, false, kWednesday), QString("Week Plan 2025-03-05"));
        QCOMPARE(PlannerPages::suggestedPdfName(false, false, kWednesday), QString("Day Plan 2025-03-05"));
        QCOMPARE(PlannerPages::suggestedPdfName(true, true, kWednesday), QString("Blank Week Planner"));
        QCOMPARE(PlannerPages::suggestedPdfName(false, true, kWednesday), QString("Blank Day Planner"));
    }

    void savesDayAndWeekAsPdf()
    {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty()
            || QStandardPaths::findExecutable("pdfinfo").isEmpty())
            QSKIP("pdftotext or pdfinfo (poppler-utils) is not installed");
        const QString dayPdf = TestEnv::workDir() + "/day.pdf";
        const QString weekPdf = TestEnv::workDir() + "/week.pdf";
        PromptAnswerer prompts;
        // This answer has no suffix; withPdfSuffix turns it into day.pdf, which is the file read
        // below.
        prompts.text(TestEnv::workDir() + "/day");
        prompts.text(weekPdf);
        DayPlannerView view;
        view.setDate(kWednesday);
        view.output(DayPlannerView::Day, false, true);
        view.output(DayPlannerView::Week, false, true);
        QCOMPARE(prompts.requests.size(), 2);
        // Each suggested path is the Documents folder plus the suggested name plus ".pdf".
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(prompts.requests.at(0).kind, PromptRequest::SaveFile);
        QCOMPARE(prompts.requests.at(0).text, QString("Save as PDF"));
        QCOMPARE(prompts.requests.at(0).initial, documents + "/Day Plan 2025-03-05.pdf");
        QCOMPARE(prompts.requests.at(0).filter, QString("PDF Files (*.pdf)"));
        QCOMPARE(prompts.requests.at(1).initial, documents + "/Week Plan 2025-03-05.pdf");

        const PdfInfo day = pdfInfo(dayPdf);
        QCOMPARE(day.pages, 1);
        // Letter is 612 x 792 points and A4 is 595 x 842 points, once rounded.
        if (american()) {
            QCOMPARE(qRound(day.width), 612);
            QCOMPARE(qRound(day.height), 792);
        } else {
            QCOMPARE(qRound(day.width), 595);
            QCOMPARE(qRound(day.height), 842);
        }
        const QString dayText = pdfText(dayPdf);
        for (const QString& expected :
             QStringList{"All day", american() ? "8:00 AM" : "08:00", "Prayer & Care",
                         "\u2611 Visit Mrs. Lee", "Write <sermon> & pray",
                         "Breakfast <club> & co", "Wednesday, March 5, 2025"})
            QVERIFY2(dayText.contains(expected), qPrintable(expected));
        // The PDF holds the decoded characters, not HTML entities.
        QVERIFY(!dayText.contains("&amp;"));

        const PdfInfo week = pdfInfo(weekPdf);
        QCOMPARE(week.pages, 1);
        // The week page is printed in landscape.
        QVERIFY(week.width > week.height);
        const QString weekText = pdfText(weekPdf);
        QVERIFY2(weekText.contains(american() ? "Week of March 2 \u2013 March 8, 2025"
                                              : "Week of March 3 \u2013 March 9, 2025"),
                 qPrintable(weekText.left(200)));
        QVERIFY(weekText.contains("Visit Mrs. Lee"));
        QCOMPARE(prompts.unexpected, 0);
    }

    void blankPagesAndFailures()
    {
        if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
            QSKIP("pdfinfo (poppler-utils) is not installed");
        PromptAnswerer prompts;
        // The answers are used in order: a path for the blank week, a cancel for the blank day, a
        // path in a missing folder for the day, and Ok for the warning that follows. The ".PDF"
        // suffix is kept as typed.
        prompts.text(TestEnv::workDir() + "/blank-week.PDF");
        prompts.cancel();
        prompts.text(TestEnv::workDir() + "/missing/folder/day.pdf");
        prompts.button(QMessageBox::Ok);
        DayPlannerView view;
        view.setDate(kWednesday);
        view.output(DayPlannerView::Week, true, true);
        QCOMPARE(prompts.requests.at(0).initial,
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                     + "/Blank Week Planner.pdf");
        const PdfInfo blank = pdfInfo(TestEnv::workDir() + "/blank-week.PDF");
        QCOMPARE(blank.pages, 1);
        QVERIFY(blank.width > blank.height);

        // Cancelled: nothing written, nothing said.
        view.output(DayPlannerView::Day, true, true);
        // A cancelled save adds only its own prompt, and no warning.
        QCOMPARE(prompts.requests.size(), 2);

        view.output(DayPlannerView::Day, false, true);
        // The failed day export adds two requests: the save prompt and the warning at index 3.
        QCOMPARE(prompts.requests.size(), 4);
        QCOMPARE(prompts.requests.at(3).kind, PromptRequest::Warning);
        QCOMPARE(prompts.requests.at(3).title, QString("Export Failed"));
        QVERIFY(prompts.requests.at(3).text.contains(TestEnv::workDir() + "/missing/folder/day.pdf"));
        // The export does not create missing folders.
        QVERIFY(!QFileInfo::exists(TestEnv::workDir() + "/missing"));
        QCOMPARE(prompts.unexpected, 0);
    }

    void printsThroughTheRealDialog()
    {
        if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
            QSKIP("pdfinfo (poppler-utils) is not installed");
        const QString printed = TestEnv::workDir() + "/printed.pdf";
        PromptAnswerer prompts;
        // Fills the real print dialog's filename field with a PDF path and clicks Print.
        ModalAnswerer modal;
        modal.fill("filename", printed);
        modal.clickButton("Print");
        DayPlannerView view;
        view.setDate(kWednesday);
        view.output(DayPlannerView::Day, false, false);
        QVERIFY(modal.failures.isEmpty());
        QCOMPARE(modal.titles.value(0), QString("Print Day"));
        // Zero pending means every queued dialog action was used.
        QCOMPARE(modal.pending(), 0);
        QCOMPARE(pdfInfo(printed).pages, 1);
        // A successful print raises no prompts.
        QVERIFY(prompts.requests.isEmpty());

        // The dialog's own default target is the home folder itself; accepted
        // without the dialog's checks, printing there must be reported.
        prompts.button(QMessageBox::Ok);
        modal.then([](QWidget* dialog) { static_cast<QDialog*>(dialog)->accept(); });
        view.output(DayPlannerView::Week, false, false);
        QCOMPARE(modal.titles.value(modal.titles.size() - 1), QString("Print Week"));
        QCOMPARE(prompts.requests.size(), 1);
        QCOMPARE(prompts.requests.at(0).kind, PromptRequest::Warning);
        QCOMPARE(prompts.requests.at(0).title, QString("Print Failed"));
        StoreFile::waitForWrites();
        // The failed print leaves the home folder in place as a folder.
        QVERIFY(QFileInfo(TestEnv::home()).isDir());
        QCOMPARE(modal.unexpected, 0);
    }

    void printMenuEntries()
    {
        DayPlannerView view;
        QMenu* menu = view.printMenu();
        QStringList seen;
        // Every top-level entry must be a submenu. Separators are recorded as "-".
        for (QAction* action : menu->actions()) {
            QVERIFY(action->menu());
            seen << action->text();
            for (QAction* entry : action->menu()->actions())
                seen << (entry->isSeparator() ? "-" : entry->text());
        }
        QCOMPARE(seen, QStringList({"Print", "This Day...", "This Week...", "-", "Blank Day Page...",
                                    "Blank Week Page...", "Save as PDF", "This Day...",
                                    "This Week...", "-", "Blank Day Page...",
                                    "Blank Week Page..."}));

        // An entry runs the output: here the save dialog, cancelled.
        PromptAnswerer prompts;
        prompts.cancel();
        // Entry 1 is "Save as PDF", and entry 4 of its submenu is "Blank Week Page...", the
        // separator counting as entry 2.
        menu->actions().at(1)->menu()->actions().at(4)->trigger();
        QCOMPARE(prompts.requests.size(), 1);
        QVERIFY(prompts.requests.at(0).initial.endsWith("/Blank Week Planner.pdf"));
    }
};

// QTEST_MAIN supplies main(), and the moc include is needed because the Q_OBJECT class lives in
// this .cpp file.
QTEST_MAIN(TestPlannerPrinting)
#include "tst_plannerprinting.moc"
