// Reactions to sync: reloading what another computer changed.
#include "mainwindow.h"

#include "core/apppaths.h"
#include "core/prompts.h"
#include "planning/bulletinbuildertab.h"
#include "planning/caremanager.h"
#include "planning/dayplannermanager.h"
#include "planning/eventmanager.h"
#include "planning/preachingcalendartab.h"
#include "planning/readingplanmanager.h"
#include "planning/serviceplanmanager.h"
#include "scripture/biblereader.h"
#include "scripture/librarytab.h"
#include "scripture/notemanager.h"
#include "scripture/notesbrowsertab.h"
#include "sermon/sermonbuilder.h"
#include "sermon/sermonlibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QStatusBar>
#include <QTabWidget>

#include <algorithm>

void MainWindow::onFilesChangedBySync(const QStringList& absolutePaths)
{
    // The stores name their files as the sync manager does (data root, "/",
    // relative path), so an exact, case-sensitive match is the test.
    const auto changed = [&absolutePaths](const QString& path) {
        return absolutePaths.contains(path);
    };

    const bool notesChanged = changed(NoteManager::instance()->filePath());
    if (notesChanged)
        NoteManager::instance()->loadNotes();
    if (changed(SermonLibrary::instance()->filePath()))
        SermonLibrary::instance()->reload();

    // Events, prayer requests, service plans, reading plans and day plans,
    // with the calendar and bulletin tabs that show them.
    reloadPlanningFiles(absolutePaths);

    const QString libraryPrefix = AppPaths::root() + QStringLiteral("/Library/");
    const bool libraryChanged =
        std::any_of(absolutePaths.cbegin(), absolutePaths.cend(), [&](const QString& path) {
            return path.startsWith(libraryPrefix, Qt::CaseSensitive);
        });

    if (notesChanged) {
        for (BibleReader* reader : pages<BibleReader>())
            reader->refreshAnnotations();
        for (NotesBrowserTab* notes : pages<NotesBrowserTab>())
            notes->refresh();
    }
    if (libraryChanged)
        for (LibraryTab* library : pages<LibraryTab>())
            library->scanLibrary();

    // Only the main builder follows synced sermons, open in a tab or not;
    // one not built yet holds no sermon.
    if (m_mainBuilder)
        m_mainBuilder->onFilesSynced(absolutePaths);

    if (changed(AppPaths::settingsFile()))
        applySyncedSettings();
}

void MainWindow::showPlanningFileSetAside(const QString& file, const QString& copy)
{
    static const QHash<QString, QString> kWhat = {
        {QStringLiteral("calendar_events.json"), QStringLiteral("calendar events")},
        {QStringLiteral("prayer_requests.json"), QStringLiteral("prayer requests")},
        {QStringLiteral("service_plans.json"), QStringLiteral("bulletins")},
        {QStringLiteral("reading_plan_progress.json"), QStringLiteral("reading plan progress")},
        {QStringLiteral("day_planner.json"), QStringLiteral("day plans")},
    };
    const QString name = QFileInfo(file).fileName();
    const QString what = kWhat.value(name, name);
    // Where the copy is, said the way the user finds it in the data folder.
    const QString shown = QDir(AppPaths::root()).relativeFilePath(copy);
    Prompts::warning(this, QStringLiteral("Planning File Unreadable"),
                     QStringLiteral("Your %1 could not be read, so Quillory started without them. "
                                    "The unreadable file was kept unchanged in your Quillory data "
                                    "folder at:\n%2")
                         .arg(what, shown));
}

void MainWindow::reloadPlanningFiles(const QStringList& absolutePaths)
{
    const auto changed = [&absolutePaths](const QString& path) {
        return absolutePaths.contains(path);
    };

    // Every planning store whose file came in reads it again; the sermon
    // library (reloaded before) feeds the calendar too.
    const bool plansChanged = changed(ServicePlanManager::instance()->filePath());
    bool calendarChanged = plansChanged || changed(SermonLibrary::instance()->filePath());
    if (changed(EventManager::instance()->filePath())) {
        EventManager::instance()->reload();
        calendarChanged = true;
    }
    if (changed(CareManager::instance()->filePath())) {
        CareManager::instance()->reload();
        calendarChanged = true;
    }
    if (plansChanged)
        ServicePlanManager::instance()->reload();
    if (changed(ReadingPlanManager::instance()->filePath())) {
        ReadingPlanManager::instance()->reload();
        calendarChanged = true;
    }
    const bool dayPlansChanged = changed(DayPlannerManager::instance()->filePath());
    if (dayPlansChanged)
        DayPlannerManager::instance()->reload();

    // A refresh can let other events run (reading plans parse the Bible), so
    // pages are held by guarded pointers.
    QList<QPointer<PreachingCalendarTab>> calendars;
    for (PreachingCalendarTab* calendar : pages<PreachingCalendarTab>())
        calendars.append(calendar);
    for (const QPointer<PreachingCalendarTab>& calendar : std::as_const(calendars)) {
        if (calendar && dayPlansChanged)
            calendar->reloadDayPlanner();
        if (calendar && calendarChanged)
            calendar->refresh();
    }

    // A bulletin tab shows the synced plan (keeping its row and cursor); one
    // with typing still to store writes it over the synced plan first, so
    // the typing stays and the other plans come in. One whose plan was
    // deleted elsewhere has nothing left to edit.
    if (plansChanged) {
        bool closed = false;
        for (BulletinBuilderTab* bulletin : pages<BulletinBuilderTab>()) {
            const QString id = bulletin->currentPlanId();
            if (id.isEmpty())
                continue;
            if (ServicePlanManager::instance()->plan(id).id.isEmpty()) {
                closePage(bulletin);
                closed = true;
            } else {
                bulletin->loadPlan(id);
            }
        }
        if (closed)
            statusBar()->showMessage(
                QStringLiteral("A bulletin deleted on another computer was closed."), 8000);
    }
}
