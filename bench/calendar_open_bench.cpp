// Opening the preaching calendar over a large events file:
//   calendar_open_bench [runs]    (default 5)
// In a temporary home, writes a valid "Calendar/calendar_events.json" just
// under the planning file budget (events with a few hundred bytes of notes
// each, in the indented form the store writes) and times, as the median of
// the runs, reading the file into the store and building and showing the
// calendar tab, its day planner built. It then puts a file of 300 MiB
// (sparse) in its place and times the same: the file is never opened, only
// copied aside once.
//
// Last, the "hostile shape ratio": six valid files of about 16 MiB that put
// everything on today (one event whose title is 16 MiB, one whose person is,
// a prayer request of 16 MiB, 16 MiB of day notes, 120,000 events on one day,
// 300,000 to-dos), each timed against an events file of the same size
// holding 120,000 short events spread over twenty years around today (as
// many records to read as the largest shape). The slowest shape over that
// floor should stay within 2.0. Peak memory is given per shape.
//
// Then the "tab open ratio": with 10,000 prayer requests and 5,000 events
// over a decade (half ahead) in the stores, building and showing the tab,
// against bare list and tree widgets with uniform row heights showing the
// same rows, with the same style sheets (their own and their parent's), as
// the tab's four lists (Upcoming, By Series, prayer requests, Care
// History). Target: at most 2.0, and the tab within 0.5 s.
#include "benchutil.h"

#include "planning/caremanager.h"
#include "planning/dayplannermanager.h"
#include "planning/eventmanager.h"
#include "planning/planningfile.h"
#include "planning/preachingcalendartab.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double msSince(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

// CPU time of the process: on a busy machine closer to what a quiet one
// would take than the wall time.
double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct Timing {
    double wallMs;
    double cpuMs;
};

// A valid events document of at most `budget` bytes, as close to it as a
// whole number of events allows.
QByteArray eventsDocument(qint64 budget, int* count)
{
    const QString notes = QStringLiteral("Talk over the plans for the autumn, the youth retreat "
                                         "and the new members' class; bring the budget figures and "
                                         "the list of volunteers. ")
                              .repeated(2);
    const auto event = [&notes](int i) {
        return QJsonObject{
            {QStringLiteral("id"), QStringLiteral("%1").arg(i, 36, 10, QLatin1Char('0'))},
            {QStringLiteral("title"), QStringLiteral("Meeting %1").arg(i)},
            {QStringLiteral("type"), QStringLiteral("Meeting")},
            {QStringLiteral("date"), QDate(2000, 1, 1).addDays(i % 20000).toString(Qt::ISODate)},
            {QStringLiteral("time"), QStringLiteral("2:30 PM")},
            {QStringLiteral("notes"), notes},
            {QStringLiteral("person"), QStringLiteral("Person %1").arg(i % 500)},
        };
    };
    const qint64 one = QJsonDocument(QJsonArray{event(0)}).toJson(QJsonDocument::Indented).size();
    int n = int(budget / one);
    QByteArray bytes;
    for (;;) {
        QJsonArray array;
        for (int i = 0; i < n; ++i)
            array.append(event(i));
        bytes = QJsonDocument(array).toJson(QJsonDocument::Indented);
        if (bytes.size() <= budget)
            break;
        n -= int((bytes.size() - budget) / one) + 1;
    }
    *count = n;
    return bytes;
}

Timing openCalendar()
{
    const double cpuStart = cpuMs();
    QElapsedTimer timer;
    timer.start();
    EventManager::instance()->reload();
    CareManager::instance()->reload();
    DayPlannerManager::instance()->reload();
    PreachingCalendarTab tab;
    // The day planner is built when first shown; built here, it reads
    // today's plan as the calendar's first showing of it would, so the
    // shapes on today's plan are timed as before.
    tab.dayPlanner();
    tab.resize(1200, 800);
    tab.show();
    QCoreApplication::processEvents();
    return {msSince(timer), cpuMs() - cpuStart};
}

constexpr int kShapeBytes = 16 * 1024 * 1024;

