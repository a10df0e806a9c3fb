// Speed of the planning prints with a field pasted whole:
//   print_bench [runs]    (default 3)
// In a temporary home, writes PDFs the way the day planner and the bulletin
// builder do (their pages' HTML through HtmlPrinting::writePdf) and times,
// as the median CPU time of the runs:
//   - the floor: a week of 1,000 short events (100,000 characters in all);
//   - a week, a day and a bulletin with one field of 1 MiB (sentences, as
//     pasted), and each with every field it prints 1 MiB long.
//   - a bulletin of five items of 10,000 one-letter lines, and a day of
//     10,000 lines of notes (a synced store).
// Prints, last, the "print budget ratio": the slowest of the 1 MiB pages
// over the floor, and the "print lines ratio": the slowest of the pages of
// many lines over the floor (target <= 2.0 each).
#include "benchutil.h"

#include "planning/bulletinpage.h"
#include "planning/htmlprinting.h"
#include "planning/plannerpages.h"
#include "planning/plannertime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPageLayout>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

// Counts CPU time of the whole process in milliseconds, not wall time. Waiting does not count, and
// work on other threads of the process does.
double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Appends numbered sentences until there are at least 1,048,576 characters, so the last one may
// run slightly past.
QString mebibyteOfSentences()
{
    QString text;
    for (int i = 0; text.size() < 1048576; ++i)
        text += QStringLiteral("Sentence %1 of a prayer request pasted whole. ").arg(i);
    return text;
}

// Each page is printed in this 9-point sans-serif font.
QFont pageFont()
{
    QFont font(QStringLiteral("sans-serif"));
    font.setPointSize(9);
    return font;
}

