#pragma once

#include <QLocale>
#include <QString>

// The day planner's schedule: an All day row (row 0) and 32 half-hour rows
// from 06:00 to 21:30 (rows 1 to 32), and the free-text times of events.
namespace PlannerTime {

constexpr int kFirstMinute = 360;     // 06:00, the start of row 1
constexpr int kLastSlotMinute = 1290; // 21:30, the start of row 32
constexpr int kStep = 30;
constexpr int kSlotCount = 32;
constexpr int kRowCount = kSlotCount + 1;
constexpr const char* kAllDayKey = "allday";

// Minutes after midnight at which a timed row (1 to 32) starts.
int slotMinute(int row);
// True for the All day row and for rows that start on a full hour.
bool isHourRow(int row);
// The day plan's key of a row: "allday" for row 0, else its start as "HH:mm".
QString slotKey(int row);
// The row whose slot key this is; -1 for a key that names no row.
int rowForSlotKey(const QString& key);
// A time of day in the locale's short time format, without seconds.
QString timeLabel(int minutes, const QLocale& locale = QLocale::system());
// The schedule row of a time: 0 (All day) before 06:00 and from 22:00 on.
int rowForMinutes(int minutes);
// Minutes after midnight of a typed time ("2:30 PM", "2.30pm", "14:30",
// "9am"), or -1 when the start of the text reads as no time of day.
// Anything after the recognised part is ignored.
int parseMinutes(const QString& text);
// The time text stored with an event made at that minute: the locale's
// label when it reads back as the same minute, else "HH:mm". Labels such as
// "오후 2:30" would otherwise be read as no time or as the wrong one.
QString storedEventTime(int minutes, const QLocale& locale = QLocale::system());

// The locale's short date format with a four-digit year ("M/d/yyyy" in
// en_US, "dd.MM.yyyy" in de_DE): the locale's order of day and month, and
// no century left to guess.
QString fullYearDateFormat(const QLocale& locale = QLocale());

} // namespace PlannerTime