QJsonObject shortEvent(int i, const QDate& date)
{
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("e%1").arg(i)},
                       {QStringLiteral("title"), QStringLiteral("Visit %1").arg(i)},
                       {QStringLiteral("type"), QStringLiteral("Visit")},
                       {QStringLiteral("date"), date.toString(Qt::ISODate)},
                       {QStringLiteral("time"), QStringLiteral("2:30 PM")},
                       {QStringLiteral("notes"), QStringLiteral("Bring the bulletin.")},
                       {QStringLiteral("person"), QStringLiteral("Person %1").arg(i % 500)}};
}

bool writeJson(const QString& path, const QJsonDocument& document)
{
    QFile file(path);
    const QByteArray bytes = document.toJson(QJsonDocument::Compact);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Writes one shape's files (the others empty) and reloads every store.
bool writeShape(int shape)
{
    const QDate today = QDate::currentDate();
    const QString big(kShapeBytes, QLatin1Char('x'));
    QJsonArray events;
    QJsonArray requests;
    QJsonObject days;
    switch (shape) {
    case 0: // the floor: many short events over twenty years
        for (int i = 0; i < 120000; ++i)
            events.append(shortEvent(i, today.addDays(i % 7300 - 3650)));
        break;
    case 1: {
        QJsonObject event = shortEvent(0, today);
        event.insert(QStringLiteral("title"), big);
        events.append(event);
        break;
    }
    case 2: {
        QJsonObject event = shortEvent(0, today);
        event.insert(QStringLiteral("person"), big);
        events.append(event);
        break;
    }
    case 3:
        requests.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("r1")},
                                    {QStringLiteral("person"), QStringLiteral("Ann")},
                                    {QStringLiteral("request"), big},
                                    {QStringLiteral("dateAdded"), today.toString(Qt::ISODate)},
                                    {QStringLiteral("status"), QStringLiteral("Active")}});
        break;
    case 4:
        days.insert(today.toString(Qt::ISODate), QJsonObject{{QStringLiteral("notes"), big}});
        break;
    case 5:
        for (int i = 0; i < 120000; ++i)
            events.append(shortEvent(i, today));
        break;
    case 6: {
        QJsonArray todos;
        for (int i = 0; i < 300000; ++i)
            todos.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("t%1").arg(i)},
                                     {QStringLiteral("text"), QStringLiteral("Call %1").arg(i)},
                                     {QStringLiteral("done"), false}});
        days.insert(today.toString(Qt::ISODate), QJsonObject{{QStringLiteral("todos"), todos}});
        break;
    }
    }
    const bool written = writeJson(EventManager::path(), QJsonDocument(events))
        && writeJson(CareManager::path(), QJsonDocument(requests))
        && writeJson(DayPlannerManager::path(),
                     QJsonDocument(QJsonObject{{QStringLiteral("version"), 1},
                                               {QStringLiteral("days"), days}}));
    return written;
}

void report(const char* what, const std::vector<Timing>& runs)
{
    std::vector<double> wall;
    std::vector<double> cpu;
    for (const Timing& t : runs) {
        wall.push_back(t.wallMs);
        cpu.push_back(t.cpuMs);
    }
    std::printf("%s, median of %d: %.0f ms wall, %.0f ms CPU (first run %.0f ms wall)\n", what,
                int(runs.size()), median(wall), median(cpu), runs.front().wallMs);
}

// A decade of care: 10,000 prayer requests of 2,000 people and 5,000 events
// with people, half of them ahead.
bool writeDecade()
{
    const QDate today = QDate::currentDate();
    QJsonArray events;
    for (int i = 0; i < 5000; ++i) {
        QJsonObject event = shortEvent(i, today.addDays(i % 3650 - 1825));
        event.insert(QStringLiteral("person"), QStringLiteral("Person %1").arg(i % 2000));
        events.append(event);
    }
    QJsonArray requests;
    for (int i = 0; i < 10000; ++i)
        requests.append(QJsonObject{
            {QStringLiteral("id"), QStringLiteral("r%1").arg(i)},
            {QStringLiteral("person"), QStringLiteral("Person %1").arg(i % 2000)},
            {QStringLiteral("request"),
             QStringLiteral("Healing and strength for the family, %1").arg(i)},
            {QStringLiteral("dateAdded"), today.addDays(-(i % 3650)).toString(Qt::ISODate)},
            {QStringLiteral("status"),
             i % 3 ? QStringLiteral("Active") : QStringLiteral("Answered")}});
    return writeJson(EventManager::path(), QJsonDocument(events))
        && writeJson(CareManager::path(), QJsonDocument(requests))
        && writeJson(DayPlannerManager::path(),
                     QJsonDocument(QJsonObject{{QStringLiteral("version"), 1},
                                               {QStringLiteral("days"), QJsonObject()}}));
}

