// What the calendar's lists, buttons and menu entries do with the records.
#include "preachingcalendartab.h"

#include "core/prompts.h"
#include "planning/calendarlists.h"
#include "planning/caremanager.h"
#include "planning/eventdialog.h"
#include "planning/eventmanager.h"
#include "planning/prayerrequestdialog.h"
#include "planning/runrecorddialog.h"
#include "planning/serviceplanmanager.h"

#include <QCalendarWidget>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>

namespace {

// The kinds a record item carries under KindRole. An item whose kind matches none of them does
// nothing when activated and gets no context menu.
const QString kSermon = QStringLiteral("sermon");
const QString kEvent = QStringLiteral("event");
const QString kPrayer = QStringLiteral("prayer");
const QString kBulletin = QStringLiteral("bulletin");

} // namespace

// Sermons and bulletins are handed to the window through signals, while events and prayer requests
// are edited here. An item with an empty reference does nothing, whatever its kind.
void PreachingCalendarTab::onListItemActivated(QListWidgetItem* item)
{
    if (!item)
        return;
    const QString kind = item->data(KindRole).toString();
    const QString reference = item->data(ReferenceRole).toString();
    if (reference.isEmpty())
        return;
    if (kind == kSermon)
        emit openSermonRequested(reference);
    else if (kind == kEvent)
        editEvent(reference);
    else if (kind == kPrayer)
        editPrayerRequest(reference);
    else if (kind == kBulletin)
        emit openBulletinRequested(reference);
}

void PreachingCalendarTab::onSeriesItemActivated(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(column);
    // Top-level rows are series headings with no parent and are skipped. Only the sermons under
    // them open, by the path in column 0's UserRole.
    if (!item || !item->parent())
        return;
    const QString path = item->data(0, Qt::UserRole).toString();
    if (!path.isEmpty())
        emit openSermonRequested(path);
}

void PreachingCalendarTab::onPersonTreeItemActivated(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(column);
    // Only child rows stand for records, and their kind and id sit in column 0. A child of any
    // kind other than event or prayer is ignored.
    if (!item || !item->parent())
        return;
    const QString kind = item->data(0, KindRole).toString();
    const QString id = item->data(0, ReferenceRole).toString();
    if (id.isEmpty())
        return;
    if (kind == kEvent)
        editEvent(id);
    else if (kind == kPrayer)
        editPrayerRequest(id);
}

void PreachingCalendarTab::onListContextMenu(const QPoint& pos)
{
    // The list is found through sender(), so this works only when reached from a QListWidget's
    // signal. A direct call returns here.
    auto* list = qobject_cast<QListWidget*>(sender());
    if (!list)
        return;
    const QListWidgetItem* item = list->itemAt(pos);
    if (!item)
        return;
    const QString kind = item->data(KindRole).toString();
    const QString reference = item->data(ReferenceRole).toString();
    if (kind.isEmpty() || reference.isEmpty())
        return;

    // Which actions exist depends on the kind. Actions a kind does not get stay null, and they
    // never match `chosen`, which is non-null once checked below.
    QMenu menu(this);
    QAction* open = nullptr;
    QAction* edit = nullptr;
    QAction* answered = nullptr;
    QAction* remove = nullptr;
    if (kind == kSermon) {
        open = menu.addAction(QStringLiteral("Open Sermon"));
    } else if (kind == kEvent) {
        edit = menu.addAction(QStringLiteral("Edit Event"));
        remove = menu.addAction(QStringLiteral("Delete Event"));
    } else if (kind == kPrayer) {
        edit = menu.addAction(QStringLiteral("Edit Prayer Request"));
        answered = menu.addAction(QStringLiteral("Mark Answered"));
        remove = menu.addAction(QStringLiteral("Delete Prayer Request"));
    } else if (kind == kBulletin) {
        open = menu.addAction(QStringLiteral("Open Bulletin"));
        remove = menu.addAction(QStringLiteral("Delete Bulletin"));
    } else {
        return;
    }

    // The item may be gone once the menu closes (a sync can rebuild the
    // lists meanwhile): only the copies above are used from here on.
    QPointer<PreachingCalendarTab> self(this);
    // exec() runs a nested event loop. The tab may be destroyed before it returns, which `self`
    // detects. A null result means the menu was dismissed without a choice.
    QAction* chosen = menu.exec(list->viewport()->mapToGlobal(pos));
    if (!self || !chosen)
        return;
    // Only sermons and bulletins get `open`, so the else branch is a bulletin. Likewise `edit` is
    // only added for events and prayers, and `remove` for events, prayers and bulletins.
    if (chosen == open) {
        if (kind == kSermon)
            emit openSermonRequested(reference);
        else
            emit openBulletinRequested(reference);
    } else if (chosen == edit) {
        if (kind == kEvent)
            editEvent(reference);
        else
            editPrayerRequest(reference);
    } else if (chosen == answered) {
        markAnswered(reference);
    } else if (chosen == remove) {
        if (kind == kEvent)
            deleteEvent(reference);
        else if (kind == kPrayer)
            deletePrayerRequest(reference);
        else
            deleteBulletin(reference);
    }
}

