/*
 * Builds the HTML of the printed day and week planner pages from PlannerDay values. Each call uses
 * one PrintFields, so every store text passed through take() draws on a single character and line
 * budget, in the order the page is built. Every list is capped at kMaxPlanningRows, with a line
 * from ViewBound::moreRows saying how many are left. Store text is escaped before it joins the
 * markup. Blank pages leave out the day's data and pad their tables with empty rows to write in by
 * hand.
 */
#include "plannerpages.h"

#include "planning/planningbounds.h"
#include "planning/plannertime.h"

#include "core/viewbound.h"

#include <QMap>
#include <QStringList>

#include <algorithm>

namespace {

// Ballot-box characters mark to-dos and requests as open or done.
const QString kBox = QStringLiteral("\u2610");
const QString kChecked = QStringLiteral("\u2611");

// One stylesheet goes into the head of both the day and week pages.
const QString kPrintStyle = QStringLiteral(
    "<style>body { font-family: sans-serif; color: #000; }"
    "h1 { font-size: 15pt; margin: 0 0 6px 0; }"
    "h3 { font-size: 10pt; margin: 8px 0 3px 0; }"
    "table.grid { border-collapse: collapse; }"
    "table.grid td, table.grid th { border: 1px solid #999; padding: 2px 4px; vertical-align: top; }"
    "th { background: #e8e8e8; font-size: 8.5pt; }"
    "td.time { color: #333; white-space: nowrap; }"
    "td.hour { font-weight: bold; }"
    ".cal { font-weight: bold; }</style>");

// Gives blank pages an underlined space for writing the date.
const QString kBlankLine = QStringLiteral("______________________________");

QString esc(const QString& text) { return text.toHtmlEscaped(); }

// The text is escaped before LFs become <br>, so the inserted tags themselves are not escaped.
QString multiline(const QString& text)
{
    return esc(text).replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

} // namespace

namespace PlannerPages {

// Two to-dos give max(4, 5) = 5 lines and none give 4. dayHtml passes the number it actually
// shows, which is at most kMaxPlanningRows.
int todoLineCount(int todos, bool blank) { return blank ? 12 : std::max(4, todos + 3); }

// Five requests give max(3, 7) = 7 lines and none give 3.
int prayerLineCount(int requests, bool blank) { return blank ? 8 : std::max(3, requests + 2); }

QString dayHtml(const PlannerDay& day, bool blank, const QLocale& locale)
{
    // A blank page uses a default DayPlan, so its slots, to-dos, notes and prayed-for marks are
    // all empty.
    const DayPlan plan = blank ? DayPlan() : day.plan;
    // Every field whole up to the page's budget; kMaxPlanningRows rows of a
    // kind at most, then how many more.
    PrintFields fields;
    // Collects each schedule row's calendar lines, in item order, to be joined into that row's
    // cell.
    QMap<int, QStringList> calendarLines;
    if (!blank) {
        for (qsizetype i = 0; i < day.items.size(); ++i) {
            const CalendarItem& item = day.items.at(i);
            // Item number 501 and every one after it become a single "more" line for the rest. It
            // is placed on that item's row. With 520 items, 500 lines are printed, then one for
            // the 20 left.
            if (i == kMaxPlanningRows) {
                calendarLines[item.row] << esc(ViewBound::moreRows(day.items.size() - i));
                break;
            }
            calendarLines[item.row] << esc(fields.take(item.text));
        }
    }

    QString html =
        QStringLiteral("<html><head>%1</head><body style='font-size: 9pt;'>").arg(kPrintStyle);
    if (blank)
        html += QStringLiteral("<h1>Date: ") + kBlankLine + QStringLiteral("</h1>");
    else
        html += QStringLiteral("<h1>")
            + esc(locale.toString(day.date, QStringLiteral("dddd, MMMM d, yyyy")))
            + QStringLiteral("</h1>");

    html += QStringLiteral("<table width='100%' cellspacing='0' cellpadding='0'><tr>"
                           "<td width='58%' valign='top'>");
    html += QStringLiteral("<table class='grid' width='100%' cellspacing='0'>"
                           "<tr><th width='18%'>Time</th><th>Schedule</th></tr>");
    // Draws one table row for each of the kRowCount rows, the All day row included.
    for (int row = 0; row < PlannerTime::kRowCount; ++row) {
        const QString timeClass = PlannerTime::isHourRow(row) ? QStringLiteral(" hour") : QString();
        const QString label = row == 0
            ? QStringLiteral("All day")
            : esc(PlannerTime::timeLabel(PlannerTime::slotMinute(row), locale));
        QString cell;
        const QStringList lines = calendarLines.value(row);
        if (!lines.isEmpty())
            cell = QStringLiteral("<span class='cal'>") + lines.join(QStringLiteral("<br>"))
                + QStringLiteral("</span>");
        // Slot text is keyed by slotKey, for example "06:00" for row 1. A missing key gives an
        // empty string.
        const QString slot = plan.timeSlots.value(PlannerTime::slotKey(row));
        // A slot holding only whitespace counts as empty. Any other text is printed untrimmed,
        // below the calendar lines.
        if (!slot.trimmed().isEmpty()) {
            if (!cell.isEmpty())
                cell += QStringLiteral("<br>");
            cell += esc(fields.take(slot));
        }
        // Puts a non-breaking space in a cell that would otherwise be empty, so the cell always
        // has content.
        if (cell.isEmpty())
            cell = QStringLiteral("&nbsp;");
        html += QStringLiteral("<tr><td class='time%1'>%2</td><td>%3</td></tr>")
                    .arg(timeClass, label, cell);
    }
    html += QStringLiteral("</table></td><td width='3%'></td><td width='39%' valign='top'>");

    html += QStringLiteral("<h3 style='margin-top: 0;'>To-Do</h3>"
                           "<table class='grid' width='100%' cellspacing='0'>");
    // To-dos past kMaxPlanningRows are not printed. The next step reports how many there are.
    const int todos = int(qMin<qsizetype>(plan.todos.size(), kMaxPlanningRows));
    for (int i = 0; i < todos; ++i) {
        const PlannerTodo& todo = plan.todos.at(i);
        html += QStringLiteral("<tr><td>%1 %2</td></tr>")
                    .arg(todo.done ? kChecked : kBox, esc(fields.take(todo.text)));
    }
    if (plan.todos.size() > todos)
        html += QStringLiteral("<tr><td>%1</td></tr>")
                    .arg(esc(ViewBound::moreRows(plan.todos.size() - todos)));
    for (int line = todos; line < todoLineCount(todos, blank); ++line)
        html += QStringLiteral("<tr><td>%1 &nbsp;</td></tr>").arg(kBox);
    html += QStringLiteral("</table>");

    html += QStringLiteral(
        "<h3>Prayer &amp; Care</h3><table class='grid' width='100%' cellspacing='0'>");
    // Only the day page prints open requests, and a blank page prints none.
    const QList<PrayerRequest> requests = blank ? QList<PrayerRequest>() : day.openRequests;
    const int shownRequests = int(qMin<qsizetype>(requests.size(), kMaxPlanningRows));
    for (int i = 0; i < shownRequests; ++i) {
        const PrayerRequest& request = requests.at(i);
        // prayedFor holds the ids of the requests ticked for this day.
        const QString mark = plan.prayedFor.contains(request.id) ? kChecked : kBox;
        html += QStringLiteral("<tr><td>%1 <b>%2:</b> %3</td></tr>")
                    .arg(mark, esc(fields.take(request.person)), esc(fields.take(request.request)));
    }
    if (requests.size() > shownRequests)
        html += QStringLiteral("<tr><td>%1</td></tr>")
                    .arg(esc(ViewBound::moreRows(requests.size() - shownRequests)));
    for (int line = shownRequests; line < prayerLineCount(shownRequests, blank); ++line)
        html += QStringLiteral("<tr><td>%1 &nbsp;</td></tr>").arg(kBox);
    html += QStringLiteral("</table>");

    html += QStringLiteral("<h3>Notes</h3><table class='grid' width='100%' cellspacing='0'>");
    // Notes that are only whitespace count as none. A page with notes gets 3 ruled lines after
    // them; a page without gets 10.
    const bool hasNotes = !plan.notes.trimmed().isEmpty();
    if (hasNotes)
        html += QStringLiteral("<tr><td>") + multiline(fields.take(plan.notes))
            + QStringLiteral("</td></tr>");
    for (int line = 0; line < (hasNotes ? 3 : 10); ++line)
        html += QStringLiteral("<tr><td>&nbsp;</td></tr>");
    html += QStringLiteral("</table></td></tr></table></body></html>");
    return html;
}

QDate weekStart(const QDate& date, const QLocale& locale)
{
    // Qt numbers weekdays from Monday = 1 to Sunday = 7. If the week starts on Sunday (7), a
    // Wednesday (3) gives (3 - 7 + 7) % 7 = 3, three days back. If it starts on Monday (1), a
    // Sunday gives (7 - 1 + 7) % 7 = 6.
    const int firstDay = static_cast<int>(locale.firstDayOfWeek());
    return date.addDays(-((date.dayOfWeek() - firstDay + 7) % 7));
}

QString weekHtml(const QList<PlannerDay>& days, bool blank, const QLocale& locale)
{
    // Per day, the lines of each hour; -1 is the All day row. Every field
    // whole up to the page's budget; kMaxPlanningRows items and to-dos a
    // day at most, then how many more.
    PrintFields fields;
    // Holds one map per day, in the same order as days. Each map goes from an hour, or -1 for the
    // All day row, to that day's lines for the hour.
    QList<QMap<int, QStringList>> hours;
    for (const PlannerDay& day : days) {
        QMap<int, QStringList> lines;
        if (!blank) {
            // Row 0 maps to -1. Every other row maps to its hour: row 10 starts at 630, so it
            // falls in hour 10.
            auto hourOf = [](int row) { return row == 0 ? -1 : PlannerTime::slotMinute(row) / 60; };
            // The week page has one row per hour, so lines from a half-hour row carry that row's
            // time label. Lines from hour rows and the All day row do not.
            auto halfHourPrefix = [&locale](int row) {
                if (row == 0 || PlannerTime::isHourRow(row))
                    return QString();
                return esc(PlannerTime::timeLabel(PlannerTime::slotMinute(row), locale))
                    + QLatin1Char(' ');
            };
            for (qsizetype i = 0; i < day.items.size(); ++i) {
                const CalendarItem& item = day.items.at(i);
                if (i == kMaxPlanningRows) {
                    lines[hourOf(item.row)] << esc(ViewBound::moreRows(day.items.size() - i));
                    break;
                }
                // Items whose text already begins with their own time get no label, so the time is
                // not shown twice.
                const QString prefix = item.timeShown ? QString() : halfHourPrefix(item.row);
                lines[hourOf(item.row)] << QStringLiteral("<b>") + prefix
                        + esc(fields.take(item.text)) + QStringLiteral("</b>");
            }
            // Slots are added after every calendar item, so in each hour cell the calendar lines
            // come first.
            for (int row = 0; row < PlannerTime::kRowCount; ++row) {
                const QString slot = day.plan.timeSlots.value(PlannerTime::slotKey(row));
                if (!slot.trimmed().isEmpty())
                    lines[hourOf(row)] << halfHourPrefix(row) + esc(fields.take(slot));
            }
        }
        hours.append(lines);
    }

    // This title is kept for blank pages and for an empty list of days.
    QString title = QStringLiteral("Week of ") + kBlankLine;
    if (!blank && !days.isEmpty()) {
        title = QStringLiteral("Week of %1 \u2013 %2")
                    .arg(locale.toString(days.first().date, QStringLiteral("MMMM d")),
                         locale.toString(days.last().date, QStringLiteral("MMMM d, yyyy")));
    }

    // A blank page uses 10pt text so there is room to write. A filled page uses 7pt to fit seven
    // columns.
    QString html =
        QStringLiteral("<html><head>%1</head><body style='font-size: %2pt;'>"
                       "<h1 style='font-size: 13pt;'>%3</h1>")
            .arg(kPrintStyle, blank ? QStringLiteral("10") : QStringLiteral("7"), esc(title));
    html +=
        QStringLiteral("<table class='grid' width='100%' cellspacing='0'><tr><th width='7%'></th>");
    for (const PlannerDay& day : days) {
        // A blank page shows only the weekday name, because it prints no date.
        const QString heading = blank ? locale.dayName(day.date.dayOfWeek(), QLocale::LongFormat)
                                      : esc(locale.toString(day.date, QStringLiteral("ddd M/d")));
        html += QStringLiteral("<th width='13%'>") + heading + QStringLiteral("</th>");
    }
    html += QStringLiteral("</tr>");

    // Builds one table row for a map key, with one cell per day, taken from that day's map.
    auto row = [&](const QString& timeClass, const QString& label, int key) {
        QString line = QStringLiteral("<tr><td class='time%1'>%2</td>").arg(timeClass, label);
        for (const QMap<int, QStringList>& lines : hours) {
            const QStringList cell = lines.value(key);
            line += QStringLiteral("<td>")
                + (cell.isEmpty() ? QStringLiteral("&nbsp;") : cell.join(QStringLiteral("<br>")))
                + QStringLiteral("</td>");
        }
        return line + QStringLiteral("</tr>");
    };
    html += row(QStringLiteral(" hour"), QStringLiteral("All day"), -1);
    // Shows hours 6 to 21, 16 rows. Each row gathers both half-hour rows of its hour.
    for (int hour = PlannerTime::kFirstMinute / 60; hour <= PlannerTime::kLastSlotMinute / 60;
         ++hour)
        html += row(QString(), esc(PlannerTime::timeLabel(hour * 60, locale)), hour);

    html += QStringLiteral("<tr><td class='time hour'>To-Do</td>");
    for (const PlannerDay& day : days) {
        QString cell;
        if (blank) {
            cell = QStringLiteral("&nbsp;<br>&nbsp;<br>&nbsp;");
        } else {
            QStringList todos;
            const QList<PlannerTodo>& all = day.plan.todos;
            for (qsizetype i = 0; i < all.size(); ++i) {
                if (i == kMaxPlanningRows) {
                    todos << esc(ViewBound::moreRows(all.size() - i));
                    break;
                }
                todos << (all.at(i).done ? kChecked : kBox) + QLatin1Char(' ')
                        + esc(fields.take(all.at(i).text));
            }
            cell = todos.isEmpty() ? QStringLiteral("&nbsp;") : todos.join(QStringLiteral("<br>"));
        }
        html += QStringLiteral("<td>") + cell + QStringLiteral("</td>");
    }
    html += QStringLiteral("</tr><tr><td class='time hour'>Notes</td>");
    for (const PlannerDay& day : days) {
        const QString notes = blank ? QString() : day.plan.notes;
        QString cell;
        if (notes.trimmed().isEmpty()) {
            cell = blank ? QStringLiteral("&nbsp;<br>&nbsp;")
                         : QStringLiteral("&nbsp;<br>&nbsp;<br>&nbsp;");
        } else {
            // Each day's notes are limited to 300 characters, or less if the page's budget has run
            // lower.
            cell = multiline(fields.take(notes, 300));
        }
        html += QStringLiteral("<td>") + cell + QStringLiteral("</td>");
    }
    html += QStringLiteral("</tr></table></body></html>");
    return html;
}

QString suggestedPdfName(bool week, bool blank, const QDate& date)
{
    if (blank)
        return week ? QStringLiteral("Blank Week Planner") : QStringLiteral("Blank Day Planner");
    // A filled page's name ends with the date in ISO form. A week page uses the date given, which
    // may be any day of that week.
    return (week ? QStringLiteral("Week Plan ") : QStringLiteral("Day Plan "))
        + date.toString(Qt::ISODate);
}

QString withPdfSuffix(const QString& path)
{
    // "Plan.PDF" is returned unchanged. "Plan" becomes "Plan.pdf", and "plan.pdf.txt" becomes
    // "plan.pdf.txt.pdf".
    if (path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        return path;
    return path + QStringLiteral(".pdf");
}

} // namespace PlannerPages
