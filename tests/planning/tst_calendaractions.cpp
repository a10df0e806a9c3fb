/*
 * Drives PreachingCalendarTab through its user actions (adding and editing events, prayer requests
 * and bulletins, context menus, deletions, marking answered and opening sermons) and checks what
 * reaches the event, care, service-plan and sermon stores and what the tab's lists and buttons
 * show. Before each test, init empties every store and builds a fresh, shown tab whose calendar
 * selects a fixed Sunday. Replies to dialogs, menus and message boxes are queued on a
 * ModalAnswerer or PromptAnswerer before the click that opens them. Afterwards the test checks the
 * titles, menu entries, requests and failures those answerers recorded. Signals the tab sends on
 * towards its window are captured with QSignalSpy.
 */
#include "fixtures.h"
#include "modalanswerer.h"
#include "planningtesthelpers.h"
#include "promptanswerer.h"
#include "testenv.h"

#include "planning/caremanager.h"
#include "planning/dayplannerview.h"
#include "planning/eventmanager.h"
#include "planning/preachingcalendartab.h"
#include "planning/serviceplanmanager.h"
#include "sermon/sermonlibrary.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Date selected in every init; stored dates and dialog defaults are compared with it, and
// kSunday.addDays(1) serves as a day whose day list holds only its single placeholder line.
const QDate kSunday(2024, 3, 10);

// Builds an event whose type is always "Meeting", which the day list shows on the second line, as
// in "Elders\nMeeting". A non-empty person puts the event under that person in personTree.
CalendarEvent calEvent(const QString& id, const QString& date, const QString& title,
                       const QString& person = QString())
{
    CalendarEvent e;
    e.id = id;
    e.date = date;
    e.title = title;
    e.type = "Meeting";
    e.person = person;
    return e;
}

// Finds a list line by the record id stored in ReferenceRole with a linear scan. It returns
// nullptr when no line carries that id, which the tests use to assert that a line has gone.
QListWidgetItem* itemOf(QListWidget* list, const QString& reference)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(PreachingCalendarTab::ReferenceRole).toString() == reference)
            return list->item(i);
    return nullptr;
}

// Chooses a menu entry by its text as the keyboard would.
void choose(QWidget* widget, const QString& text)
{
    // QVERIFY returns from this helper on failure, so a non-menu widget is never used below.
    auto* menu = qobject_cast<QMenu*>(widget);
    QVERIFY(menu);
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            // Making the entry active and sending Return goes through QMenu's own key handling, so
            // the entry fires the way a keyboard choice would rather than through a direct
            // trigger().
            menu->setActiveAction(action);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(menu, &press);
            return;
        }
    }
    // Closes the menu before failing, so the menu's event loop ends instead of leaving the test
    // waiting on an open popup.
    menu->close();
    QFAIL(qPrintable("no entry " + text));
}

} // namespace