void PreachingCalendarTab::editEvent(const QString& id)
{
    EventManager* events = EventManager::instance();
    // A record deleted elsewhere since the list was built is never stored
    // again from here: the lists are brought up to date instead.
    const CalendarEvent stored = events->event(id);
    // An empty id from the store means no event with this id exists any more.
    if (stored.id.isEmpty()) {
        refresh();
        return;
    }
    CalendarEvent edited;
    // When runRecordDialog returns false, nothing is stored and the lists are left as they are.
    if (!runRecordDialog(new EventDialog(this, stored, QDate::currentDate()), this, &edited))
        return;
    // Checked again after the dialog returns, because the record can be removed while the dialog
    // is open. Storing `edited` then would bring it back.
    if (events->event(id).id.isEmpty()) {
        refresh();
        return;
    }
    events->addOrUpdateEvent(edited);
    refresh();
}

void PreachingCalendarTab::editPrayerRequest(const QString& id)
{
    CareManager* care = CareManager::instance();
    // Same sequence as editEvent: look the request up, run the dialog, look it up again, then
    // store.
    const PrayerRequest stored = care->request(id);
    if (stored.id.isEmpty()) {
        refresh();
        return;
    }
    PrayerRequest edited;
    if (!runRecordDialog(new PrayerRequestDialog(this, stored), this, &edited))
        return;
    if (care->request(id).id.isEmpty()) {
        refresh();
        return;
    }
    care->addOrUpdateRequest(edited);
    refresh();
}

void PreachingCalendarTab::markAnswered(const QString& id)
{
    CareManager* care = CareManager::instance();
    PrayerRequest request = care->request(id);
    // A request that no longer exists is left alone. The lists are refreshed either way, so its
    // stale item goes away.
    if (!request.id.isEmpty()) {
        request.status = QStringLiteral("Answered");
        care->addOrUpdateRequest(request);
    }
    refresh();
}

bool PreachingCalendarTab::confirmDelete(const QString& title, const QString& text)
{
    // Only Yes confirms. Cancel, or any other answer the prompt returns, declines.
    return Prompts::question(this, title, text, QMessageBox::Yes | QMessageBox::Cancel)
        == QMessageBox::Yes;
}

void PreachingCalendarTab::deleteEvent(const QString& id)
{
    // Nothing is removed unless the user confirms. The lists are rebuilt afterwards.
    if (!confirmDelete(QStringLiteral("Delete Event"), QStringLiteral("Delete this event?")))
        return;
    EventManager::instance()->removeEvent(id);
    refresh();
}

void PreachingCalendarTab::deletePrayerRequest(const QString& id)
{
    if (!confirmDelete(QStringLiteral("Delete Prayer Request"),
                       QStringLiteral("Delete this prayer request?")))
        return;
    CareManager::instance()->removeRequest(id);
    refresh();
}

void PreachingCalendarTab::deleteBulletin(const QString& id)
{
    if (!confirmDelete(QStringLiteral("Delete Bulletin"), QStringLiteral("Delete this bulletin?")))
        return;
    // The plan is removed and this tab's lists are rebuilt before bulletinDeleted is emitted, so
    // other tabs hear of it only after the calendar already shows it gone.
    ServicePlanManager::instance()->removePlan(id);
    refresh();
    emit bulletinDeleted(id);
}

void PreachingCalendarTab::onAddEventClicked()
{
    CalendarEvent created;
    // A new event starts on the date selected in the month grid.
    if (!runRecordDialog(new EventDialog(this, CalendarEvent(), m_calendar->selectedDate()), this,
                         &created))
        return;
    // An event without a title is not stored, and what was entered in the dialog is discarded.
    if (created.title.isEmpty()) {
        Prompts::information(this, QStringLiteral("Title Required"),
                             QStringLiteral("Please give the event a title."));
        return;
    }
    EventManager::instance()->addOrUpdateEvent(created);
    refresh();
}

void PreachingCalendarTab::onAddPrayerClicked()
{
    PrayerRequest created;
    if (!runRecordDialog(new PrayerRequestDialog(this, PrayerRequest()), this, &created))
        return;
    // A request with both person and request text empty is dropped silently.
    if (created.person.isEmpty() && created.request.isEmpty())
        return;
    CareManager::instance()->addOrUpdateRequest(created);
    refresh();
}

void PreachingCalendarTab::onBulletinButtonClicked()
{
    ServicePlanManager* plans = ServicePlanManager::instance();
    // Each date has at most one plan reached from here. The selected date's text is the key
    // planIdForDate looks up, and an existing plan is reused.
    const QString date = CalendarLists::isoText(m_calendar->selectedDate());
    QString id = plans->planIdForDate(date);
    if (id.isEmpty()) {
        ServicePlan plan;
        plan.date = date;
        plan.title = QStringLiteral("Sunday Morning Worship");
        // The returned id is the one opened. The lists are refreshed only when a plan was created,
        // so the new bulletin shows up for its date.
        id = plans->addOrUpdatePlan(plan);
        refresh();
    }
    emit openBulletinRequested(id);
}
