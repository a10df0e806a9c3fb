#include "calendarlists.h"

#include "core/viewbound.h"
#include "scripture/biblemanager.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QStringBuilder>
#include <QStringList>

#include <algorithm>
#include <initializer_list>
#include <numeric>
#include <vector>

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
const QString kDetailSeparator = QStringLiteral("  \u00B7  ");
const QString kDash = QStringLiteral(" \u2014 ");

// Dates on the calendar read in English whatever the system's language.
const QLocale& english()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

// The length of the details that are not empty joined by
// kDetailSeparator; `count` tells how many they are.
qsizetype joinedLength(std::initializer_list<QStringView> details, int* count)
{
    qsizetype length = 0;
    *count = 0;
    for (const QStringView detail : details) {
        if (detail.isEmpty())
            continue;
        length += (*count > 0 ? kDetailSeparator.size() : 0) + detail.size();
        ++*count;
    }
    return length;
}

// "mark head", then, when a detail is not empty, a line of those that are,
// joined by kDetailSeparator and bounded as ViewBound::line bounds a field.
// Built in one piece: the details mostly fit as they are.
QString withDetails(QStringView mark, QStringView head, std::initializer_list<QStringView> details)
{
    int count = 0;
    const qsizetype length = joinedLength(details, &count);
    QString text;
    text.reserve(mark.size() + 1 + head.size() + (count > 0 ? 1 + length : 0));
    text.append(mark).append(QLatin1Char(' ')).append(head);
    if (count == 0)
        return text;
    text.append(QLatin1Char('\n'));
    const qsizetype from = text.size();
    for (const QStringView detail : details) {
        if (detail.isEmpty())
            continue;
        if (text.size() > from)
            text.append(kDetailSeparator);
        text.append(detail);
    }
    if (!ViewBound::fitsLine(QStringView(text).mid(from))) {
        const QString line = ViewBound::line(text.mid(from));
        text.truncate(from);
        text.append(line);
    }
    return text;
}

// What withDetails gives, on one line as oneLine puts it: "mark head",
// then, when a detail is not empty, kDetailSeparator and the details, the
// whole bounded as a line. Built in one piece when the details fit their
// line, as they mostly do.
QString withDetailsOnOneLine(QStringView mark, QStringView head,
                             std::initializer_list<QStringView> details)
{
    int count = 0;
    const qsizetype length = joinedLength(details, &count);
    QString text;
    text.reserve(mark.size() + 1 + head.size()
                 + (count > 0 ? kDetailSeparator.size() + length : 0));
    text.append(mark).append(QLatin1Char(' ')).append(head);
    if (count == 0)
        return text;
    text.append(kDetailSeparator);
    const qsizetype from = text.size();
    for (const QStringView detail : details) {
        if (detail.isEmpty())
            continue;
        if (text.size() > from)
            text.append(kDetailSeparator);
        text.append(detail);
    }
    if (!ViewBound::fitsLine(QStringView(text).mid(from)))
        return CalendarLists::oneLine(withDetails(mark, head, details));
    return ViewBound::fitsLine(text) ? text : ViewBound::line(text);
}

