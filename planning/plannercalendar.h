#pragma once

#include "planning/caremanager.h"
#include "planning/eventmanager.h"
#include "sermon/sermonrecord.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// One line of the day planner's Calendar column.
struct CalendarItem {
    int row = 0;            // schedule row
    QString text;           // the line shown
    QString ref;            // "sermon:" + path, "bulletin:" + plan id or "event:" + event id
    QString detail;         // tool-tip detail; may be empty
    bool timeShown = false; // the text begins with the event's own time
};

// What the Calendar column shows for one day, read from the planning stores.
namespace PlannerCalendar {

// The lines of the day in their order: the day's sermons (path order), its
// bulletin, then its events by time (events without a readable time first).
// `bulletinId` empty means the day has no bulletin.
QList<CalendarItem> itemsFrom(const QString& isoDate, const QList<SermonRecord>& sermons,
                              const QString& bulletinId, const QString& bulletinTitle,
                              const QList<CalendarEvent>& events);
// The same from the stores.
QList<CalendarItem> itemsFor(const QDate& date);

// Requests whose status is not "Answered", by person without regard to case.
QList<PrayerRequest> openRequests(const QList<PrayerRequest>& requests);
// "time person (type or title)" for the day's events with a person, in the
// given (id) order: the first `max` of them (all for a negative max), and in
// `total`, when given, how many there are.
QStringList seeingTodayLines(const QString& isoDate, const QList<CalendarEvent>& events,
                             int max = -1, qsizetype* total = nullptr);

} // namespace PlannerCalendar
