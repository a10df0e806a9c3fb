#pragma once

#include "planning/caremanager.h"
#include "planning/dayplannermanager.h"
#include "planning/plannercalendar.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>

// What a printed planner page shows of one day.
struct PlannerDay {
    QDate date;
    DayPlan plan;
    QList<CalendarItem> items;         // the Calendar column's lines
    QList<PrayerRequest> openRequests; // printed on the day page only
};

// The printed day and week planner pages as HTML for Qt's rich-text engine.
// Every text from the stores or the locale is escaped.
namespace PlannerPages {

// One day on a portrait page: the schedule on the left, to-dos, prayer and
// notes on the right. A blank page leaves the day's data out and has room to
// write by hand.
QString dayHtml(const PlannerDay& day, bool blank, const QLocale& locale = QLocale::system());

// The first day of the locale's week that holds `date`.
QDate weekStart(const QDate& date, const QLocale& locale = QLocale::system());
// Seven days from the week's first day on a landscape page, one column each,
// one row per hour.
QString weekHtml(const QList<PlannerDay>& days, bool blank,
                 const QLocale& locale = QLocale::system());

// Lines of the day page's to-do table: max(4, to-dos + 3), 12 when blank.
int todoLineCount(int todos, bool blank);
// Lines of the day page's prayer table: max(3, requests + 2), 8 when blank.
int prayerLineCount(int requests, bool blank);

// The name offered when a page is saved as PDF, without suffix: the shown
// day names a week page too.
QString suggestedPdfName(bool week, bool blank, const QDate& date);
// The chosen path with ".pdf" added unless it already ends so (any case).
QString withPdfSuffix(const QString& path);

} // namespace PlannerPages