// A short text put together in place and copied into a QString once: the
// lists write a date header for every date ahead.
class ShortText
{
public:
    ShortText& operator<<(const char* latin)
    {
        while (*latin && m_size < kRoom)
            m_chars[m_size++] = char16_t(uchar(*latin++));
        return *this;
    }
    // The number as QString::number writes it, with at least `width` digits
    // (zeros before).
    ShortText& digits(int value, int width = 1)
    {
        qint64 magnitude = value;
        if (magnitude < 0) {
            *this << "-";
            magnitude = -magnitude;
        }
        char16_t reversed[12];
        int count = 0;
        do {
            reversed[count++] = char16_t(u'0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude > 0);
        while (count < width && count < 12)
            reversed[count++] = u'0';
        while (count > 0 && m_size < kRoom)
            m_chars[m_size++] = reversed[--count];
        return *this;
    }
    QStringView view() const { return QStringView(m_chars, m_size); }
    QString toString() const { return view().toString(); }

private:
    static constexpr int kRoom = 64;
    char16_t m_chars[kRoom];
    int m_size = 0;
};

bool isAnswered(const PrayerRequest& request)
{
    return request.status == QLatin1String("Answered");
}

bool lessIgnoringCase(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

} // namespace

namespace CalendarLists {

QDate recordDate(const QString& text)
{
    // Read by hand: the lists read thousands of dates on every refresh, and
    // Qt's format parser is far slower. Exactly what yyyy-MM-dd writes is
    // accepted: four digits, two, two, with dashes between.
    if (text.size() != 10 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-'))
        return QDate();
    const auto number = [&text](int from, int length) {
        int value = 0;
        for (int i = from; i < from + length; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    if (year < 0 || month < 0 || day < 0)
        return QDate();
    return QDate(year, month, day); // invalid for a day that does not exist, or year 0
}

QString isoText(const QDate& date) { return date.toString(kDateFormat); }

// Month and day names by hand: the lists write a header for every date
// ahead, and formatting through the locale is slow.
const char* const months[] = {"January",   "February", "March",    "April",
                              "May",       "June",     "July",     "August",
                              "September", "October",  "November", "December"};

QString monthAndDay(const QDate& date)
{
    int month = 0;
    int day = 0;
    date.getDate(nullptr, &month, &day);
    return (ShortText() << months[month - 1] << " ").digits(day).toString();
}

QString longDate(const QDate& date)
{
    if (!date.isValid())
        return QString();
    static const char* const weekdays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                           "Friday", "Saturday", "Sunday"};
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    if (year < 1)
        return english().toString(date, QStringLiteral("dddd, MMMM d, yyyy"));
    ShortText text;
    text << weekdays[date.dayOfWeek() - 1] << ", " << months[month - 1] << " ";
    text.digits(day) << ", ";
    return text.digits(year, 4).toString();
}

QString upcomingHeader(const QDate& date, const QDate& today)
{
    if (date == today)
        return QStringLiteral("Today") + kDash + monthAndDay(date);
    return longDate(date);
}

QString snippet(const QString& text, int limit)
{
    // Only the head is looked at: a field may hold megabytes.
    qsizetype from = 0;
    while (from < text.size() && text.at(from).isSpace())
        ++from;
    const qsizetype head = 2 * qsizetype(qMax(limit, 0)) + 2;
    const QStringView rest = QStringView(text).mid(from);
    const QStringView flat = rest.size() > head ? rest.left(head) : rest.trimmed();
    qsizetype units = 0;
    for (int points = 0; points < limit && units < flat.size(); ++points) {
        const bool pair = flat.at(units).isHighSurrogate() && units + 1 < flat.size()
            && flat.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    const bool cut = units < flat.size();
    if (!cut && flat.size() == text.size() && !flat.contains(QLatin1Char('\n')))
        return text;
    QString shown;
    shown.reserve(units + 3);
    shown.append(flat.left(units));
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (cut)
        shown.append(QLatin1String("..."));
    return shown;
}

QString sermonItemText(const SermonRecord& sermon)
{
    QString series;
    if (!sermon.series.isEmpty()) {
        series = ViewBound::line(sermon.series);
        if (sermon.part >= 1)
            series += QStringLiteral(" (Part ") % QString::number(sermon.part) % QLatin1Char(')');
    }
    return withDetails(u"\U0001F3A4",
                       sermon.title.isEmpty() ? QStringLiteral("(Untitled Sermon)")
                                              : ViewBound::line(sermon.title),
                       {series, ViewBound::line(sermon.passage)});
}

// An event's or a prayer request's text, put together by `join`
// (withDetails or withDetailsOnOneLine).
template <typename Join>
QString eventText(const CalendarEvent& event, Join join)
{
    return join(u"\U0001F4C5",
                event.title.isEmpty() ? QStringLiteral("(Untitled Event)")
                                      : ViewBound::line(event.title),
                {event.type.isEmpty() ? QStringLiteral("Event") : ViewBound::line(event.type),
                 ViewBound::line(event.time)});
}

template <typename Join>
QString prayerText(const PrayerRequest& request, Join join)
{
    return join(isAnswered(request) ? QStringView(u"\u2705") : QStringView(u"\U0001F64F"),
                request.person.isEmpty() ? QStringLiteral("(Unnamed)")
                                         : ViewBound::line(request.person),
                {snippet(request.request, 100), ViewBound::line(request.dateAdded)});
}

QString eventItemText(const CalendarEvent& event) { return eventText(event, withDetails); }

QString prayerItemText(const PrayerRequest& request) { return prayerText(request, withDetails); }

QString eventRowText(const CalendarEvent& event) { return eventText(event, withDetailsOnOneLine); }

QString prayerRowText(const PrayerRequest& request)
{
    return prayerText(request, withDetailsOnOneLine);
}

QString oneLine(const QString& itemText)
{
    // The head and the details are lines already; only the break between
    // them is left.
    const qsizetype brk = itemText.indexOf(QLatin1Char('\n'));
    if (brk < 0)
        return itemText;
    const QString joined =
        itemText.left(brk) % kDetailSeparator % QStringView(itemText).mid(brk + 1);
    // Bounded as one line is: a long head and long details make one row.
    return ViewBound::fitsLine(joined) ? joined : ViewBound::line(joined);
}

QString bulletinItemText(const ServicePlan& plan)
{
    return QStringLiteral("\U0001F4CB ")
        + (plan.title.isEmpty() ? QStringLiteral("Bulletin") : ViewBound::line(plan.title));
}

QString formatReadingDay(const ReadingDay& day)
{
    if (day.chapters.isEmpty())
        return QStringLiteral("(no reading)");
    QString text;
    qsizetype i = 0;
    while (i < day.chapters.size()) {
        const int book = day.chapters.at(i).first;
        const int first = day.chapters.at(i).second;
        int last = first;
        qsizetype next = i + 1;
        while (next < day.chapters.size() && day.chapters.at(next).first == book
               && day.chapters.at(next).second == last + 1) {
            last = day.chapters.at(next).second;
            ++next;
        }
        ShortText chapters;
        chapters.digits(first);
        if (first != last)
            (chapters << "-").digits(last);
        if (!text.isEmpty())
            text.append(QLatin1String("; "));
        text.append(BibleManager::getBookName(book)).append(QLatin1Char(' ')).append(chapters.view());
        i = next;
    }
    return text;
}

QString readingDayText(int index, const ReadingDay& day)
{
    const QString reading = formatReadingDay(day);
    ShortText number;
    (number << "Day ").digits(index + 1) << ": ";
    QString text;
    text.reserve(number.view().size() + reading.size());
    text.append(number.view()).append(reading);
    return text;
}

QString readingStatus(const QString& plan, int completedDays, int dayCount, int currentDay)
{
    const int percent = dayCount > 0 ? int(qint64(completedDays) * 100 / dayCount) : 0;
    const QString progress = currentDay < dayCount
        ? QStringLiteral("Day %1 of %2")
              .arg(QString::number(currentDay + 1), QString::number(dayCount))
        : QStringLiteral("Plan complete!");
    return ViewBound::line(plan) + kDash + progress + QStringLiteral(" (%1% complete)").arg(percent);
}

QList<UpcomingEntry> upcomingEntries(const QList<SermonRecord>& sermons,
                                     const QList<CalendarEvent>& events, const QDate& today)
{
    QList<UpcomingEntry> entries;
    for (int i = 0; i < sermons.size(); ++i) {
        const QDate date = recordDate(sermons.at(i).date);
        if (date.isValid() && date >= today)
            entries.append({date, true, i});
    }
    for (int i = 0; i < events.size(); ++i) {
        const QDate date = recordDate(events.at(i).date);
        if (date.isValid() && date >= today)
            entries.append({date, false, i});
    }
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const UpcomingEntry& a, const UpcomingEntry& b) { return a.date < b.date; });
    return entries;
}

std::vector<qsizetype> prayerOrder(const QList<PrayerRequest>& requests)
{
    // Sorted as small keys side by side, each request read once: a request
    // is six strings.
    struct Key {
        bool answered;
        QStringView date;
        qsizetype index;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(requests.size()));
    for (qsizetype i = 0; i < requests.size(); ++i)
        keys.push_back({isAnswered(requests.at(i)), requests.at(i).dateAdded, i});
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.answered != b.answered)
            return b.answered;
        return a.date > b.date;
    });
    std::vector<qsizetype> order;
    order.reserve(keys.size());
    for (const Key& key : keys)
        order.push_back(key.index);
    return order;
}

QList<SeriesGroup> seriesGroups(const QList<SermonRecord>& sermons)
{
    QMap<QString, QList<SermonRecord>> bySeries;
    for (const SermonRecord& sermon : sermons)
        if (!sermon.series.trimmed().isEmpty())
            bySeries[sermon.series].append(sermon);

    QList<SeriesGroup> groups;
    groups.reserve(bySeries.size());
    for (auto it = bySeries.begin(); it != bySeries.end(); ++it) {
        SeriesGroup group{it.key(), it.value()};
        std::stable_sort(group.sermons.begin(), group.sermons.end(),
                         [](const SermonRecord& a, const SermonRecord& b) {
                             if (a.part != b.part)
                                 return a.part < b.part;
                             return a.date < b.date;
                         });
        groups.append(group);
    }
    std::stable_sort(groups.begin(), groups.end(), [](const SeriesGroup& a, const SeriesGroup& b) {
        return lessIgnoringCase(a.name, b.name);
    });
    return groups;
}

QString seriesEntryText(const SermonRecord& sermon)
{
    const QString title = sermon.title.isEmpty() ? QStringLiteral("(Untitled Sermon)")
                                                 : ViewBound::line(sermon.title);
    QString text;
    text.reserve(title.size() + 32);
    if (sermon.part >= 1)
        text.append(((ShortText() << "Part ").digits(sermon.part) << ": ").view());
    text.append(title);
    if (!sermon.date.isEmpty())
        text.append(QLatin1String("  (")).append(ViewBound::line(sermon.date)).append(QLatin1Char(')'));
    return ViewBound::line(text);
}

QList<PersonHistory> careHistory(const QList<CalendarEvent>& events,
                                 const QList<PrayerRequest>& requests)
{
    QList<PersonHistory> history;
    // Each record's person is found first and each person's entries made in
    // a list of the right size: thousands of lists grown an entry at a time
    // cost more than the entries.
    QHash<QString, qsizetype> indexOf;
    std::vector<qsizetype> counts;
    const auto personOf = [&history, &indexOf, &counts](const QString& person) -> qsizetype {
        if (person.trimmed().isEmpty())
            return -1;
        auto it = indexOf.constFind(person);
        if (it == indexOf.cend()) {
            it = indexOf.insert(person, history.size());
            history.append(PersonHistory{person, {}});
            counts.push_back(0);
        }
        ++counts[size_t(it.value())];
        return it.value();
    };
    std::vector<qsizetype> eventPerson;
    eventPerson.reserve(size_t(events.size()));
    for (const CalendarEvent& event : events)
        eventPerson.push_back(personOf(event.person));
    std::vector<qsizetype> requestPerson;
    requestPerson.reserve(size_t(requests.size()));
    for (const PrayerRequest& request : requests)
        requestPerson.push_back(personOf(request.person));
    for (qsizetype i = 0; i < history.size(); ++i)
        history[i].entries.reserve(counts[size_t(i)]);

    for (qsizetype i = 0; i < events.size(); ++i) {
        const qsizetype person = eventPerson[size_t(i)];
        if (person < 0)
            continue;
        const CalendarEvent& event = events.at(i);
        const QString& what = event.title.isEmpty() ? event.type : event.title;
        history[person].entries.append({event.date,
                                        ViewBound::line(event.date % kDash % ViewBound::line(what)),
                                        QStringLiteral("event"), event.id});
    }
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const qsizetype person = requestPerson[size_t(i)];
        if (person < 0)
            continue;
        const PrayerRequest& request = requests.at(i);
        const QString text = ViewBound::line(
            ViewBound::line(request.dateAdded) % kDash % QStringLiteral("\U0001F64F ")
            % snippet(request.request, 60)
            % (isAnswered(request) ? QStringLiteral(" (Answered)") : QString()));
        history[person].entries.append(
            {request.dateAdded, text, QStringLiteral("prayer"), request.id});
    }