// Each private slot is one test; init and cleanup wrap every one of them, and the store singletons
// outlive the tab, which is why init clears them.
class TestCalendarActions : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test, ahead of any store or tab being touched.
    void initTestCase() { TestEnv::prepare(); }

    // Each store's file is removed and the store reloaded, so every test starts with no events,
    // requests, plans or sermons. This happens before the tab is built so its first fill sees
    // empty stores.
    void init()
    {
        QFile::remove(EventManager::instance()->filePath());
        EventManager::instance()->reload();
        QFile::remove(CareManager::instance()->filePath());
        CareManager::instance()->reload();
        QFile::remove(ServicePlanManager::instance()->filePath());
        ServicePlanManager::instance()->reload();
        QFile::remove(SermonLibrary::instance()->filePath());
        SermonLibrary::instance()->reload();

        m_tab = new PreachingCalendarTab;
        m_tab->resize(1000, 700);
        m_tab->show();
        // Waiting for exposure gives the lists real geometry, which the visualItemRect-based right
        // clicks below depend on.
        QVERIFY(QTest::qWaitForWindowExposed(m_tab));
        // Every dialog default and day-list check below assumes this selected date.
        part<QCalendarWidget>(m_tab, "calendarGrid")->setSelectedDate(kSunday);
    }

    // The tab is rebuilt per test, so widget state such as the current list tab or the selected
    // date never carries over.
    void cleanup()
    {
        delete m_tab;
        m_tab = nullptr;
    }

    // The refused add shows one information box and stores nothing. The dialog is not reopened,
    // its date defaults to the selected date, and the toolbar menu's first entry does the same add
    // as the button.
    void addEvent()
    {
        ModalAnswerer modal;
        PromptAnswerer prompts;
        // No title: refused, nothing stored, the dialog not shown again.
        QDate shown;
        // The queued answer records the date the dialog opened on and accepts with the title left
        // empty.
        modal.then([&shown](QWidget* dialog) {
            shown = dialog->findChild<QDateEdit*>("dateEdit")->date();
            qobject_cast<QDialog*>(dialog)->accept();
        });
        prompts.button(QMessageBox::Ok);
        part<QPushButton>(m_tab, "addEventButton")->click();
        // The dialog's date defaults to the calendar's selected day.
        QCOMPARE(shown, kSunday);
        QCOMPARE(prompts.requests.size(), 1);
        QCOMPARE(prompts.requests[0].kind, PromptRequest::Information);
        QCOMPARE(prompts.requests[0].title, QString("Title Required"));
        QCOMPARE(prompts.requests[0].text, QString("Please give the event a title."));
        QVERIFY(EventManager::instance()->allEvents().isEmpty());
        // Only one dialog title was recorded, so after the refusal the dialog was not shown again.
        QCOMPARE(modal.titles.size(), 1);

        // With a title it is stored on the selected date and marks it.
        modal.fillAndAccept({{"titleEdit", "Elders"}});
        // The first entry of the tab's first menu starts the same add flow as addEventButton.
        m_tab->menus().first()->actions().first()->trigger();
        const QList<CalendarEvent> events = EventManager::instance()->allEvents();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].title, QString("Elders"));
        QCOMPARE(events[0].date, iso(kSunday));
        QCOMPARE(texts(part<QListWidget>(m_tab, "dayList")), QStringList{"\U0001F4C5 Elders\nMeeting"});
        // Weight 700 is QFont::Bold; a day with an event is marked in bold in the month grid.
        QCOMPARE(part<QCalendarWidget>(m_tab, "calendarGrid")->dateTextFormat(kSunday).fontWeight(), 700);

        // Cancel stores nothing.
        modal.reject();
        // Calling the slot directly skips the button and still goes through the same dialog.
        m_tab->onAddEventClicked();
        QCOMPARE(EventManager::instance()->allEvents().size(), 1);
        // No queued answer is left over, so every expected dialog actually appeared.
        QCOMPARE(modal.pending(), 0);
        QVERIFY(modal.failures.isEmpty());
        QCOMPARE(prompts.unexpected, 0);
    }

    // Covers clearing a title on edit and opening an event with no date from the person tree,
    // where Cancel leaves it unchanged.
    void editEvent()
    {
        EventManager::instance()->addOrUpdateEvent(calEvent("e1", iso(kSunday), "Elders"));
        // An empty date keeps e2 off the day list; the person "Ann" makes it reachable through
        // personTree instead.
        EventManager::instance()->addOrUpdateEvent(calEvent("e2", "", "Undated", "Ann"));
        m_tab->refresh();
        auto* list = part<QListWidget>(m_tab, "dayList");

        // A title cleared on edit is stored and shown with the fallback.
        ModalAnswerer modal;
        modal.fillAndAccept({{"titleEdit", ""}});
        emit list->itemActivated(itemOf(list, "e1"));
        // Unlike adding, editing accepts an empty title and keeps the type "Meeting" untouched.
        QCOMPARE(EventManager::instance()->event("e1").title, QString());
        QCOMPARE(EventManager::instance()->event("e1").type, QString("Meeting"));
        // The empty title is stored as is; only the display substitutes "(Untitled Event)".
        QCOMPARE(texts(list), QStringList{"\U0001F4C5 (Untitled Event)\nMeeting"});

        // An event without a date opens on today; Cancel keeps it as it was.
        auto* tree = part<QTreeWidget>(m_tab, "personTree");
        QTreeWidgetItem* ann = tree->topLevelItem(0);
        // The count in parentheses is the number of events under that person, here only e2.
        QCOMPARE(ann->text(0), QString("Ann (1)"));
        // A person line carries no record, so no dialog opens; the title count of 2 checked later
        // confirms this.
        emit tree->itemActivated(ann, 0); // a person line does nothing
        ann->setExpanded(true);
        QDate shown;
        modal.then([&shown](QWidget* dialog) {
            shown = dialog->findChild<QDateEdit*>("dateEdit")->date();
            qobject_cast<QDialog*>(dialog)->reject();
        });
        emit tree->itemActivated(ann->child(0), 0);
        // With no stored date, the dialog falls back to today's date rather than the selected
        // calendar day.
        QCOMPARE(shown, QDate::currentDate());
        QCOMPARE(EventManager::instance()->event("e2").date, QString());
        // Two dialogs in all: the e1 edit and the e2 edit; the person line added none.
        QCOMPARE(modal.titles.size(), 2);
        QVERIFY(modal.failures.isEmpty());
    }

    // Editing stores blank fields, while a wholly empty new request is dropped silently and a
    // request with only a person is saved as Active, dated today.
    void editAndAddPrayerRequests()
    {
        CareManager::instance()->addOrUpdateRequest(request("r1", "Ann", "Healing", "2024-03-01"));
        m_tab->refresh();
        auto* list = part<QListWidget>(m_tab, "prayerList");
        ModalAnswerer modal;
        PromptAnswerer prompts;

        // Editing stores even an empty person and request.
        modal.fillAndAccept({{"personEdit", ""}, {"requestEdit", ""}});
        emit list->itemActivated(list->item(0));
        QCOMPARE(CareManager::instance()->request("r1").person, QString());
        // With person and request both empty the line reads "(Unnamed)  ·  2024-03-01"; the empty
        // request text leaves out the middle segment that "Bob  ·  Work  ·  2020-01-01" has in
        // markAnswered.
        QCOMPARE(texts(list), QStringList{"\U0001F64F (Unnamed)  \u00B7  2024-03-01"});

        // A new request with nothing in it is dropped without a word.
        modal.accept();
        part<QPushButton>(m_tab, "addPrayerButton")->click();
        // The count stays at 1 and no prompt is shown, so an empty new request is discarded
        // without a message.
        QCOMPARE(CareManager::instance()->allRequests().size(), 1);

        // With only a person it is active from today.
        modal.fillAndAccept({{"personEdit", "Bob"}});
        // The first menu's second entry starts the same add flow as addPrayerButton.
        m_tab->menus().first()->actions().at(1)->trigger();
        const QList<PrayerRequest> requests = CareManager::instance()->allRequests();
        QCOMPARE(requests.size(), 2);
        // The order of allRequests is not relied on; Bob is picked by name.
        const PrayerRequest bob = requests[0].person == "Bob" ? requests[0] : requests[1];
        QCOMPARE(bob.status, QString("Active"));
        QCOMPARE(bob.dateAdded, iso(QDate::currentDate()));
        QVERIFY(texts(list).contains("\U0001F64F Bob  \u00B7  " + iso(QDate::currentDate())));
        // Neither the empty request nor Bob's raised any message box.
        QCOMPARE(prompts.requests.size(), 0);
        QVERIFY(modal.failures.isEmpty());
    }

    // Checks which entries each kind of line offers and that headers, placeholders and empty space
    // offer none.
    void contextMenus()
    {
        QVERIFY(Fixtures::writeSermonLibrary({[] {
            SermonRecord r;
            r.filePath = TestEnv::dataRoot() + "/Sermons/a.odt";
            r.title = "Grace";
            // Dating the sermon and event tomorrow puts them in upcomingList, under a date header
            // line.
            r.date = iso(QDate::currentDate().addDays(1));
            return r;
        }()}));
        SermonLibrary::instance()->reload();
        EventManager::instance()->addOrUpdateEvent(calEvent("e1", iso(QDate::currentDate().addDays(1)), "Elders"));
        CareManager::instance()->addOrUpdateRequest(request("r1", "Ann", "Healing", "2024-03-01"));
        ServicePlan plan;
        plan.date = iso(kSunday);
        const QString planId = ServicePlanManager::instance()->addOrUpdatePlan(plan);
        m_tab->refresh();

        auto* tabs = part<QTabWidget>(m_tab, "calendarListTabs");
        auto* upcoming = part<QListWidget>(m_tab, "upcomingList");
        auto* day = part<QListWidget>(m_tab, "dayList");
        auto* prayers = part<QListWidget>(m_tab, "prayerList");
        const auto rightClick = [&](QListWidget* list, QListWidgetItem* item) {
            // prayerList lives inside the fourth page of calendarListTabs rather than being a page
            // itself, so that page is shown instead of the list.
            tabs->setCurrentWidget(list == prayers ? tabs->widget(3) : list);
            // With no item, the point lies near the bottom-left of the viewport, which is empty
            // space below the lines.
            const QPoint pos = item ? list->visualItemRect(item).center() : QPoint(5, list->viewport()->height() - 5);
            emit list->customContextMenuRequested(pos);
        };

        ModalAnswerer modal;
        // Four closing answers, one per expected menu; modal.menus keeps each menu's entry texts.
        for (int i = 0; i < 4; ++i)
            modal.then([](QWidget* menu) { menu->close(); });
        // In upcomingList, item 0 is the date header, item 1 the sermon and item 2 the event.
        rightClick(upcoming, upcoming->item(1));
        rightClick(upcoming, upcoming->item(2));
        rightClick(prayers, prayers->item(0));
        rightClick(day, itemOf(day, planId));
        QCOMPARE(modal.menus, QList<QStringList>({
                                  {"Open Sermon"},
                                  {"Edit Event", "Delete Event"},
                                  {"Edit Prayer Request", "Mark Answered", "Delete Prayer Request"},
                                  {"Open Bulletin", "Delete Bulletin"},
                              }));

        // No menu on a date header, a placeholder or empty space.
        rightClick(upcoming, upcoming->item(0));
        rightClick(upcoming, nullptr);
        // Moving to Monday leaves dayList with only its placeholder line, checked just below.
        part<QCalendarWidget>(m_tab, "calendarGrid")->setSelectedDate(kSunday.addDays(1));
        QCOMPARE(day->count(), 1);
        rightClick(day, day->item(0));
        // Still four recorded menus: the header, the empty space and the placeholder opened none.
        QCOMPARE(modal.menus.size(), 4);
        QCOMPARE(modal.unexpected, 0);

        // "Open Sermon" and "Open Bulletin" ask the window.
        QSignalSpy sermons(m_tab, &PreachingCalendarTab::openSermonRequested);
        QSignalSpy bulletins(m_tab, &PreachingCalendarTab::openBulletinRequested);
        // The queued answer picks "Open Sermon" from the next menu instead of closing it.
        modal.triggerAction("Open Sermon");
        rightClick(upcoming, upcoming->item(1));
        QCOMPARE(sermons.size(), 1);
        // The sermon is requested by its file path.
        QCOMPARE(sermons[0][0].toString(), TestEnv::dataRoot() + "/Sermons/a.odt");
        // The bulletin is dated kSunday, so the selection moved to Monday above has to come back
        // first.
        part<QCalendarWidget>(m_tab, "calendarGrid")->setSelectedDate(kSunday);
        modal.triggerAction("Open Bulletin");
        rightClick(day, itemOf(day, planId));
        QCOMPARE(bulletins.size(), 1);
        // The bulletin is requested by its plan id.
        QCOMPARE(bulletins[0][0].toString(), planId);
        QVERIFY(modal.failures.isEmpty());
    }

    void deletions()
    {
        EventManager::instance()->addOrUpdateEvent(calEvent("e1", iso(kSunday), "Elders"));
        CareManager::instance()->addOrUpdateRequest(request("r1", "Ann", "Healing", "2024-03-01"));
        ServicePlan plan;
        plan.date = iso(kSunday);
        const QString planId = ServicePlanManager::instance()->addOrUpdatePlan(plan);
        m_tab->refresh();
        auto* day = part<QListWidget>(m_tab, "dayList");
        auto* prayers = part<QListWidget>(m_tab, "prayerList");
        // Unlike the earlier lambda, this one does not switch list tabs, so the tests below pick
        // the page themselves.
        const auto rightClick = [](QListWidget* list, QListWidgetItem* item) {
            emit list->customContextMenuRequested(list->visualItemRect(item).center());
        };

        ModalAnswerer modal;
        PromptAnswerer prompts;
        // Cancel, or the box closed, keeps the event.
        modal.triggerAction("Delete Event");
        prompts.button(QMessageBox::Cancel);
        rightClick(day, itemOf(day, "e1"));
        QCOMPARE(prompts.requests.size(), 1);
        QCOMPARE(prompts.requests[0].title, QString("Delete Event"));
        QCOMPARE(prompts.requests[0].text, QString("Delete this event?"));
        // The confirmation offers Yes and Cancel with no default button, so a dismissed box counts
        // as a refusal.
        QCOMPARE(prompts.requests[0].buttons, QMessageBox::Yes | QMessageBox::Cancel);
        QCOMPARE(prompts.requests[0].defaultButton, QMessageBox::NoButton);
        QCOMPARE(EventManager::instance()->allEvents().size(), 1);
        modal.triggerAction("Delete Event");
        prompts.button(QMessageBox::Yes);
        rightClick(day, itemOf(day, "e1"));
        QVERIFY(EventManager::instance()->allEvents().isEmpty());
        // After the delete, the line is gone from dayList as well as from the store.
        QVERIFY(!itemOf(day, "e1"));

        // Index 3 is the page holding prayerList.
        part<QTabWidget>(m_tab, "calendarListTabs")->setCurrentIndex(3);
        modal.triggerAction("Delete Prayer Request");
        prompts.button(QMessageBox::Yes);
        rightClick(prayers, prayers->item(0));
        QCOMPARE(prompts.requests.last().title, QString("Delete Prayer Request"));
        QCOMPARE(prompts.requests.last().text, QString("Delete this prayer request?"));
        QVERIFY(CareManager::instance()->allRequests().isEmpty());
        // An empty prayer list shows one placeholder line instead of nothing.
        QCOMPARE(texts(prayers), QStringList{"No prayer requests logged yet."});

        // A deleted bulletin is announced, so tabs showing it can close.
        part<QTabWidget>(m_tab, "calendarListTabs")->setCurrentIndex(0);
        QSignalSpy deleted(m_tab, &PreachingCalendarTab::bulletinDeleted);
        modal.triggerAction("Delete Bulletin");
        prompts.button(QMessageBox::Yes);
        rightClick(day, itemOf(day, planId));
        QCOMPARE(prompts.requests.last().title, QString("Delete Bulletin"));
        QCOMPARE(prompts.requests.last().text, QString("Delete this bulletin?"));
        // Looking up a deleted plan yields a record with an empty id.
        QVERIFY(ServicePlanManager::instance()->plan(planId).id.isEmpty());
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted[0][0].toString(), planId);
        // With no plan left for the day, the button offers to add a bulletin again.
        QCOMPARE(part<QPushButton>(m_tab, "bulletinButton")->text(), QString("\U0001F4CB Add Bulletin"));
        QCOMPARE(prompts.unexpected, 0);
        QVERIFY(modal.failures.isEmpty());
    }

    void markAnswered()
    {
        CareManager* care = CareManager::instance();
        // r1 is dated today and r2 in 2020, so r1 is the first line before marking, as checked
        // below.
        care->addOrUpdateRequest(request("r1", "Ann", "Healing", iso(QDate::currentDate())));
        care->addOrUpdateRequest(request("r2", "Bob", "Work", "2020-01-01"));
        m_tab->refresh();
        part<QTabWidget>(m_tab, "calendarListTabs")->setCurrentIndex(3);
        auto* prayers = part<QListWidget>(m_tab, "prayerList");
        QCOMPARE(prayers->item(0)->data(PreachingCalendarTab::ReferenceRole).toString(), QString("r1"));

        ModalAnswerer modal;
        modal.triggerAction("Mark Answered");
        emit prayers->customContextMenuRequested(prayers->visualItemRect(prayers->item(0)).center());
        QCOMPARE(care->request("r1").status, QString("Answered"));
        // After marking, the answered request moves below the active one and its icon changes to a
        // check mark; the date stays r1's own.
        QCOMPARE(
            texts(prayers),
            QStringList({"\U0001F64F Bob  \u00B7  Work  \u00B7  2020-01-01",
                         "\u2705 Ann  \u00B7  Healing  \u00B7  " + iso(QDate::currentDate())}));
        QVERIFY(modal.failures.isEmpty());
    }

    // A record deleted elsewhere after the list was built is never stored
    // again from it, whether it went before or during its dialog or menu.
    void recordsGoneFromTheirStore()
    {
        EventManager* events = EventManager::instance();
        CareManager* care = CareManager::instance();
        events->addOrUpdateEvent(calEvent("e1", iso(kSunday), "Elders"));
        events->addOrUpdateEvent(calEvent("e2", iso(kSunday), "Deacons"));
        care->addOrUpdateRequest(request("r1", "Ann", "Healing", "2024-03-01"));
        care->addOrUpdateRequest(request("r2", "Bob", "Work", "2024-03-01"));
        m_tab->refresh();
        auto* day = part<QListWidget>(m_tab, "dayList");
        auto* prayers = part<QListWidget>(m_tab, "prayerList");

        ModalAnswerer modal;
        // Gone before: no dialog, and the list catches up.
        events->removeEvent("e1");
        emit day->itemActivated(itemOf(day, "e1"));
        QVERIFY(events->event("e1").id.isEmpty());
        QCOMPARE(events->allEvents().size(), 1);
        QVERIFY(!itemOf(day, "e1"));
        // No dialog opened, and the stale line was removed from the list.
        QCOMPARE(modal.titles.size(), 0);

        // Gone while its dialog is open.
        modal.then([events](QWidget* dialog) {
            events->removeEvent("e2");
            dialog->findChild<QLineEdit*>("titleEdit")->setText("Changed");
            qobject_cast<QDialog*>(dialog)->accept();
        });
        emit day->itemActivated(itemOf(day, "e2"));
        QVERIFY(events->allEvents().isEmpty());
        // The store stays empty and dayList shows its placeholder.
        QCOMPARE(texts(day), QStringList{"Nothing scheduled for this date."});

        // Gone while the menu is open: "Mark Answered" and "Edit" store nothing.
        part<QTabWidget>(m_tab, "calendarListTabs")->setCurrentIndex(3);
        modal.then([care](QWidget* menu) {
            care->removeRequest("r1");
            choose(menu, "Mark Answered");
        });
        // The menu was built while r1 existed, but "Mark Answered" finds it gone and stores
        // nothing.
        emit prayers->customContextMenuRequested(prayers->visualItemRect(itemOf(prayers, "r1")).center());
        QVERIFY(care->request("r1").id.isEmpty());
        QCOMPARE(care->allRequests().size(), 1);
        modal.then([care](QWidget* menu) {
            care->removeRequest("r2");
            choose(menu, "Edit Prayer Request");
        });
        emit prayers->customContextMenuRequested(prayers->visualItemRect(itemOf(prayers, "r2")).center());
        QVERIFY(care->allRequests().isEmpty());
        QCOMPARE(texts(prayers), QStringList{"No prayer requests logged yet."});
        // Only e2's dialog was ever shown; "Edit Prayer Request" on the removed r2 opened none.
        QCOMPARE(modal.titles.size(), 1);
        QCOMPARE(modal.unexpected, 0);
        QVERIFY(modal.failures.isEmpty());
    }

    // The first click creates a plan titled "Sunday Morning Worship" with no items and asks to
    // open it. Later ways in (the third entry of the first menu, or activating the plan's line)
    // open that same plan without adding another.
    void bulletinButton()
    {
        QSignalSpy opened(m_tab, &PreachingCalendarTab::openBulletinRequested);
        auto* button = part<QPushButton>(m_tab, "bulletinButton");
        QCOMPARE(button->text(), QString("\U0001F4CB Add Bulletin"));
        button->click();
        const QStringList ids = ServicePlanManager::instance()->planIdsForDate(iso(kSunday));
        QCOMPARE(ids.size(), 1);
        const ServicePlan plan = ServicePlanManager::instance()->plan(ids[0]);
        QCOMPARE(plan.title, QString("Sunday Morning Worship"));
        QVERIFY(plan.items.isEmpty());
        // Once the day has a plan, the button switches from Add to Edit.
        QCOMPARE(button->text(), QString("\U0001F4CB Edit Bulletin"));
        QCOMPARE(texts(part<QListWidget>(m_tab, "dayList")),
                 QStringList{"\U0001F4CB Sunday Morning Worship"});

        m_tab->menus().first()->actions().at(2)->trigger();
        // The id list is unchanged, so the menu entry opened the plan instead of creating a second
        // one.
        QCOMPARE(ServicePlanManager::instance()->planIdsForDate(iso(kSunday)), ids);
        // Both the creating click and the menu entry emitted openBulletinRequested with the same
        // id.
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[0][0].toString(), ids[0]);
        QCOMPARE(opened[1][0].toString(), ids[0]);

        // Activating the bulletin's line opens it too.
        auto* day = part<QListWidget>(m_tab, "dayList");
        // The day list now holds only the bulletin line, and activating it emits a third open
        // request.
        emit day->itemActivated(day->item(0));
        QCOMPARE(opened.size(), 3);
        QCOMPARE(opened[2][0].toString(), ids[0]);
    }

    void openingSermons()
    {
        QList<SermonRecord> sermons;
        // Two sermons on the same day and in the same series, so both appear in dayList and under
        // one series header.
        for (const char* name : {"a", "b"}) {
            SermonRecord r;
            r.filePath = TestEnv::dataRoot() + "/Sermons/" + name + ".odt";
            r.title = name;
            r.date = iso(kSunday);
            r.series = "Romans";
            sermons << r;
        }
        QVERIFY(Fixtures::writeSermonLibrary(sermons));
        SermonLibrary::instance()->reload();
        m_tab->refresh();
        QSignalSpy opened(m_tab, &PreachingCalendarTab::openSermonRequested);

        auto* day = part<QListWidget>(m_tab, "dayList");
        // The second day-list line is sermon "b", matching opened[0] below.
        emit day->itemActivated(day->item(1));
        auto* tree = part<QTreeWidget>(m_tab, "seriesTree");
        // Activating the series header requests nothing; its first child, sermon "a", does.
        emit tree->itemActivated(tree->topLevelItem(0), 0);
        emit tree->itemActivated(tree->topLevelItem(0)->child(0), 0);
        // A placeholder or a header does nothing.
        part<QCalendarWidget>(m_tab, "calendarGrid")->setSelectedDate(kSunday.addDays(1));
        emit day->itemActivated(day->item(0));
        auto* upcoming = part<QListWidget>(m_tab, "upcomingList");
        emit upcoming->itemActivated(upcoming->item(0));

        // Only the two sermon lines produced requests; the header, the Monday placeholder and the
        // upcoming header added none.
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[0][0].toString(), sermons[1].filePath);
        QCOMPARE(opened[1][0].toString(), sermons[0].filePath);
    }

    // The planner's own requests reach the window through the tab.
    void plannerRequests()
    {
        QSignalSpy sermons(m_tab, &PreachingCalendarTab::openSermonRequested);
        QSignalSpy bulletins(m_tab, &PreachingCalendarTab::openBulletinRequested);
        // The planner's signals are re-emitted by the tab with their arguments, so the window
        // needs only the tab's signals.
        emit m_tab->dayPlanner()->openSermonRequested("/x.odt");
        emit m_tab->dayPlanner()->openBulletinRequested("p");
        QCOMPARE(sermons.size(), 1);
        QCOMPARE(bulletins.size(), 1);

        // A change the planner made shows in the month at once.
        EventManager::instance()->addOrUpdateEvent(calEvent("e1", iso(kSunday), "Added"));
        // calendarChanged makes the tab reread the event store; the event added directly appears
        // in dayList without refresh().
        emit m_tab->dayPlanner()->calendarChanged();
        QCOMPARE(texts(part<QListWidget>(m_tab, "dayList")), QStringList{"\U0001F4C5 Added\nMeeting"});
    }

private:
    // Created in init, deleted in cleanup, and null between tests.
    PreachingCalendarTab* m_tab = nullptr;
};

// Supplies the QApplication the widgets need and runs every private slot as a test.
QTEST_MAIN(TestCalendarActions)
#include "tst_calendaractions.moc"