QStringList listRows(const QListWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

struct TreeRows {
    QStringList top;
    QList<QStringList> children;
};

// What a list shows: its rows and the style sheet they are drawn with.
struct Shown {
    QStringList rows;
    QString sheet;
};

TreeRows treeRows(const QTreeWidget* tree)
{
    TreeRows rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = tree->topLevelItem(i);
        rows.top << item->text(0);
        QStringList children;
        for (int c = 0; c < item->childCount(); ++c)
            children << item->child(c)->text(0);
        rows.children << children;
    }
    return rows;
}

// The tab, built and shown over the stores as they are (they are read once,
// at the program's start).
double openTabCpu()
{
    const double start = cpuMs();
    PreachingCalendarTab tab;
    tab.resize(1200, 800);
    tab.show();
    QCoreApplication::processEvents();
    return cpuMs() - start;
}

// Bare widgets with uniform rows, shown with the same rows, in a parent
// with the sheet of the lists' parent.
double bareListsCpu(const QList<Shown>& lists, const QList<TreeRows>& trees,
                    const QString& treeSheet, const QString& parentSheet)
{
    const double start = cpuMs();
    QWidget window;
    window.resize(1200, 800);
    auto* parent = new QWidget(&window);
    parent->setStyleSheet(parentSheet);
    parent->resize(1200, 800);
    for (const Shown& shown : lists) {
        auto* list = new QListWidget(parent);
        list->setStyleSheet(shown.sheet);
        list->setUniformItemSizes(true);
        list->addItems(shown.rows);
        list->resize(600, 400);
    }
    for (const TreeRows& rows : trees) {
        auto* tree = new QTreeWidget(parent);
        tree->setStyleSheet(treeSheet);
        tree->setUniformRowHeights(true);
        tree->setHeaderHidden(true);
        QList<QTreeWidgetItem*> items;
        for (qsizetype i = 0; i < rows.top.size(); ++i) {
            auto* item = new QTreeWidgetItem(QStringList{rows.top.at(i)});
            for (const QString& child : rows.children.at(i))
                item->addChild(new QTreeWidgetItem(QStringList{child}));
            items.append(item);
        }
        tree->addTopLevelItems(items);
        tree->resize(600, 400);
    }
    window.show();
    QCoreApplication::processEvents();
    return cpuMs() - start;
}