    // Persons as stored (case-sensitive) first, so that names equal but for
    // case keep one order.
    std::sort(history.begin(), history.end(),
              [](const PersonHistory& a, const PersonHistory& b) { return a.person < b.person; });
    // Then as people read names: without regard to case, and numbers by
    // their value ("Person 2" before "Person 10").
    // Each name's sort key is made once: a comparison of two names by the
    // collator costs far more than one of their keys.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::vector<std::pair<QCollatorSortKey, qsizetype>> keys;
    keys.reserve(size_t(history.size()));
    for (qsizetype i = 0; i < history.size(); ++i)
        keys.emplace_back(collator.sortKey(history.at(i).person), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    QList<PersonHistory> byName;
    byName.reserve(history.size());
    for (const auto& key : keys)
        byName.append(std::move(history[key.second]));
    history = std::move(byName);
    // Newest first, equal dates as read. The order is found by index and
    // each entry moved once: an entry is four strings.
    std::vector<qsizetype> order;
    for (PersonHistory& person : history) {
        const QList<CareEntry>& entries = person.entries;
        order.resize(size_t(entries.size()));
        std::iota(order.begin(), order.end(), qsizetype(0));
        std::stable_sort(order.begin(), order.end(), [&entries](qsizetype a, qsizetype b) {
            return entries.at(a).date > entries.at(b).date;
        });
        QList<CareEntry> sorted;
        sorted.reserve(entries.size());
        for (const qsizetype i : order)
            sorted.append(std::move(person.entries[i]));
        person.entries = std::move(sorted);
    }
    return history;
}

} // namespace CalendarLists
