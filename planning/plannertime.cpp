/*
 * Converts between schedule rows, minutes after midnight, the day plan's "HH:mm" slot keys and
 * locale time labels, and reads times typed as free text. slotMinute underlies every other row
 * function. parseMinutes and storedEventTime work as a pair, so that a stored event time reads
 * back as the same minute.
 */
#include "plannertime.h"

#include <QRegularExpression>
#include <QTime>

namespace PlannerTime {

// Row 1 gives 360 and row 32 gives 360 + 30 × 31 = 1290. Row 0 gives no real slot, which is why
// slotKey and isHourRow handle it first.
int slotMinute(int row) { return kFirstMinute + kStep * (row - 1); }

bool isHourRow(int row) { return row == 0 || slotMinute(row) % 60 == 0; }

QString slotKey(int row)
{
    if (row <= 0)
        return QString::fromLatin1(kAllDayKey);
    // Row 20 starts at 360 + 570 = 930, giving "15:30".
    return QTime(0, 0).addSecs(slotMinute(row) * 60).toString(QStringLiteral("HH:mm"));
}

int rowForSlotKey(const QString& key)
{
    for (int row = 0; row < kRowCount; ++row) {
        if (slotKey(row) == key)
            return row;
    }
    return -1;
}

namespace {

// The locale's short time format without its seconds and their separator:
// some locales (C among them) count seconds in their short format, and the
// planner's times never have any. Quoted text is left as it is.
QString timeFormatWithoutSeconds(const QLocale& locale)
{
    // Removes the seconds field and the separator characters before it, for example ":ss" from
    // "h:mm:ss AP", along with any fraction after it. Only a whole s or ss is matched, never an s
    // inside a longer run of letters.
    static const QRegularExpression seconds(
        QStringLiteral("[^A-Za-z']*(?<![A-Za-z])s{1,2}(?:[.,]z{1,3})?(?![A-Za-z])"));
    // Splitting at apostrophes leaves quoted text at odd indexes, and only the even, unquoted
    // parts are changed.
    const QStringList parts = locale.timeFormat(QLocale::ShortFormat).split(QLatin1Char('\''));
    QStringList kept;
    for (int i = 0; i < parts.size(); ++i)
        kept.append(i % 2 == 0 ? QString(parts[i]).remove(seconds) : parts[i]);
    return kept.join(QLatin1Char('\'')).trimmed();
}

} // namespace

QString timeLabel(int minutes, const QLocale& locale)
{
    return locale.toString(QTime(minutes / 60, minutes % 60), timeFormatWithoutSeconds(locale));
}

int rowForMinutes(int minutes)
{
    // Anything from 1320 (22:00) on is placed on the All day row. 1319 gives 959 / 30 + 1 = 32,
    // the last timed row.
    if (minutes < kFirstMinute || minutes >= kLastSlotMinute + kStep)
        return 0;
    return (minutes - kFirstMinute) / kStep + 1;
}

int parseMinutes(const QString& text)
{
    // Reads an hour of one or two digits, two-digit minutes after ':' or '.', and an optional a or
    // p marker with optional dots and m. "2:30 PM" reads as 870, "9am" as 540 and "9" as 540.
    static const QRegularExpression timePattern(
        QStringLiteral("^\\s*(\\d{1,2})(?:[:.](\\d{2}))?\\s*([ap])?\\.?\\s*m?\\.?"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = timePattern.match(text);
    if (!match.hasMatch())
        return -1;
    int hour = match.captured(1).toInt();
    const int minute = match.hasCaptured(2) ? match.captured(2).toInt() : 0;
    const QString marker = match.captured(3).toLower();
    // The range check comes before the marker is applied, so "14:30 pm" keeps hour 14 and "25" is
    // rejected.
    if (hour > 23 || minute >= 60)
        return -1;
    // "12 pm" stays 12 and "12 am" becomes 0.
    if (marker == QLatin1String("p") && hour <= 11)
        hour += 12;
    else if (marker == QLatin1String("a") && hour == 12)
        hour = 0;
    return hour * 60 + minute;
}

QString storedEventTime(int minutes, const QLocale& locale)
{
    const QString label = timeLabel(minutes, locale);
    // The label is stored only if parsing it gives back exactly this minute.
    if (parseMinutes(label) == minutes)
        return label;
    return QTime(minutes / 60, minutes % 60).toString(QStringLiteral("HH:mm"));
}

QString fullYearDateFormat(const QLocale& locale)
{
    // Only a run of one or two y's is replaced: "d.M.yy" becomes "d.M.yyyy", and "yyyy" is left
    // alone.
    static const QRegularExpression shortYear(QStringLiteral("(?<!y)y{1,2}(?!y)"));
    QString format = locale.dateFormat(QLocale::ShortFormat);
    return format.replace(shortYear, QStringLiteral("yyyy"));
}

} // namespace PlannerTime