// Uses the size that HtmlPrinting gives as usual, with 12 mm margins on every side.
QPageLayout layout(QPageLayout::Orientation orientation)
{
    return QPageLayout(QPageSize(HtmlPrinting::usualPageSize()), orientation,
                       QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
}

// A fixed start, so the pages do not depend on the day the bench runs. weekOf counts seven days
// from here.
const QDate kMonday(2025, 3, 3);

// fill receives each day with its index, 0 for the first day through 6, before the day is added to
// the list.
QList<PlannerDay> weekOf(const std::function<void(PlannerDay&, int)>& fill)
{
    QList<PlannerDay> days;
    for (int i = 0; i < 7; ++i) {
        PlannerDay day;
        day.date = kMonday.addDays(i);
        fill(day, i);
        days.append(day);
    }
    return days;
}

CalendarItem item(int row, const QString& text)
{
    CalendarItem item;
    item.row = row;
    item.text = text;
    return item;
}

struct Page {
    const char* name;
    QString html;
    QPageLayout::Orientation orientation;
    bool manyLines = false;
};

// `count` lines of one letter each.
QString shortLines(int count)
{
    // count copies of "x" joined by newlines. For 10,000 that makes 19,999 characters.
    return QStringList(count, QStringLiteral("x")).join(QLatin1Char('\n'));
}

QList<Page> pages()
{
    // One copy of the 1 MiB text, shared by every page.
    const QString huge = mebibyteOfSentences();
    QList<Page> pages;

    // The floor: 1,000 events of 100 characters spread over the week.
    const QList<PlannerDay> floorWeek = weekOf([](PlannerDay& day, int d) {
        // Day d gets events d, d+7, d+14 and so on. Days 0 to 5 get 143 each and day 6 gets 142,
        // 1,000 in all.
        for (int i = d; i < 1000; i += 7) {
            const QString text =
                QStringLiteral("Meeting %1 with the elders about the autumn plans, ").arg(i, 4);
            // The rows run from 1 to kRowCount - 1 and never use 0. leftJustified with truncation
            // makes every text exactly 100 characters, padded with dots, so the week holds 100,000
            // characters.
            day.items.append(item(1 + i % (PlannerTime::kRowCount - 1),
                                  (text + QStringLiteral("the budget and the youth retreat"))
                                      .leftJustified(100, QLatin1Char('.'), true)));
        }
    });
    // This page must stay first, because main takes the first page's time as the floor.
    pages.append({"a week of 1,000 short events (floor)", PlannerPages::weekHtml(floorWeek, false),
                  QPageLayout::Landscape});

    PlannerTodo todo;
    todo.text = huge;
    // Only the third day (index 2) gets the to-do.
    pages.append({"a week, one 1 MiB to-do",
                  PlannerPages::weekHtml(weekOf([&](PlannerDay& day, int d) {
                                             if (d == 2)
                                                 day.plan.todos.append(todo);
                                         }),
                                         false),
                  QPageLayout::Landscape});
    pages.append({"a week, every field 1 MiB",
                  PlannerPages::weekHtml(weekOf([&](PlannerDay& day, int) {
                                             day.items.append(item(0, huge));
                                             day.plan.timeSlots.insert(QStringLiteral("09:00"),
                                                                       huge);
                                             day.plan.todos.append(todo);
                                             day.plan.notes = huge;
                                         }),
                                         false),
                  QPageLayout::Landscape});

    PlannerDay day;
    day.date = kMonday;
    day.plan.notes = huge;
    // The same day is then extended: the next page keeps these notes and adds the other fields.
    pages.append(
        {"a day, 1 MiB of notes", PlannerPages::dayHtml(day, false), QPageLayout::Portrait});
    PrayerRequest request;
    request.person = QStringLiteral("Ann");
    request.request = huge;
    day.openRequests = {request, request};
    day.items = {item(0, huge), item(4, huge)};
    day.plan.timeSlots.insert(QStringLiteral("allday"), huge);
    day.plan.todos = {todo, todo};
    pages.append(
        {"a day, every field 1 MiB", PlannerPages::dayHtml(day, false), QPageLayout::Portrait});

    ServiceItem details;
    details.type = QStringLiteral("Announcement");
    details.title = QStringLiteral("News");
    details.details = huge;
    details.minutes = 5;
    pages.append({"a bulletin, 1 MiB of details",
                  BulletinPage::html(QStringLiteral("Sunday"), kMonday, {details}),
                  QPageLayout::Portrait});
    ServiceItem every;
    every.type = huge;
    every.title = huge;
    every.details = huge;
    pages.append({"a bulletin, every field 1 MiB",
                  BulletinPage::html(huge, kMonday, {every, every, every}), QPageLayout::Portrait});

    ServiceItem lines;
    lines.type = QStringLiteral("Song");
    lines.title = QStringLiteral("Lines");
    lines.details = shortLines(10000);
    lines.minutes = 1;
    // The pages marked manyLines count toward the lines ratio instead of the budget ratio.
    pages.append(
        {"a bulletin, five items of 10,000 lines",
         BulletinPage::html(QStringLiteral("Sunday"), kMonday, {lines, lines, lines, lines, lines}),
         QPageLayout::Portrait, true});
    PlannerDay notes;
    notes.date = kMonday;
    notes.plan.notes = shortLines(10000);
    pages.append({"a day, 10,000 lines of notes", PlannerPages::dayHtml(notes, false),
                  QPageLayout::Portrait, true});
    return pages;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    useHome(home.path());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // Every run overwrites this one file. The size printed is from the last run of each page.
    const QString pdf = home.path() + QStringLiteral("/page.pdf");
    double floorMs = 0;
    double slowest = 0;
    double slowestLines = 0;
    for (const Page& page : pages()) {
        std::vector<double> cpu;
        std::vector<double> wall;
        // Both CPU and wall time are kept, but only the CPU medians feed the ratios.
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer timer;
            timer.start();
            const double start = cpuMs();
            QString error;
            // The first failed write prints its error and ends the bench with status 1.
            if (!HtmlPrinting::writePdf(page.html, pageFont(), layout(page.orientation), pdf,
                                        &error)) {
                std::fprintf(stderr, "%s: %s\n", page.name, qPrintable(error));
                return 1;
            }
            cpu.push_back(cpuMs() - start);
            wall.push_back(timer.nsecsElapsed() / 1e6);
        }
        const double ms = median(cpu);
        std::printf("%s: %lld characters of HTML, %lld bytes of PDF; median of %d: %.0f ms CPU, "
                    "%.0f ms wall\n",
                    page.name, qlonglong(page.html.size()), qlonglong(QFileInfo(pdf).size()), runs,
                    ms, median(wall));
        // The first page's median becomes the floor. Each later page updates the lines maximum or
        // the budget maximum, chosen by its flag.
        if (floorMs == 0)
            floorMs = ms;
        else if (page.manyLines)
            slowestLines = std::max(slowestLines, ms);
        else
            slowest = std::max(slowest, ms);
    }
    // A zero floor prints 0 instead of dividing by it.
    std::printf("print budget ratio (slowest page / floor, CPU): %.2f (target <= 2.0)\n",
                floorMs > 0 ? slowest / floorMs : 0.0);
    std::printf("print lines ratio (slowest page of many lines / floor, CPU): %.2f (target <= "
                "2.0)\n",
                floorMs > 0 ? slowestLines / floorMs : 0.0);
    return 0;
}
