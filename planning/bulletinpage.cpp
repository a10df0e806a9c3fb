/*
 * Turns a list of ServiceItem into the forms the bulletin tab shows: a one-line label per item,
 * the total of minutes, the HTML page printed to PDF and a proposed file name. It also merges a
 * sermon record into the items. Every function takes its data as arguments and keeps no state
 * between calls.
 */
#include "bulletinpage.h"

#include "core/viewbound.h"
#include "planning/planningbounds.h"

#include <QFileInfo>
#include <QLocale>
#include <QStringList>

namespace {

// Escapes HTML, so a title containing "<" or "&" prints as text.
QString esc(const QString& text) { return text.toHtmlEscaped(); }

} // namespace

namespace BulletinPage {

// Example: type "Song", title "Amazing Grace" and minutes 4 give "Song: Amazing Grace (4 min)". An
// empty type and title give "Item: (untitled)", and minutes of 0 or less are left off.
QString itemText(const ServiceItem& item)
{
    QString text = QStringLiteral("%1: %2").arg(
        item.type.isEmpty() ? QStringLiteral("Item") : ViewBound::line(item.type),
        item.title.isEmpty() ? QStringLiteral("(untitled)") : ViewBound::line(item.title));
    if (item.minutes > 0)
        text += QStringLiteral(" (%1 min)").arg(item.minutes);
    return text;
}

// A plain sum over every item, including those past the listed rows.
int totalMinutes(const QList<ServiceItem>& items)
{
    int total = 0;
    for (const ServiceItem& item : items)
        total += item.minutes;
    return total;
}

// Returns the first sermon whose date string equals isoDate exactly, so the order of the list
// decides between two sermons on one day.
std::optional<SermonRecord> sermonOn(const QList<SermonRecord>& sermons, const QString& isoDate)
{
    for (const SermonRecord& sermon : sermons) {
        if (sermon.date == isoDate)
            return sermon;
    }
    return std::nullopt;
}

// Replaces the first item whose type is exactly "Sermon", keeping its minutes, or appends one with
// 25 minutes. The details hold the passage line, then the series line with "(Part n)" when part is
// 1 or more. Example: series "Romans" with part 3 gives "Romans (Part 3)", and with part 0 gives
// "Romans".
QList<ServiceItem> withSermon(const QList<ServiceItem>& items, const SermonRecord& sermon)
{
    int found = -1;
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).type == QLatin1String("Sermon")) {
            found = i;
            break;
        }
    }

    ServiceItem item;
    item.type = QStringLiteral("Sermon");
    item.title = sermon.title.isEmpty() ? QStringLiteral("(Untitled Sermon)") : sermon.title;
    QStringList details;
    if (!sermon.passage.isEmpty())
        details << sermon.passage;
    if (!sermon.series.isEmpty()) {
        details << (sermon.part < 1
                        ? sermon.series
                        : QStringLiteral("%1 (Part %2)").arg(sermon.series).arg(sermon.part));
    }
    item.details = details.join(QLatin1Char('\n'));
    item.minutes = found >= 0 ? items.at(found).minutes : 25;

    QList<ServiceItem> result = items;
    if (found >= 0)
        result[found] = item;
    else
        result.append(item);
    return result;
}

QString html(const QString& title, const QDate& date, const QList<ServiceItem>& items)
{
    // The page names the day in English whatever the system's language.
    const QString day = QLocale::c().toString(date, QStringLiteral("dddd, MMMM d, yyyy"));
    // Every field whole up to the page's budget; kMaxPlanningRows items at
    // most, then how many more.
    PrintFields fields;
    QString page = QStringLiteral("<h1 style='text-align:center;'>") + esc(fields.take(title))
        + QStringLiteral("</h1><h3 style='text-align:center; color:#555;'>") + esc(day)
        + QStringLiteral("</h3><hr>");
    page += QStringLiteral("<table width='100%' cellspacing='0' cellpadding='8'>");
    const int shown = int(qMin<qsizetype>(items.size(), kMaxPlanningRows));
    for (int i = 0; i < shown; ++i) {
        const ServiceItem& item = items.at(i);
        page += QStringLiteral("<tr style='border-bottom:1px solid #ccc;'>");
        page += QStringLiteral("<td valign='top' width='20%'><b>") + esc(fields.take(item.type))
            + QStringLiteral("</b></td>");
        page += QStringLiteral("<td valign='top'><b>") + esc(fields.take(item.title))
            + QStringLiteral("</b>");
        if (!item.details.isEmpty()) {
            // Escaping comes before the newline replacement, so the inserted "<br>" tags are not
            // escaped themselves.
            page += QStringLiteral("<br><span style='color:#666;'>")
                + esc(fields.take(item.details)).replace(QLatin1Char('\n'), QStringLiteral("<br>"))
                + QStringLiteral("</span>");
        }
        page += QStringLiteral("</td>");
        // Minutes below 1 leave the cell empty.
        page += QStringLiteral("<td valign='top' align='right'>")
            + (item.minutes >= 1 ? QStringLiteral("%1 min").arg(item.minutes) : QString())
            + QStringLiteral("</td></tr>");
    }
    if (items.size() > shown)
        page += QStringLiteral("<tr><td colspan='3'>%1</td></tr>")
                    .arg(esc(ViewBound::moreRows(items.size() - shown)));
    page += QStringLiteral("</table>");
    // The total counts every item, listed or not, and is left off when it is 0 or less.
    const int total = totalMinutes(items);
    if (total > 0)
        page += QStringLiteral(
                    "<p style='text-align:right; color:#888;'>Estimated total: %1 minutes</p>")
                    .arg(total);
    return page;
}

QString proposedFileName(const QString& title)
{
    if (title.trimmed().isEmpty())
        return QStringLiteral("Bulletin.pdf");
    QString name = title;
    for (QChar& c : name) {
        if (QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('-');
    }
    return name + QStringLiteral(".pdf");
}

// The suffix is whatever follows the last dot. "notes" becomes "notes.pdf", while "plan.v2" has
// suffix "v2" and is returned unchanged.
QString withPdfSuffix(const QString& path)
{
    if (QFileInfo(path).suffix().isEmpty())
        return path + QStringLiteral(".pdf");
    return path;
}

} // namespace BulletinPage
