// Speed of the preaching calendar with five years of planning:
//   planning_bench [home]    (default: a temporary folder, removed at the end)
// Fills the data folder of that home (it must hold no data folder yet, or one
// this bench filled) with five years of records, half past and half ahead: a
// sermon every Sunday in eight-part series, ten events a week with people,
// 300 prayer requests, a service plan every Sunday, and the whole-Bible
// reading plan active from a 1,189-chapter text with 100 days read. It then
// times, as the median of 20 runs, refresh() of a shown calendar tab, and the
// floor: the same texts read back from the tab and built into bare list, tree
// and table widgets, with the same date formats on a bare month grid. The
// target is a refresh at most 2.0 times the floor. It also prints the time to
// build the tab (its day planner is built when first shown) and to store one
// event (the whole event file rewritten).
#include "benchutil.h"

#include "core/apppaths.h"
#include "planning/caremanager.h"
#include "planning/dayplannerview.h"
#include "planning/eventmanager.h"
#include "planning/preachingcalendartab.h"
#include "planning/readingplanmanager.h"
#include "planning/serviceplanmanager.h"
#include "scripture/biblemanager.h"
#include "sermon/sermonlibrary.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextCharFormat>
#include <QTreeWidget>

#include <cstdio>
#include <vector>

namespace {

// Both the refresh and the floor are timed this many times. Each is reported as the median, so a
// few slow runs do not move the figure.
constexpr int kRuns = 20;
// The refresh median may be at most this many times the floor median for the target to print as
// met.
constexpr double kTarget = 2.0;
// Each request is dated three days before the one before it, so the 300 span about 900 days back
// from today; request 299 is dated 897 days ago.
constexpr int kPrayerRequests = 300;
// Written as the plan's completed days 0 to 99.
constexpr int kDaysRead = 100;
// The marker path is relative to the data root. A root holding this file was filled by an earlier
// run and may be filled again; main refuses any other root that is not empty.
const char kMarker[] = "Cache/planning_bench.marker";

// Chapters of the 66 books: 1,189 in all.
const int kChapters[66] = {50, 40,  27, 36, 34, 24, 21, 4,  31, 24, 22, 25, 29, 36, 10, 13, 10,
                           42, 150, 31, 12, 8,  66, 52, 5,  48, 12, 14, 3,  9,  1,  4,  7,  3,
                           3,  3,   2,  14, 4,  28, 16, 24, 21, 28, 16, 16, 13, 6,  6,  4,  4,
                           5,  3,   6,  4,  3,  1,  13, 5,  5,  3,  5,  1,  1,  1,  22};

// Wall-clock milliseconds from a started timer, so any waiting inside a refresh counts too.
double msSince(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

// Creates the parent folders first, so paths such as Sermons/sermon-0000.odt work in a fresh root.
// Returns true only if the file opened and every byte was written.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Compact JSON puts each store file on one line with no indentation.
bool writeArray(const QString& path, const QJsonArray& array)
{
    return writeBytes(path, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Every chapter in the kChapters table gets one short verse, so the text has the full count of
// books and chapters while staying small.
QByteArray bibleText()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<bible>\n";
    for (int book = 1; book <= 66; ++book) {
        // Each book sits in a testament element of its own, numbered from 1 for the first book to
        // 66 for the last.
        xml += "<testament><book number=\"" + QByteArray::number(book) + "\">\n";
        for (int c = 1; c <= kChapters[book - 1]; ++c)
            xml += "<chapter number=\"" + QByteArray::number(c)
                + "\">\n<verse number=\"1\">In the beginning.</verse>\n</chapter>\n";
        xml += "</book></testament>\n";
    }
    return xml + "</bible>\n";
}

// The date form the store files hold, for example 2025-03-02.
QString iso(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// Five years of records around today, written straight into the store files
// (storing them one by one would rewrite each file thousands of times).
bool fillDataFolder(const QString& bibleFolder)
{
    const QString root = AppPaths::root();
    const QDate today = QDate::currentDate();
    // Steps back from the day 30 months ago to the Sunday on or before it. dayOfWeek runs from 1
    // for Monday to 7 for Sunday, so modulo 7 gives the days since Sunday: a Wednesday (3) goes
    // back 3 days, and a Sunday (7 % 7 = 0) stays put. Each week below therefore starts on a
    // Sunday.
    const QDate start = today.addMonths(-30).addDays(-(today.addMonths(-30).dayOfWeek() % 7));
    const QDate end = today.addMonths(30);
    // Twelve first names times five last names give 60 people. Each use below picks one modulo
    // that count.
    const QStringList people = [] {
        QStringList names;
        for (const char* first : {"Ann", "Bob", "Carla", "Dan", "Eve", "Frank", "Grace", "Hugh",
                                  "Ida", "Jon", "Kay", "Lee"})
            for (const char* last : {"Smith", "Jones", "Brown", "Miller", "Davis"})
                names << QStringLiteral("%1 %2").arg(QLatin1String(first), QLatin1String(last));
        return names;
    }();
    const QStringList types{QStringLiteral("Visit"), QStringLiteral("Meeting"),
                            QStringLiteral("Phone Call"), QStringLiteral("Hospital Visit"),
                            QStringLiteral("Counseling")};

    QJsonArray sermons;
    QJsonArray events;
    QJsonArray plans;
    // sunday counts weeks from 0 and names sermons and plans. eventNumber runs on across every
    // week, so event ids never repeat.
    int sunday = 0;
    int eventNumber = 0;
    // One pass per Sunday from start through end, about 260 weeks for the 60 months.
    for (QDate week = start; week <= end; week = week.addDays(7), ++sunday) {
        // The number is padded to four digits, for example sermon-0007.odt.
        const QString path =
            QStringLiteral("Sermons/sermon-%1.odt").arg(sunday, 4, 10, QLatin1Char('0'));
        // Each sermon record points at a file that exists on disk. The file holds only a few
        // bytes.
        if (!writeBytes(root + QLatin1Char('/') + path, "sermon"))
            return false;
        // Series and part come from the week number: week 9 is Series 2, part 2, and every eighth
        // week starts a new series. The passage cycles through Romans chapters 1 to 16.
        sermons.append(QJsonObject{
            {QStringLiteral("filePath"), QStringLiteral("QLY:") + path},
            {QStringLiteral("title"), QStringLiteral("Sermon %1").arg(sunday + 1)},
            {QStringLiteral("subject"), QString()},
            {QStringLiteral("passage"), QStringLiteral("Romans %1:1-11").arg(sunday % 16 + 1)},
            {QStringLiteral("date"), iso(week)},
            {QStringLiteral("series"), QStringLiteral("Series %1").arg(sunday / 8 + 1)},
            {QStringLiteral("part"), sunday % 8 + 1},
            {QStringLiteral("savedAt"), 0},
        });
        // One plan per Sunday with five items of five minutes each.
        ServicePlan plan;
        plan.id = QStringLiteral("plan-%1").arg(sunday, 4, 10, QLatin1Char('0'));
        plan.date = iso(week);
        plan.title = QStringLiteral("Sunday Morning Worship");
        for (const char* item : {"Welcome", "Song", "Prayer", "Scripture Reading", "Sermon"}) {
            ServiceItem entry;
            entry.type = QLatin1String(item);
            entry.title = QLatin1String(item);
            entry.minutes = 5;
            plan.items.append(entry);
        }
        plans.append(plan.toJson());
        // Ten events a week, dated Sunday plus 1 to 6 days. Events 0 to 5 fall Monday to Saturday
        // and events 6 to 9 fall Monday to Thursday again. Types cycle every five events and times
        // run from 1:30 PM to 8:30 PM.
        for (int i = 0; i < 10; ++i, ++eventNumber) {
            CalendarEvent event;
            event.id = QStringLiteral("event-%1").arg(eventNumber, 6, 10, QLatin1Char('0'));
            event.date = iso(week.addDays(1 + i % 6));
            event.title =
                QStringLiteral("%1 with %2")
                    .arg(types.at(i % types.size()), people.at(eventNumber % people.size()));
            event.type = types.at(i % types.size());
            event.time = QStringLiteral("%1:30 PM").arg(1 + i % 8);
            event.person = people.at(eventNumber % people.size());
            event.notes = QStringLiteral("Bring the bulletin.");
            events.append(event.toJson());
        }
    }

    // Each request's person is taken seven names apart (i * 7 modulo 60).
    QJsonArray requests;
    for (int i = 0; i < kPrayerRequests; ++i) {
        PrayerRequest request;
        request.id = QStringLiteral("request-%1").arg(i, 4, 10, QLatin1Char('0'));
        request.person = people.at((i * 7) % people.size());
        request.request = QStringLiteral("Healing and strength for the family during a long "
                                         "season of treatment; pray for the doctors too (%1).")
                              .arg(i);
        request.dateAdded = iso(today.addDays(-3 * i));
        // Requests 0, 3, 6 and so on are Answered, which gives 100 answered and 200 active.
        request.status = i % 3 == 0 ? QStringLiteral("Answered") : QStringLiteral("Active");
        requests.append(request.toJson());
    }

    QJsonArray read;
    for (int day = 0; day < kDaysRead; ++day)
        read.append(day);
    const QString wholeBible = QStringLiteral("Whole Bible (365 Days)");
    // The plan's name keys both the active plan and its list of completed days.
    const QJsonObject progress{{QStringLiteral("activePlan"), wholeBible},
                               {QStringLiteral("completed"), QJsonObject{{wholeBible, read}}}};

    // The store files are written straight to each manager's filePath, and the Bible text goes to
    // the given folder. Because of &&, the first write that fails stops the rest and returns
    // false.
    return writeArray(SermonLibrary::instance()->filePath(), sermons)
        && writeArray(EventManager::instance()->filePath(), events)
        && writeArray(ServicePlanManager::instance()->filePath(), plans)
        && writeArray(CareManager::instance()->filePath(), requests)
        && writeBytes(ReadingPlanManager::instance()->filePath(), QJsonDocument(progress).toJson())
        && writeBytes(bibleFolder + QStringLiteral("/EnglishKJBible.xml"), bibleText());
}

// Reads only the text of each item, in row order.
QStringList listTexts(QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Pairs each top-level item's column-0 text with its children's column-0 texts, one level deep.
QList<QPair<QString, QStringList>> treeTexts(QTreeWidget* tree)
{
    QList<QPair<QString, QStringList>> texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        QStringList children;
        for (int c = 0; c < top->childCount(); ++c)
            children << top->child(c)->text(0);
        texts.append({top->text(0), children});
    }
    return texts;
}

// What a refresh of the tab shows, read back from its widgets.
struct Content {
    QList<QStringList> lists; // This Date, Upcoming, prayers, plan days, planner prayers
    QList<QList<QPair<QString, QStringList>>> trees; // series, care history
    // The text in column 1 of each row of the planner's schedule table.
    QStringList scheduleColumn;
    // The dates that carry a non-empty text format in the calendar grid.
    QList<QDate> markedDates;
};

// Exits the process with status 1 when the tab has no child of this type and name. readBack and
// its callers therefore never see a null widget.
template <typename T>
T* child(QWidget* tab, const char* name)
{
    T* widget = tab->findChild<T*>(QLatin1String(name));
    if (!widget) {
        std::fprintf(stderr, "No %s in the calendar tab\n", name);
        std::exit(1);
    }
    return widget;
}

// The order of the names matters. Floor::build fills its five lists and two trees by position, so
// the names here must stay in step with the widgets there.
Content readBack(PreachingCalendarTab* tab)
{
    Content content;
    for (const char* name : {"dayList", "upcomingList", "prayerList", "planDays", "plannerPrayer"})
        content.lists << listTexts(child<QListWidget>(tab, name));
    for (const char* name : {"seriesTree", "personTree"})
        content.trees << treeTexts(child<QTreeWidget>(tab, name));
    auto* schedule = child<QTableWidget>(tab, "plannerSchedule");
    for (int row = 0; row < schedule->rowCount(); ++row)
        content.scheduleColumn << schedule->item(row, 1)->text();
    // With no argument, dateTextFormat returns every date that has a format set. Only dates whose
    // format is non-empty count as marked.
    const QMap<QDate, QTextCharFormat> formats =
        child<QCalendarWidget>(tab, "calendarGrid")->dateTextFormat();
    for (auto it = formats.begin(); it != formats.end(); ++it)
        if (!it.value().isEmpty())
            content.markedDates << it.key();
    return content;
}

// Bare widgets that show the same content.
class Floor
{
public:
    // Every widget is made and shown once, here. build then times only clearing and refilling, not
    // widget creation.
    Floor()
    {
        m_window.resize(1200, 800);
        for (int i = 0; i < 5; ++i)
            m_lists << new QListWidget(&m_window);
        for (int i = 0; i < 2; ++i)
            m_trees << new QTreeWidget(&m_window);
        m_schedule = new QTableWidget(33, 1, &m_window);
        m_grid = new QCalendarWidget(&m_window);
        m_window.show();
    }

    void build(const Content& content)
    {
        // content.lists and content.trees are indexed in step with the five lists and two trees,
        // so readBack must supply at least that many.
        for (int i = 0; i < m_lists.size(); ++i) {
            m_lists[i]->clear();
            for (const QString& text : content.lists.at(i))
                new QListWidgetItem(text, m_lists[i]);
        }
        for (int i = 0; i < m_trees.size(); ++i) {
            m_trees[i]->clear();
            // Each top-level item gets its children before it is added. All top-level items go in
            // through one addTopLevelItems call.
            QList<QTreeWidgetItem*> top;
            for (const auto& [text, children] : content.trees.at(i)) {
                auto* item = new QTreeWidgetItem(QStringList{text});
                for (const QString& childText : children)
                    new QTreeWidgetItem(item, QStringList{childText});
                top << item;
            }
            m_trees[i]->addTopLevelItems(top);
        }
        // setItem deletes any item already at that cell, so each run replaces the previous run's
        // items rather than piling them up.
        for (int row = 0; row < content.scheduleColumn.size(); ++row)
            m_schedule->setItem(row, 0, new QTableWidgetItem(content.scheduleColumn.at(row)));
        // A null QDate clears the format of every date, so each run marks an unmarked grid.
        m_grid->setDateTextFormat(QDate(), QTextCharFormat());
        QTextCharFormat marker;
        // A weight of 700 is bold; the marker is bold red text.
        marker.setFontWeight(700);
        marker.setForeground(QColor(0xef, 0x53, 0x50));
        for (const QDate& date : content.markedDates)
            m_grid->setDateTextFormat(date, marker);
    }

private:
    // The window parents every widget below, so they are destroyed along with it.
    QWidget m_window;
    QList<QListWidget*> m_lists;
    QList<QTreeWidget*> m_trees;
    QTableWidget* m_schedule = nullptr;
    QCalendarWidget* m_grid = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    // Without a home of the caller's, one of its own: the user's home is
    // never filled.
    QTemporaryDir temporaryHome;
    // A home the caller names is made absolute and kept. Otherwise the temporary folder is used,
    // and it is removed when main returns.
    if (argc > 1) {
        useHome(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());
    } else {
        if (!temporaryHome.isValid()) {
            std::fprintf(stderr, "Cannot make a temporary home\n");
            return 1;
        }
        useHome(temporaryHome.path());
    }
    // The offscreen platform is used only when the caller chose none. It must be set before
    // QApplication is built, because the platform is picked then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // Never over someone's own planning.
    const QString root = AppPaths::root();
    const QString marker = root + QLatin1Char('/') + QLatin1String(kMarker);
    // A root that is missing or empty is allowed. One that holds data but no marker is refused, so
    // the fill never writes over real planning.
    if (QDir(root).exists() && !QDir(root).isEmpty() && !QFileInfo::exists(marker)) {
        std::fprintf(stderr, "%s holds data this bench did not write; give it an empty home.\n",
                     qPrintable(root));
        return 1;
    }
    // The marker is written before the fill. A run that fails partway leaves a root that a later
    // run may fill again.
    if (!writeBytes(marker, "filled by planning_bench\n")) {
        std::fprintf(stderr, "Cannot write into %s\n", qPrintable(root));
        return 1;
    }
    const QString bibleFolder = root + QStringLiteral("/Cache/planning_bench_bibles");
    if (!fillDataFolder(bibleFolder)) {
        std::fprintf(stderr, "Cannot fill %s\n", qPrintable(root));
        return 1;
    }
    // fillDataFolder already made these instances to read their file paths, before the files
    // existed. Each must reload to read what was just written.
    SermonLibrary::instance()->reload();
    EventManager::instance()->reload();
    CareManager::instance()->reload();
    ServicePlanManager::instance()->reload();
    ReadingPlanManager::instance()->reload();
    BibleManager::instance()->scanTranslations(bibleFolder);
    ReadingPlanManager* readingPlans = ReadingPlanManager::instance();
    // Counts the days of whichever plan the manager reports as active after the reload.
    const int dayCount = int(readingPlans->planDays(readingPlans->activePlan()).size());
    std::printf("Records: %lld sermons, %lld events, %lld prayer requests; reading plan of %d "
                "days, %d read\n",
                qlonglong(SermonLibrary::instance()->allSermons().size()),
                qlonglong(EventManager::instance()->allEvents().size()),
                qlonglong(CareManager::instance()->allRequests().size()), dayCount, kDaysRead);

    // The timing covers only the constructor. Showing the tab and building the planner come after
    // it.
    QElapsedTimer timer;
    timer.start();
    PreachingCalendarTab tab;
    const double construction = msSince(timer);
    // The planner is built when its page is first shown; the floor reads
    // its lists too.
    tab.dayPlanner();
    tab.resize(1200, 800);
    tab.show();
    // Lets the showing and layout finish before the widgets are read back.
    QCoreApplication::processEvents();
    std::printf("Building the tab: %.1f ms\n", construction);

    // Read once. Every floor run rebuilds this same content, while each refresh computes its own.
    const Content content = readBack(&tab);
    qlonglong items = 0;
    // Counts each list entry, each top-level tree item and each of its children.
    for (const QStringList& list : content.lists)
        items += list.size();
    for (const auto& tree : content.trees)
        for (const auto& top : tree)
            items += 1 + top.second.size();
    std::printf("Content: %lld list and tree items, %lld marked dates\n", items,
                qlonglong(content.markedDates.size()));

    Floor floor;
    QCoreApplication::processEvents();
    std::vector<double> refreshes;
    std::vector<double> floors;
    // Refresh and floor take turns in each run. Pending events are processed outside both timers,
    // so painting left over from one is not charged to the other.
    for (int run = 0; run < kRuns; ++run) {
        timer.restart();
        tab.refresh();
        refreshes.push_back(msSince(timer));
        QCoreApplication::processEvents();

        timer.restart();
        floor.build(content);
        floors.push_back(msSince(timer));
        QCoreApplication::processEvents();
    }

    // An event with only these fields set. The id that addOrUpdateEvent returns is used to remove
    // it again, so the store ends as it was filled.
    CalendarEvent added;
    added.title = QStringLiteral("One more visit");
    added.date = iso(QDate::currentDate());
    added.person = QStringLiteral("Ann Smith");
    timer.restart();
    const QString id = EventManager::instance()->addOrUpdateEvent(added);
    const double store = msSince(timer);
    EventManager::instance()->removeEvent(id);
    // The event was already removed, so one is added back to give the size of the file that was
    // written.
    std::printf("Storing one event (file of %lld events rewritten): %.1f ms\n",
                qlonglong(EventManager::instance()->allEvents().size() + 1), store);

    const double refresh = median(refreshes);
    const double bare = median(floors);
    const double ratio = refresh / bare;
    std::printf("refresh() median of %d: %.2f ms\n", kRuns, refresh);
    std::printf("floor (bare widgets) median of %d: %.2f ms\n", kRuns, bare);
    std::printf("target ratio <= %.1f: %s\n", kTarget, ratio <= kTarget ? "met" : "NOT met");
    // The ratio is printed last, alone and in key=value form.
    std::printf("ratio=%.2f\n", ratio);
    return 0;
}
