/*
 * Builds the lines of the day planner's Calendar column for one ISO date, and two lists that sit
 * beside it: open prayer requests and the people seen today. itemsFor reads the service plan,
 * sermon and event stores and passes what it finds to itemsFrom, which uses only its arguments.
 * itemsFrom adds the day's sermons in the order given, then the bulletin, then the events sorted
 * by the minute PlannerTime::parseMinutes reads from their time text. PlannerTime also places each
 * event on a schedule row.
 */
#include "plannercalendar.h"

#include "planning/plannertime.h"
#include "planning/serviceplanmanager.h"
#include "sermon/sermonlibrary.h"

#include <QFileInfo>

#include <algorithm>

namespace PlannerCalendar {

QList<CalendarItem> itemsFrom(const QString& isoDate, const QList<SermonRecord>& sermons,
                              const QString& bulletinId, const QString& bulletinTitle,
                              const QList<CalendarEvent>& events)
{
    QList<CalendarItem> items;
    for (const SermonRecord& sermon : sermons) {
        if (sermon.date != isoDate)
            continue;
        CalendarItem item;
        const QString title =
            sermon.title.isEmpty() ? QFileInfo(sermon.filePath).completeBaseName() : sermon.title;
        item.text = QStringLiteral("Preaching: ") + title;
        if (!sermon.passage.isEmpty())
            item.text += QStringLiteral(" (") + sermon.passage + QLatin1Char(')');
        // The prefix tells the caller what kind of record the line opens; the path or id follows
        // it unchanged.
        item.ref = QStringLiteral("sermon:") + sermon.filePath;
        if (!sermon.series.isEmpty())
            item.detail = QStringLiteral("Series: ") + sermon.series;
        items.append(item);
    }

    if (!bulletinId.isEmpty()) {
        CalendarItem item;
        item.text = QStringLiteral("Bulletin: ") + bulletinTitle;
        item.ref = QStringLiteral("bulletin:") + bulletinId;
        items.append(item);
    }

    QList<QPair<int, CalendarEvent>> dayEvents;
    for (const CalendarEvent& event : events) {
        // An unreadable time parses as -1, so these events sort ahead of every timed one.
        if (event.date == isoDate)
            dayEvents.append({PlannerTime::parseMinutes(event.time), event});
    }
    // Stable, so events read as the same minute keep their id order.
    std::stable_sort(dayEvents.begin(), dayEvents.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [minutes, event] : dayEvents) {
        CalendarItem item;
        // Unreadable times go on the All day row. rowForMinutes also returns 0 for times before
        // 06:00 or from 22:00 on.
        item.row = minutes < 0 ? 0 : PlannerTime::rowForMinutes(minutes);
        if (!event.type.isEmpty())
            item.text = event.type + QStringLiteral(": ");
        item.text += event.title;
        if (!event.person.isEmpty())
            item.text += QStringLiteral(" with ") + event.person;
        // The time is written into the text only when the row label would not already show it.
        // "10:15" reads as 615, which is row 9; row 9 starts at 600, so the text becomes "10:15
        // …". "10:00" starts row 9 and gets no prefix. An event on row 0 that has a time always
        // gets one.
        const bool startsRow = item.row > 0 && PlannerTime::slotMinute(item.row) == minutes;
        if (!event.time.isEmpty() && !startsRow) {
            item.text = event.time + QLatin1Char(' ') + item.text;
            item.timeShown = true;
        }
        item.ref = QStringLiteral("event:") + event.id;
        item.detail = event.notes;
        items.append(item);
    }
    return items;
}

QList<CalendarItem> itemsFor(const QDate& date)
{
    // The records' date text is compared as an exact string, so the date must be in this same ISO
    // form.
    const QString isoDate = date.toString(Qt::ISODate);
    ServicePlanManager* plans = ServicePlanManager::instance();
    const QString bulletinId = plans->planIdForDate(isoDate);
    // The plan is looked up only when the day has a bulletin.
    const QString bulletinTitle = bulletinId.isEmpty() ? QString() : plans->plan(bulletinId).title;
    return itemsFrom(isoDate, SermonLibrary::instance()->allSermons(), bulletinId, bulletinTitle,
                     EventManager::instance()->allEvents());
}

QList<PrayerRequest> openRequests(const QList<PrayerRequest>& requests)
{
    QList<PrayerRequest> open;
    for (const PrayerRequest& request : requests) {
        // Only the exact, case-sensitive status "Answered" closes a request. An empty or any other
        // status stays open.
        if (request.status != QLatin1String("Answered"))
            open.append(request);
    }
    // The sort is stable, so requests from the same person keep their input order.
    std::stable_sort(open.begin(), open.end(), [](const PrayerRequest& a, const PrayerRequest& b) {
        return a.person.compare(b.person, Qt::CaseInsensitive) < 0;
    });
    return open;
}

QStringList seeingTodayLines(const QString& isoDate, const QList<CalendarEvent>& events, int max,
                             qsizetype* total)
{
    QStringList lines;
    qsizetype found = 0;
    for (const CalendarEvent& event : events) {
        if (event.date != isoDate || event.person.isEmpty())
            continue;
        // With a non-negative max, found counts every matching event, including those past max, so
        // total reports them all. With max 2 and five matches there are 2 lines and a total of 5.
        // With a negative max, found is never incremented, and total takes the line count.
        if (max >= 0 && ++found > max)
            continue;
        const QString time = event.time.isEmpty() ? QString() : event.time + QLatin1Char(' ');
        // The event's type is shown in place of its title when it has one.
        const QString what = event.type.isEmpty() ? event.title : event.type;
        lines << QStringLiteral("%1%2 (%3)").arg(time, event.person, what);
    }
    if (total)
        *total = max >= 0 ? found : lines.size();
    return lines;
}

} // namespace PlannerCalendar
