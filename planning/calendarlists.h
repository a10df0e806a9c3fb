#pragma once

#include "planning/caremanager.h"
#include "planning/eventmanager.h"
#include "planning/readingplanmanager.h"
#include "planning/serviceplanmanager.h"
#include "sermon/sermonrecord.h"

#include <QDate>
#include <QList>
#include <QString>

#include <vector>

// What the preaching calendar's lists show, worked out from the records
// alone: dates, item texts and the order of every list.
namespace CalendarLists {

// The date a stored text stands for when it reads back unchanged as
// yyyy-MM-dd ("2024-3-5", "2024/03/05" and "2024-03-05x" stand for none).
QDate recordDate(const QString& text);
// The stored form of a date, yyyy-MM-dd.
QString isoText(const QDate& date);
// "Sunday, March 10, 2024", English whatever the system's language.
QString longDate(const QDate& date);
// The "Upcoming" header of a date: "Today — March 10" or the long date.
QString upcomingHeader(const QDate& date, const QDate& today);

// The text trimmed, line feeds as spaces, and past `limit` characters cut
// there with "..." added. Characters are counted as Unicode code points, so
// a cut never splits a surrogate pair.
QString snippet(const QString& text, int limit);

// Two lines at most: what the record is, then its details joined by
// "  ·  ".
QString sermonItemText(const SermonRecord& sermon);
QString eventItemText(const CalendarEvent& event);
QString prayerItemText(const PrayerRequest& request);
QString bulletinItemText(const ServicePlan& plan);
// Such a text on one line, its details after the head, joined as the
// details are, and bounded as ViewBound::line bounds a line: the long lists
// give every row one line's height.
QString oneLine(const QString& itemText);
// oneLine(eventItemText(event)) and oneLine(prayerItemText(request)), made
// in one piece: the long lists make one for every row.
QString eventRowText(const CalendarEvent& event);
QString prayerRowText(const PrayerRequest& request);

// One reading-plan day: runs of chapters of one book, such as
// "John 1-3; Acts 1"; "(no reading)" for a day without chapters.
QString formatReadingDay(const ReadingDay& day);
// Its line in the plan's list: "Day 12: John 1-3; Acts 1" (index 11).
QString readingDayText(int index, const ReadingDay& day);
// The plan's progress line, "Whole Bible (365 Days) — Day 2 of 365 (0% complete)".
QString readingStatus(const QString& plan, int completedDays, int dayCount, int currentDay);

// One entry of "Upcoming": a sermon or an event (by its index in the list
// given) dated today or later.
struct UpcomingEntry {
    QDate date;
    bool isSermon = false;
    int index = 0;
};
// Sermons, then events, from today on, by date; entries of one date keep
// that order.
QList<UpcomingEntry> upcomingEntries(const QList<SermonRecord>& sermons,
                                     const QList<CalendarEvent>& events, const QDate& today);

// Indexes of the requests in the prayer list's order: those not answered
// before the answered ones, each group newest first by dateAdded; ties keep
// the given order.
std::vector<qsizetype> prayerOrder(const QList<PrayerRequest>& requests);

// One series of "By Series" with its sermons in order.
struct SeriesGroup {
    QString name;
    QList<SermonRecord> sermons;
};
// Sermons with a series that is not blank, grouped by the series as stored
// (case-sensitive), series ordered without regard to case, sermons by part
// then date.
QList<SeriesGroup> seriesGroups(const QList<SermonRecord>& sermons);
// "Part 2: Title  (2024-03-10)" and its shorter forms.
QString seriesEntryText(const SermonRecord& sermon);

// One line of a person's care history.
struct CareEntry {
    QString date; // as stored
    QString text;
    QString kind; // "event" or "prayer"
    QString id;
};
struct PersonHistory {
    QString person; // as stored, untrimmed
    QList<CareEntry> entries;
};
// Events and prayer requests of every person that is not blank, persons
// ordered without regard to case and with numbers by value, entries newest
// first.
QList<PersonHistory> careHistory(const QList<CalendarEvent>& events,
                                 const QList<PrayerRequest>& requests);

} // namespace CalendarLists

// Moved as their bytes when a list grows: the care history makes thousands.
Q_DECLARE_TYPEINFO(CalendarLists::CareEntry, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(CalendarLists::PersonHistory, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(CalendarLists::UpcomingEntry, Q_RELOCATABLE_TYPE);
