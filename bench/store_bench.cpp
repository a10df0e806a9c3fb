// The record stores at ten years of use:
//   store_bench [runs]    (default 7)
// In a temporary home, writes a decade of planning and notes in the stores'
// own formats: 3,650 planned days (about 4.9 MB of "Calendar/day_planner.json"),
// 5,000 calendar events and 4,213 notes. Then:
//
// "store change ratio": one change of a day plan, an event and a note, each
// the time the GUI thread spends on it (median of the runs) over that
// store's whole write (the change until its file is written), timed in the
// same run. The slowest store counts. Target: at most 0.1.
//
// "decade start-up ratio": the program startup_bench starts, on a data
// folder holding this decade, over the same program on an empty folder,
// median of the runs each, started in turns. Target: at most 1.15.
//
// "first open ratio": the Preaching Calendar with its day planner opened
// 2 s after the stores were read ahead (as the window does after its first
// paint; the time the read ahead took is printed), over its second open in
// the same run. Target: at most 1.5.
#include "benchutil.h"
#include "programtiming.h"

#include "app/startup.h"
#include "core/notescodec.h"
#include "core/storefile.h"
#include "planning/dayplannermanager.h"
#include "planning/eventmanager.h"
#include "planning/preachingcalendartab.h"
#include "scripture/notemanager.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kDays = 3650;
constexpr int kEvents = 5000;
constexpr int kNotes = 4213;

double msSince(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString words(int seed, int count)
{
    static const char* const list[] = {"pray", "visit", "read", "call", "plan", "write",
                                       "study", "meet", "prepare", "serve", "teach", "rest"};
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QString::fromLatin1(list[(seed + i * 7) % 12]);
    return out.join(QLatin1Char(' '));
}

// A decade of the stores' files under the data root `root`; false when one
// could not be written. Sizes go to standard output.
bool writeDecade(const QString& root)
{
    const QDate first = QDate::currentDate().addDays(-kDays / 2);
    QJsonObject days;
    for (int d = 0; d < kDays; ++d) {
        QJsonObject times;
        for (int h = 0; h < 5; ++h)
            times.insert(QStringLiteral("%1:00").arg(8 + 2 * h, 2, 10, QLatin1Char('0')),
                         words(d + h, 7));
        QJsonArray todos;
        for (int t = 0; t < 3; ++t)
            todos.append(QJsonObject{
                {QStringLiteral("id"), QStringLiteral("%1-%2").arg(d).arg(t)},
                {QStringLiteral("text"), words(d * 3 + t, 5)},
                {QStringLiteral("done"), (d + t) % 2 == 0},
            });
        days.insert(first.addDays(d).toString(Qt::ISODate),
                    QJsonObject{{QStringLiteral("slots"), times},
                                {QStringLiteral("todos"), todos},
                                {QStringLiteral("notes"), words(d, 34)}});
    }
    const QByteArray planner =
        QJsonDocument(QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("days"), days}})
            .toJson(QJsonDocument::Indented);

    QJsonArray events;
    for (int e = 0; e < kEvents; ++e) {
        CalendarEvent event;
        event.id = QStringLiteral("event-%1").arg(e, 5, 10, QLatin1Char('0'));
        event.title = words(e, 3);
        event.type = QStringLiteral("Visit");
        event.date = first.addDays(e * kDays / kEvents).toString(Qt::ISODate);
        event.time = QStringLiteral("2:30 PM");
        event.notes = words(e, 12);
        event.person = QStringLiteral("Member %1").arg(e % 300);
        events.append(event.toJson());
    }
    const QByteArray eventBytes = QJsonDocument(events).toJson(QJsonDocument::Indented);

    QList<NotesCodec::Note> notes;
    for (int n = 0; n < kNotes; ++n) {
        UserNote note;
        note.book = QStringLiteral("Book %1").arg(n % 66 + 1);
        note.chapter = n / 66 + 1;
        note.verse = n % 30;
        note.text = words(n, 14);
        note.color = n % 3 == 0 ? QStringLiteral("#ffd700") : QString();
        notes.append(NotesCodec::Note{note, {}});
    }
    const QByteArray noteBytes = NotesCodec::write(notes);

    std::printf("decade: day_planner.json %.2f MB (%d days), calendar_events.json %.2f MB (%d "
                "events), user_notes.xml %.2f MB (%d notes)\n",
                planner.size() / 1e6, kDays, eventBytes.size() / 1e6, kEvents,
                noteBytes.size() / 1e6, kNotes);
    return writeBytes(root + QStringLiteral("/Calendar/day_planner.json"), planner)
        && writeBytes(root + QStringLiteral("/Calendar/calendar_events.json"), eventBytes)
        && writeBytes(root + QStringLiteral("/Notes/user_notes.xml"), noteBytes);
}

struct ChangeTiming {
    std::vector<double> gui;
    std::vector<double> whole;
};

