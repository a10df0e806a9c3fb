// Reactions to sync: reloading what another computer changed.
#include "mainwindow.h"

#include "core/apppaths.h"
#include "core/prompts.h"
#include "core/storebudget.h"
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

    // Only stores already in use read their files again: one built now would
    // read the file anyway, and once more for the reload.
    const bool notesChanged = changed(NoteManager::path());
    if (NoteManager* notes = NoteManager::existing(); notes && notesChanged)
        notes->loadNotes();
    if (SermonLibrary* library = SermonLibrary::existing();
        library && changed(SermonLibrary::path()))
        library->reload();

    // Events, prayer requests, service plans, reading plans and day plans,
    // with the calendar and bulletin tabs that show them.
    reloadPlanningFiles(absolutePaths);

    const QString libraryPrefix = AppPaths::root() + QStringLiteral("/Library/");
    const bool libraryChanged =
        std::any_of(absolutePaths.cbegin(), absolutePaths.cend(), [&](const QString& path) {
            return path.startsWith(libraryPrefix, Qt::CaseSensitive);
        });

    // Notes in use come in when their read arrives (refreshStoreViews);
    // notes not read yet show as they arrive too.
    if (notesChanged && !NoteManager::existing())
        refreshStoreViews(NoteManager::path());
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

QString MainWindow::planningFileContents(const QString& file)
{
    static const QHash<QString, QString> kWhat = {
        {QStringLiteral("calendar_events.json"), QStringLiteral("calendar events")},
        {QStringLiteral("prayer_requests.json"), QStringLiteral("prayer requests")},
        {QStringLiteral("service_plans.json"), QStringLiteral("bulletins")},
        {QStringLiteral("reading_plan_progress.json"), QStringLiteral("reading plan progress")},
        {QStringLiteral("day_planner.json"), QStringLiteral("day plans")},
    };
    const QString name = QFileInfo(file).fileName();
    return kWhat.value(name, name);
}

void MainWindow::showPlanningFileSetAside(const QString& file, const QString& copy,
                                          SetAsideReason reason)
{
    const QString what = planningFileContents(file);
    // Where the copy is, said the way the user finds it in the data folder.
    const QString shown = AppPaths::shownPath(copy);
    if (reason == SetAsideReason::TooLarge) {
        showStoreNotice(QStringLiteral("Planning File Unreadable"),
                        QStringLiteral("Your %1 file is too large to read (over %2), so Quillory "
                                       "started without them. The file was kept unchanged in your "
                                       "Quillory data folder at:\n%3")
                            .arg(what, StoreBudget::sizeText(kMaxPlanningFileBytes), shown));
        return;
    }
    showStoreNotice(QStringLiteral("Planning File Unreadable"),
                    QStringLiteral("Your %1 could not be read, so Quillory started without them. "
                                   "The unreadable file was kept unchanged in your Quillory data "
                                   "folder at:\n%2")
                        .arg(what, shown));
}

void MainWindow::reloadPlanningFiles(const QStringList& absolutePaths)
{
    // Every planning store in use whose file came in reads it again, once,
    // on the stores' writer thread after their pending writes; its views
    // refresh when the records arrive. Files of stores not in use (and the
    // service plans and sermon library, which feed the calendar) refresh
    // the views now.
    const auto reload = [&absolutePaths](const QString& path, auto* store) {
        if (!absolutePaths.contains(path))
            return false;
        if (store)
            store->reload();
        return !store;
    };
    QStringList now;
    for (const QString& path : {EventManager::path(), CareManager::path(),
                                ServicePlanManager::path(), ReadingPlanManager::path(),
                                DayPlannerManager::path(), SermonLibrary::path()})
        if (absolutePaths.contains(path))
            now.append(path);
    const auto notNow = [&now](const QString& path) { now.removeAll(path); };
    if (!reload(EventManager::path(), EventManager::existing()))
        notNow(EventManager::path());
    if (!reload(CareManager::path(), CareManager::existing()))
        notNow(CareManager::path());
    if (!reload(ServicePlanManager::path(), ServicePlanManager::existing()))
        notNow(ServicePlanManager::path());
    if (!reload(ReadingPlanManager::path(), ReadingPlanManager::existing()))
        notNow(ReadingPlanManager::path());
    if (!reload(DayPlannerManager::path(), DayPlannerManager::existing()))
        notNow(DayPlannerManager::path());
    // The library was asked to read again with the notes.
    if (SermonLibrary::existing())
        notNow(SermonLibrary::path());
    if (!now.isEmpty())
        refreshPlanningViews(now);
}

void MainWindow::refreshStoreViews(const QString& file)
{
    if (file == NoteManager::path()) {
        for (BibleReader* reader : pages<BibleReader>())
            reader->refreshAnnotations();
        for (NotesBrowserTab* notes : pages<NotesBrowserTab>())
            notes->refresh();
        return;
    }
    refreshPlanningViews({file});
}

void MainWindow::refreshPlanningViews(const QStringList& absolutePaths)
{
    const auto changed = [&absolutePaths](const QString& path) {
        return absolutePaths.contains(path);
    };
    const bool plansChanged = changed(ServicePlanManager::path());
    const bool calendarChanged = plansChanged || changed(SermonLibrary::path())
        || changed(EventManager::path()) || changed(CareManager::path())
        || changed(ReadingPlanManager::path());
    const bool dayPlansChanged = changed(DayPlannerManager::path());
    if (!plansChanged && !calendarChanged && !dayPlansChanged)
        return;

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