// Prints the "tab open ratio"; 1 when the stores could not be written.
int tabOpen(int runs)
{
    if (!writeDecade())
        return 1;
    EventManager::instance()->reload();
    CareManager::instance()->reload();
    DayPlannerManager::instance()->reload();
    QList<Shown> lists;
    QList<TreeRows> trees;
    QString treeSheet;
    QString parentSheet;
    {
        PreachingCalendarTab tab;
        // The lists' own sheets, and the one they share through the list tabs.
        parentSheet = tab.findChild<QTabWidget*>(QStringLiteral("calendarListTabs"))->styleSheet();
        for (const char* name : {"upcomingList", "prayerList"}) {
            const auto* list = tab.findChild<QListWidget*>(QLatin1String(name));
            lists.append({listRows(list), list->styleSheet()});
        }
        const auto* people = tab.findChild<QTreeWidget*>(QStringLiteral("personTree"));
        trees << treeRows(tab.findChild<QTreeWidget*>(QStringLiteral("seriesTree")))
              << treeRows(people);
        treeSheet = people->styleSheet();
    }
    std::printf("Decade: %lld events, %lld prayer requests; rows shown: %lld upcoming, %lld "
                "prayer, %lld people\n",
                qlonglong(EventManager::instance()->allEvents().size()),
                qlonglong(CareManager::instance()->allRequests().size()),
                qlonglong(lists.at(0).rows.size()), qlonglong(lists.at(1).rows.size()),
                qlonglong(trees.at(1).top.size()));
    std::vector<double> tabMs;
    std::vector<double> bareMs;
    for (int i = 0; i < runs; ++i) {
        tabMs.push_back(openTabCpu());
        bareMs.push_back(bareListsCpu(lists, trees, treeSheet, parentSheet));
    }
    std::printf("Opening the tab, median of %d: %.0f ms CPU; bare uniform lists: %.0f ms CPU\n",
                runs, median(tabMs), median(bareMs));
    std::printf("tab open ratio (tab / bare lists, CPU): %.2f (target <= 2.0)\n",
                median(bareMs) > 0 ? median(tabMs) / median(bareMs) : 0.0);

    // What the tab costs with nothing in the stores (its month grid, day
    // planner and style sheets): the part of the figure no row makes.
    if (!writeJson(EventManager::path(), QJsonDocument(QJsonArray()))
        || !writeJson(CareManager::path(), QJsonDocument(QJsonArray())))
        return 1;
    EventManager::instance()->reload();
    CareManager::instance()->reload();
    std::vector<double> emptyMs;
    for (int i = 0; i < runs; ++i)
        emptyMs.push_back(openTabCpu());
    std::printf("Opening the tab over empty stores, median of %d: %.0f ms CPU\n", runs,
                median(emptyMs));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/.local/share"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QLY_BENCH_TAB_ONLY=1 measures the tab open ratio alone.
    if (qEnvironmentVariableIsSet("QLY_BENCH_TAB_ONLY"))
        return tabOpen(runs);

    int count = 0;
    const QByteArray document = eventsDocument(kMaxPlanningFileBytes, &count);
    const QString path = EventManager::path();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size())
        return 1;
    file.close();
    std::printf("Events file: %lld bytes, %d events (budget %lld)\n", qlonglong(document.size()),
                count, qlonglong(kMaxPlanningFileBytes));

    std::vector<Timing> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(openCalendar());
    std::printf("Peak memory: %lld KiB\n", procStatusKiB("VmHWM"));
    std::printf("Loaded: %lld events\n", qlonglong(EventManager::instance()->allEvents().size()));
    report("Opening the calendar, valid file at the budget", times);

    QFile::remove(path);
    QFile large(path);
    if (!large.open(QIODevice::WriteOnly) || !large.resize(300LL * 1024 * 1024))
        return 1;
    large.close();
    times.clear();
    for (int i = 0; i < runs; ++i)
        times.push_back(openCalendar());
    report("Opening the calendar, 300 MiB file (the first run copies it aside)", times);

    static const char* const shapes[] = {
        "120,000 short events over twenty years (floor)", "a 16 MiB title", "a 16 MiB person",
        "a 16 MiB prayer request", "16 MiB of day notes", "120,000 events today",
        "300,000 to-dos today"};
    double floorMs = 0;
    double slowest = 0;
    // QLY_BENCH_SHAPE=N times that shape alone (with the floor).
    const int only = qEnvironmentVariableIsSet("QLY_BENCH_SHAPE")
        ? qEnvironmentVariableIntValue("QLY_BENCH_SHAPE")
        : -1;
    for (int shape = 0; shape < 7; ++shape) {
        if (only > 0 && shape != 0 && shape != only)
            continue;
        if (!writeShape(shape))
            return 1;
        resetPeakRss();
        const qint64 before = procStatusKiB("VmRSS");
        times.clear();
        for (int i = 0; i < runs; ++i)
            times.push_back(openCalendar());
        std::vector<double> cpu;
        for (const Timing& t : times)
            cpu.push_back(t.cpuMs);
        const double ms = median(cpu);
        std::printf("Shape %d, %s: %lld bytes of events; peak memory %lld KiB (%+lld KiB)\n",
                    shape, shapes[shape], qlonglong(QFileInfo(EventManager::path()).size()),
                    procStatusKiB("VmHWM"), procStatusKiB("VmHWM") - before);
        report(shapes[shape], times);
        if (shape == 0)
            floorMs = ms;
        else
            slowest = std::max(slowest, ms);
    }
    std::printf("hostile shape ratio (slowest shape / floor, CPU): %.2f (target <= 2.0)\n",
                floorMs > 0 ? slowest / floorMs : 0.0);

    return tabOpen(runs);
}