// One change, timed on the GUI thread and until its file is written.
void timeChange(ChangeTiming& timing, const std::function<void()>& change)
{
    QElapsedTimer clock;
    clock.start();
    change();
    timing.gui.push_back(msSince(clock));
    StoreFile::waitForWrites();
    timing.whole.push_back(msSince(clock));
}

void startupSettings(const QString& home)
{
    const QString settings = home + QStringLiteral("/Documents/QLY/Settings");
    QDir().mkpath(settings);
    writeBytes(settings + QStringLiteral("/settings.ini"),
               "[Workspace]\ntabs=B|King James Version|1|1\n");
    writeBytes(settings + QStringLiteral("/this-computer.ini"), "firstRun_v2=false\n");
}

QProcessEnvironment programEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    return env;
}

double openCalendar()
{
    QElapsedTimer clock;
    clock.start();
    PreachingCalendarTab tab;
    tab.dayPlanner();
    tab.resize(1200, 800);
    tab.show();
    QCoreApplication::processEvents();
    return msSince(clock);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    useHome(home.path());
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const QString root = home.path() + QStringLiteral("/Documents/QLY");
    if (!writeDecade(root)) {
        std::fprintf(stderr, "Could not write the decade.\n");
        return 1;
    }

    // The first open: the stores read ahead, as after the window's first
    // paint, then the calendar 2 s later. A window painted first makes Qt's
    // own first-time work (fonts, style) part of neither open.
    QLabel window(QStringLiteral("Quillory"));
    window.resize(1200, 800);
    window.show();
    QCoreApplication::processEvents();
    window.grab();
    QElapsedTimer preload;
    preload.start();
    Startup::preloadStores();
    StoreFile::waitForWrites();
    const double preloadMs = msSince(preload);
    QThread::msleep(2000);
    const double firstOpen = openCalendar();
    const double secondOpen = openCalendar();
    std::printf("read ahead of the stores: %.1f ms (off the GUI thread)\n", preloadMs);
    std::printf("calendar first open %.1f ms, second open %.1f ms\n", firstOpen, secondOpen);
    std::printf("first open ratio %.2f (target <= 1.5)\n", firstOpen / secondOpen);

    // One change of each store, against its whole write.
    ChangeTiming day;
    ChangeTiming event;
    ChangeTiming note;
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    for (int run = 0; run < runs; ++run) {
        timeChange(day, [run, &today] {
            DayPlan plan = DayPlannerManager::instance()->plan(today);
            plan.notes = QStringLiteral("typed %1").arg(run);
            DayPlannerManager::instance()->setPlan(today, plan);
        });
        timeChange(event, [run] {
            CalendarEvent changed = EventManager::instance()->event(QStringLiteral("event-02500"));
            changed.title = QStringLiteral("Changed %1").arg(run);
            EventManager::instance()->addOrUpdateEvent(changed);
        });
        timeChange(note, [run] {
            NoteManager::instance()->saveNote(QStringLiteral("Book 1"), 1, 0,
                                              QStringLiteral("note %1").arg(run), QString());
        });
    }
    double worst = 0;
    for (const auto& [name, timing] : {std::pair<const char*, ChangeTiming*>{"day plan", &day},
                                       {"event", &event},
                                       {"note", &note}}) {
        const double gui = median(timing->gui);
        const double whole = median(timing->whole);
        std::printf("%s change: %.2f ms on the GUI thread, %.1f ms until written (median of %d)\n",
                    name, gui, whole, runs);
        worst = std::max(worst, gui / whole);
    }
    std::printf("store change ratio %.3f (target <= 0.1)\n", worst);

    // Start-up on the decade against an empty data folder.
    const QString benchDir = QCoreApplication::applicationDirPath();
    const QString programDir = QFileInfo(benchDir + QStringLiteral("/..")).canonicalFilePath();
    const QString program = programDir + QStringLiteral("/quillory");
    if (!QFile::exists(program)) {
        std::fprintf(stderr, "Needs %s for the start-up ratio.\n", qPrintable(program));
        return 1;
    }
    std::vector<double> decade;
    std::vector<double> empty;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir full;
        QTemporaryDir bare;
        startupSettings(full.path());
        startupSettings(bare.path());
        if (!writeDecade(full.path() + QStringLiteral("/Documents/QLY")))
            return 1;
        const Timing withDecade =
            timeUntilEventLoop(program, {}, programEnvironment(full.path()), programDir);
        const Timing withNothing =
            timeUntilEventLoop(program, {}, programEnvironment(bare.path()), programDir);
        if (withDecade.wallMs < 0 || withNothing.wallMs < 0) {
            std::fprintf(stderr, "The program did not reach its event loop.\n");
            return 1;
        }
        decade.push_back(withDecade.wallMs);
        empty.push_back(withNothing.wallMs);
    }
    std::printf("start-up on the decade %.1f ms, on an empty folder %.1f ms (median of %d)\n",
                median(decade), median(empty), runs);
    std::printf("decade start-up ratio %.2f (target <= 1.15)\n", median(decade) / median(empty));
    return 0;
}
