#include "core/recordmerge.h"

#include "core/apppaths.h"
#include "core/notescodec.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Store = RecordMerge::Store;

struct StorePath {
    Store store;
    const char* path;
};

constexpr StorePath kStorePaths[] = {
    {Store::CalendarEvents, "Calendar/calendar_events.json"},
    {Store::ServicePlans, "Calendar/service_plans.json"},
    {Store::PrayerRequests, "Calendar/prayer_requests.json"},
    {Store::DayPlanner, "Calendar/day_planner.json"},
    {Store::ReadingPlanProgress, "History/reading_plan_progress.json"},
    {Store::SermonLibrary, "History/sermon_library.json"},
    {Store::Notes, "Notes/user_notes.xml"},
};

// What an element is within its file. The array stores, the library and the
// notes hold records only; the day planner and the reading plan are objects
// whose parts merge one by one.
enum class Part {
    Record,     // an array element, or a note
    Top,        // a top-level member the store does not read by part
    Slot,       // day planner: one time slot of a day
    Todo,       // day planner: one to-do of a day
    DayNotes,   // day planner: a day's notes
    Prayed,     // day planner: one prayer request checked off on a day
    DayMember,  // day planner: any other member of a day
    ActivePlan, // reading plan: "activePlan"
    Mark,       // reading plan: one day index marked as read
    PlanList,   // reading plan: a plan's list, marked days or not
};

struct Element {
    Part part = Part::Record;
    QString group;      // the day's date, the plan's name
    QString key;        // the slot's time, to-do's identity, member's key, ...
    QJsonValue raw;     // as the side holds it: what a merge writes
    QJsonValue reading; // as the store reads it, unknown keys as held: what is compared
    QString name;       // as the user knows it
    qint64 savedAt = 0; // the library only
};

using Elements = QMap<QString, Element>;

struct Side {
    Elements elements;
    // Array elements the store reads past (not an object with an identity):
    // a merge keeps them from the kept side, where they stood first.
    QJsonArray dropped;
    // Day planner: each day's to-dos in file order, and the days with nothing.
    QMap<QString, QStringList> todoOrder;
    QSet<QString> emptyDays;
    // Reading plan: a plan's values that are not day indices.
    QMap<QString, QJsonArray> otherValues;
};

QString partIdentity(Part part, const QString& group, const QString& key)
{
    // Length-prefixed, so no date or key can run into the next part.
    return QString::number(int(part)) + QLatin1Char(':') + QString::number(group.size())
        + QLatin1Char(':') + group + QLatin1Char(':') + key;
}

void addPart(Side* side, Part part, const QString& group, const QString& key, const QJsonValue& raw,
             const QJsonValue& reading, const QString& name)
{
    Element element;
    element.part = part;
    element.group = group;
    element.key = key;
    element.raw = raw;
    element.reading = reading;
    element.name = name;
    side->elements.insert(partIdentity(part, group, key), element);
}

QJsonValue text(const QJsonObject& object, const char* key)
{
    return QJsonValue(object.value(QLatin1String(key)).toString());
}

// As the plan store reads "minutes": a whole number within int, else 0.
int wholeNumberOrZero(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number
        || number < double(std::numeric_limits<int>::min())
        || number > double(std::numeric_limits<int>::max()))
        return 0;
    return int(number);
}

bool isWholeNumber(const QJsonValue& value, int* out)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number
        || number < double(std::numeric_limits<int>::min())
        || number > double(std::numeric_limits<int>::max()))
        return false;
    *out = int(number);
    return true;
}

// The record as the store reads it: the listed keys as text, every other
// key as held.
QJsonObject textReading(const QJsonObject& raw, std::initializer_list<const char*> keys)
{
    QJsonObject reading = raw;
    for (const char* key : keys)
        reading.insert(QLatin1String(key), text(raw, key));
    return reading;
}

QJsonObject servicePlanReading(const QJsonObject& raw)
{
    QJsonObject reading = textReading(raw, {"id", "date", "title"});
    QJsonArray items;
    const QJsonArray rawItems = raw.value(QLatin1String("items")).toArray();
    for (const QJsonValue& value : rawItems) {
        const QJsonObject item = value.toObject();
        QJsonObject itemReading = textReading(item, {"type", "title", "details"});
        itemReading.insert(QLatin1String("minutes"),
                           wholeNumberOrZero(item.value(QLatin1String("minutes"))));
        items.append(itemReading);
    }
    reading.insert(QLatin1String("items"), items);
    return reading;
}

QString titleAndDate(const QJsonObject& record)
{
    const QString title = record.value(QLatin1String("title")).toString();
    const QString date = record.value(QLatin1String("date")).toString();
    if (title.isEmpty())
        return date.isEmpty() ? QStringLiteral("an untitled entry") : date;
    return date.isEmpty() ? title : QStringLiteral("%1 (%2)").arg(title, date);
}

bool parseJson(const QByteArray& bytes, bool array, QJsonDocument* document, QString* why)
{
    QJsonParseError error;
    *document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        *why = QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset);
        return false;
    }
    if (array ? !document->isArray() : !document->isObject()) {
        *why = array ? QStringLiteral("expected a JSON array")
                     : QStringLiteral("expected a JSON object");
        return false;
    }
    return true;
}

// Calendar events, service plans, prayer requests: an array of records by
// "id"; an element without one is read past, and of two with one id the
// later is read.
bool parseRecordArray(Store store, const QByteArray& bytes, Side* side, QString* why)
{
    if (bytes.isEmpty())
        return true;
    QJsonDocument document;
    if (!parseJson(bytes, true, &document, why))
        return false;
    const QJsonArray array = document.array();
    for (const QJsonValue& value : array) {
        const QJsonObject raw = value.toObject();
        const QString id = raw.value(QLatin1String("id")).toString();
        if (id.isEmpty()) {
            side->dropped.append(value);
            continue;
        }
        Element element;
        element.raw = value;
        switch (store) {
        case Store::CalendarEvents:
            element.reading =
                textReading(raw, {"id", "title", "type", "date", "time", "notes", "person"});
            element.name = titleAndDate(raw);
            break;
        case Store::ServicePlans:
            element.reading = servicePlanReading(raw);
            element.name = titleAndDate(raw);
            break;
        default: {
            element.reading =
                textReading(raw, {"id", "person", "request", "dateAdded", "status", "notes"});
            const QString person = raw.value(QLatin1String("person")).toString();
            element.name = person.isEmpty() ? QStringLiteral("a prayer request") : person;
            break;
        }
        }
        side->elements.insert(id, element);
    }
    return true;
}

// The sermon library: records by their file as the library reads it ("QLY:"
// resolved, the path cleaned); of two spellings of one file the newer save,
// the later on a tie.
bool parseLibrary(const QByteArray& bytes, Side* side, QString* why)
{
    if (bytes.trimmed().isEmpty())
        return true;
    QJsonDocument document;
    if (!parseJson(bytes, true, &document, why))
        return false;
    const QJsonArray array = document.array();
    for (const QJsonValue& value : array) {
        const QJsonObject raw = value.toObject();
        const QString file = AppPaths::normalized(
            AppPaths::fromStored(raw.value(QLatin1String("filePath")).toString()));
        if (file.isEmpty()) {
            side->dropped.append(value);
            continue;
        }
        Element element;
        element.raw = value;
        element.savedAt = qint64(raw.value(QLatin1String("savedAt")).toDouble());
        QJsonObject reading = textReading(raw, {"title", "subject", "passage", "date", "series"});
        reading.insert(QLatin1String("filePath"), file);
        reading.insert(QLatin1String("part"), raw.value(QLatin1String("part")).toInt(0));
        reading.insert(QLatin1String("savedAt"), double(element.savedAt));
        element.reading = reading;
        element.name = raw.value(QLatin1String("title")).toString();
        const auto existing = side->elements.constFind(file);
        if (existing != side->elements.constEnd() && existing->savedAt > element.savedAt)
            continue;
        side->elements.insert(file, element);
    }
    return true;
}

QString noteName(const UserNote& note)
{
    if (note.verse == 0)
        return QStringLiteral("%1 %2").arg(note.book).arg(note.chapter);
    return QStringLiteral("%1 %2:%3").arg(note.book).arg(note.chapter).arg(note.verse);
}

QJsonObject noteObject(const NotesCodec::Note& entry)
{
    QJsonArray others;
    for (const auto& attribute : entry.otherAttributes)
        others.append(QJsonArray{attribute.first, attribute.second});
    return QJsonObject{
        {QStringLiteral("book"), entry.note.book},
        {QStringLiteral("chapter"), entry.note.chapter},
        {QStringLiteral("verse"), entry.note.verse},
        {QStringLiteral("text"), entry.note.text},
        {QStringLiteral("color"), entry.note.color},
        {QStringLiteral("others"), others},
    };
}

NotesCodec::Note noteFromObject(const QJsonObject& object)
{
    NotesCodec::Note entry;
    entry.note.book = object.value(QLatin1String("book")).toString();
    entry.note.chapter = object.value(QLatin1String("chapter")).toInt();
    entry.note.verse = object.value(QLatin1String("verse")).toInt();
    entry.note.text = object.value(QLatin1String("text")).toString();
    entry.note.color = object.value(QLatin1String("color")).toString();
    const QJsonArray others = object.value(QLatin1String("others")).toArray();
    for (const QJsonValue& value : others) {
        const QJsonArray pair = value.toArray();
        entry.otherAttributes.append({pair.at(0).toString(), pair.at(1).toString()});
    }
    return entry;
}

bool parseNotes(const QByteArray& bytes, Side* side, QString* why)
{
    const NotesCodec::Parsed parsed = NotesCodec::parse(bytes);
    if (!parsed.ok) {
        *why = parsed.error;
        return false;
    }
    for (const NotesCodec::Note& entry : parsed.notes) {
        // A note with nothing in it holds nothing the user wrote: the store
        // keeps it only because clearing a note saves it empty. Read as
        // absent, a note cleared on one side and edited on the other keeps
        // the edit; a later element of its key is still read over it.
        const UserNote& note = entry.note;
        const QString key = NotesCodec::key(note.book, note.chapter, note.verse);
        if (note.text.isEmpty() && note.color.isEmpty() && entry.otherAttributes.isEmpty()) {
            side->elements.remove(key);
            continue;
        }
        Element element;
        element.raw = noteObject(entry);
        element.reading = element.raw;
        element.name = noteName(note);
        side->elements.insert(key, element);
    }
    return true;
}

bool parseDayPlanner(const QByteArray& bytes, Side* side, QString* why)
{
    if (bytes.isEmpty())
        return true;
    QJsonDocument document;
    if (!parseJson(bytes, false, &document, why))
        return false;
    const QJsonObject root = document.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (it.key() != QLatin1String("days"))
            addPart(side, Part::Top, QString(), it.key(), it.value(), it.value(), it.key());
    }
    const QJsonObject days = root.value(QLatin1String("days")).toObject();
    for (auto day = days.begin(); day != days.end(); ++day) {
        const QString date = day.key();
        const QJsonObject object = day.value().toObject();
        const int before = int(side->elements.size());
        const QJsonObject slotObject = object.value(QLatin1String("slots")).toObject();
        for (auto slot = slotObject.begin(); slot != slotObject.end(); ++slot)
            addPart(side, Part::Slot, date, slot.key(), slot.value(),
                    QJsonValue(slot.value().toString()), date);
        // To-dos by id; the n-th of one id (or of none) is its own to-do,
        // as the store keeps every one of them.
        QHash<QString, int> seen;
        const QJsonArray todos = object.value(QLatin1String("todos")).toArray();
        for (const QJsonValue& value : todos) {
            const QJsonObject todo = value.toObject();
            const QString id = todo.value(QLatin1String("id")).toString();
            const int n = seen.value(id);
            seen.insert(id, n + 1);
            const QString key = n == 0 ? id : id + QLatin1Char('#') + QString::number(n);
            QJsonObject reading = textReading(todo, {"id", "text"});
            reading.insert(QLatin1String("done"), todo.value(QLatin1String("done")).toBool(false));
            addPart(side, Part::Todo, date, key, value, reading, date);
            side->todoOrder[date].append(key);
        }
        const QString notes = object.value(QLatin1String("notes")).toString();
        if (!notes.isEmpty())
            addPart(side, Part::DayNotes, date, QString(), object.value(QLatin1String("notes")),
                    QJsonValue(notes), date);
        const QJsonArray prayed = object.value(QLatin1String("prayedFor")).toArray();
        for (const QJsonValue& value : prayed)
            addPart(side, Part::Prayed, date, value.toString(), QJsonValue(value.toString()),
                    QJsonValue(true), date);
        for (auto member = object.begin(); member != object.end(); ++member) {
            const QString key = member.key();
            if (key != QLatin1String("slots") && key != QLatin1String("todos")
                && key != QLatin1String("notes") && key != QLatin1String("prayedFor"))
                addPart(side, Part::DayMember, date, key, member.value(), member.value(), date);
        }
        if (int(side->elements.size()) == before)
            side->emptyDays.insert(date);
    }
    return true;
}

const char* const ActivePlanName = "the active reading plan";

bool parseReadingPlan(const QByteArray& bytes, Side* side, QString* why)
{
    QJsonObject root;
    if (!bytes.isEmpty()) {
        QJsonDocument document;
        if (!parseJson(bytes, false, &document, why))
            return false;
        root = document.object();
    }
    const QJsonValue active = root.value(QLatin1String("activePlan"));
    addPart(side, Part::ActivePlan, QString(), QString(),
            active.isUndefined() ? QJsonValue(QString()) : active, QJsonValue(active.toString()),
            QString::fromLatin1(ActivePlanName));
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (it.key() != QLatin1String("activePlan") && it.key() != QLatin1String("completed"))
            addPart(side, Part::Top, QString(), it.key(), it.value(), it.value(), it.key());
    }
    const QJsonObject completed = root.value(QLatin1String("completed")).toObject();
    for (auto plan = completed.begin(); plan != completed.end(); ++plan) {
        addPart(side, Part::PlanList, plan.key(), QString(), QJsonValue(true), QJsonValue(true),
                plan.key());
        const QJsonArray values = plan.value().toArray();
        for (const QJsonValue& value : values) {
            int day = 0;
            if (isWholeNumber(value, &day))
                addPart(side, Part::Mark, plan.key(), QString::number(day), QJsonValue(day),
                        QJsonValue(true), plan.key());
            else
                side->otherValues[plan.key()].append(value);
        }
    }
    return true;
}

bool parseSide(Store store, const QByteArray& bytes, Side* side, QString* why)
{
    switch (store) {
    case Store::CalendarEvents:
    case Store::ServicePlans:
    case Store::PrayerRequests:
        return parseRecordArray(store, bytes, side, why);
    case Store::DayPlanner:
        return parseDayPlanner(bytes, side, why);
    case Store::ReadingPlanProgress:
        return parseReadingPlan(bytes, side, why);
    case Store::SermonLibrary:
        return parseLibrary(bytes, side, why);
    case Store::Notes:
        return parseNotes(bytes, side, why);
    }
    return false;
}

// The to-dos of one day in the merged order: the kept side's order, with
// the other side's new to-dos after the one they follow there.
QStringList todoOrder(const QString& date, const QSet<QString>& present, const Side& kept,
                      const Side& other)
{
    QStringList order;
    for (const QString& key : kept.todoOrder.value(date))
        if (present.contains(key))
            order.append(key);
    int after = -1;
    for (const QString& key : other.todoOrder.value(date)) {
        const int at = int(order.indexOf(key));
        if (at >= 0) {
            after = at;
        } else if (present.contains(key)) {
            order.insert(after + 1, key);
            ++after;
        }
    }
    for (const QString& key : present)
        if (!order.contains(key))
            order.append(key);
    return order;
}

QByteArray buildDayPlanner(const Elements& elements, const Side& kept, const Side& other)
{
    struct Day {
        QJsonObject object;
        QJsonObject timeSlots;
        QMap<QString, QJsonValue> todos;
        QStringList prayed;
    };
    QJsonObject root;
    QMap<QString, Day> days;
    for (const Element& element : elements) {
        switch (element.part) {
        case Part::Top:
            root.insert(element.key, element.raw);
            break;
        case Part::Slot:
            days[element.group].timeSlots.insert(element.key, element.raw);
            break;
        case Part::Todo:
            days[element.group].todos.insert(element.key, element.raw);
            break;
        case Part::DayNotes:
            days[element.group].object.insert(QLatin1String("notes"), element.raw);
            break;
        case Part::Prayed:
            days[element.group].prayed.append(element.key);
            break;
        case Part::DayMember:
            days[element.group].object.insert(element.key, element.raw);
            break;
        default:
            break;
        }
    }
    QJsonObject dayObjects;
    // A day the kept side held empty stays as it was.
    for (const QString& date : kept.emptyDays)
        dayObjects.insert(date, QJsonObject());
    for (auto it = days.begin(); it != days.end(); ++it) {
        Day& day = it.value();
        if (!day.timeSlots.isEmpty())
            day.object.insert(QLatin1String("slots"), day.timeSlots);
        if (!day.todos.isEmpty()) {
            const QStringList keys(day.todos.keyBegin(), day.todos.keyEnd());
            const QSet<QString> present(keys.begin(), keys.end());
            QJsonArray todos;
            for (const QString& key : todoOrder(it.key(), present, kept, other))
                todos.append(day.todos.value(key));
            day.object.insert(QLatin1String("todos"), todos);
        }
        if (!day.prayed.isEmpty()) {
            std::sort(day.prayed.begin(), day.prayed.end());
            day.object.insert(QLatin1String("prayedFor"), QJsonArray::fromStringList(day.prayed));
        }
        dayObjects.insert(it.key(), day.object);
    }
    root.insert(QLatin1String("days"), dayObjects);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QByteArray buildReadingPlan(const Elements& elements, const Side& kept)
{
    QJsonObject root;
    QMap<QString, QList<int>> marks;
    QSet<QString> plans;
    for (const Element& element : elements) {
        switch (element.part) {
        case Part::Top:
            root.insert(element.key, element.raw);
            break;
        case Part::ActivePlan:
            root.insert(QLatin1String("activePlan"), element.raw);
            break;
        case Part::PlanList:
            plans.insert(element.group);
            break;
        case Part::Mark:
            plans.insert(element.group);
            marks[element.group].append(element.key.toInt());
            break;
        default:
            break;
        }
    }
    QJsonObject completed;
    for (const QString& plan : plans) {
        QList<int> days = marks.value(plan);
        std::sort(days.begin(), days.end());
        QJsonArray array;
        for (const int day : days)
            array.append(day);
        for (const QJsonValue& value : kept.otherValues.value(plan))
            array.append(value);
        completed.insert(plan, array);
    }
    if (!completed.isEmpty() || root.contains(QLatin1String("activePlan")))
        root.insert(QLatin1String("completed"), completed);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QByteArray buildNotes(const Elements& elements)
{
    QList<NotesCodec::Note> notes;
    notes.reserve(elements.size());
    for (const Element& element : elements)
        notes.append(noteFromObject(element.raw.toObject()));
    return NotesCodec::write(notes);
}

QByteArray buildArray(const Elements& elements, const QJsonArray& dropped)
{
    // What the store reads past stands first, so of two records with one id
    // the one it reads stays the later.
    QJsonArray array = dropped;
    for (const Element& element : elements)
        array.append(element.raw);
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QByteArray build(Store store, const Elements& elements, const Side& kept, const Side& other)
{
    switch (store) {
    case Store::CalendarEvents:
    case Store::ServicePlans:
    case Store::PrayerRequests:
    case Store::SermonLibrary:
        return buildArray(elements, kept.dropped);
    case Store::DayPlanner:
        return buildDayPlanner(elements, kept, other);
    case Store::ReadingPlanProgress:
        return buildReadingPlan(elements, kept);
    case Store::Notes:
        return buildNotes(elements);
    }
    return {};
}

// The copy of the other side's losing records, in the store's format; the
// day planner's copy keeps the other side's "version".
QByteArray buildCopy(Store store, Elements losing, const Side& other)
{
    if (store == Store::DayPlanner) {
        const QString version = partIdentity(Part::Top, QString(), QStringLiteral("version"));
        if (other.elements.contains(version) && !losing.contains(version))
            losing.insert(version, other.elements.value(version));
    }
    // Only the losing records, in the other side's order.
    Side order;
    order.todoOrder = other.todoOrder;
    return build(store, losing, order, order);
}

bool same(const Element* a, const Element* b)
{
    if (!a || !b)
        return a == b;
    return a->reading == b->reading;
}

const Element* find(const Side& side, const QString& identity)
{
    const auto it = side.elements.constFind(identity);
    return it == side.elements.constEnd() ? nullptr : &it.value();
}

} // namespace

std::optional<RecordMerge::Store> RecordMerge::storeForPath(const QString& relativePath)
{
    for (const StorePath& entry : kStorePaths) {
        if (relativePath == QLatin1String(entry.path))
            return entry.store;
    }
    return std::nullopt;
}

QString RecordMerge::relativePath(Store store)
{
    for (const StorePath& entry : kStorePaths) {
        if (entry.store == store)
            return QString::fromLatin1(entry.path);
    }
    return {};
}

RecordMerge::Result RecordMerge::merge(Store store, const std::optional<QByteArray>& base,
                                       const QByteArray& kept, const QByteArray& other,
                                       bool keptStays)
{
    Result result;
    const qint64 limit = budget(store);
    const QString file = relativePath(store);
    if (kept.size() > limit || other.size() > limit) {
        result.error = QStringLiteral("%1 is larger than the most it may hold").arg(file);
        return result;
    }
    Side keptSide;
    Side otherSide;
    QString why;
    if (!parseSide(store, kept, &keptSide, &why) || !parseSide(store, other, &otherSide, &why)) {
        result.error = QStringLiteral("%1 does not read as its records: %2").arg(file, why);
        return result;
    }
    // The base was written by sync or by the store itself; one that does not
    // read (or is missing) leaves the union.
    Side baseSide;
    bool haveBase = false;
    if (base) {
        QString baseWhy;
        haveBase = base->size() <= limit && parseSide(store, *base, &baseSide, &baseWhy);
        if (!haveBase)
            qWarning().noquote() << QStringLiteral("Record merge of %1: the last agreed text does "
                                                   "not read (%2); merging without it")
                                        .arg(file, baseWhy);
    }

    QSet<QString> identities;
    for (const Side* side : {&keptSide, &otherSide, &baseSide})
        for (auto it = side->elements.keyBegin(); it != side->elements.keyEnd(); ++it)
            identities.insert(*it);

    Elements merged;
    Elements losing;
    bool tookOther = false;
    int deletedButChanged = 0;
    QString firstKept;
    for (const QString& identity : std::as_const(identities)) {
        const Element* k = find(keptSide, identity);
        const Element* o = find(otherSide, identity);
        const Element* b = haveBase ? find(baseSide, identity) : nullptr;
        const Element* taken = k;
        if (same(k, o)) {
            taken = k;
        } else if (haveBase && same(k, b)) {
            taken = keptStays && !o ? k : o;
        } else if (haveBase && same(o, b)) {
            taken = k;
        } else if (!k || !o) {
            // Deleted on one side and changed (or, without a base, kept) on
            // the other: what someone still holds stays.
            taken = k ? k : o;
            if (haveBase) {
                if (deletedButChanged++ == 0)
                    firstKept = taken->name;
            }
        } else if (store == Store::SermonLibrary) {
            // The library records saves: the later save of the file holds.
            taken = o->savedAt > k->savedAt ? o : k;
        } else {
            taken = k;
            losing.insert(identity, *o);
        }
        if (taken != k && !same(taken, k))
            tookOther = true;
        if (taken)
            merged.insert(identity, *taken);
    }
    if (deletedButChanged > 0)
        qInfo().noquote() << QStringLiteral("Record merge of %1: %2 record(s) deleted on one side "
                                            "and changed on the other were kept (first: %3)")
                                 .arg(file)
                                 .arg(deletedButChanged)
                                 .arg(firstKept);

    result.merged = tookOther ? build(store, merged, keptSide, otherSide) : kept;
    if (!losing.isEmpty()) {
        result.copy = buildCopy(store, losing, otherSide);
        for (const Element& element : std::as_const(losing))
            if (!result.names.contains(element.name))
                result.names.append(element.name);
    }
    if (tookOther && result.merged.isEmpty()) {
        result.error = QStringLiteral("%1 could not be written").arg(file);
        return result;
    }
    if (result.merged.size() > limit || result.copy.size() > limit) {
        result.error =
            QStringLiteral("the merge of %1 would be larger than the most it may hold").arg(file);
        result.merged.clear();
        result.copy.clear();
        result.names.clear();
        return result;
    }
    result.ok = true;
    return result;
}

QString RecordMerge::namesText(const QStringList& names, int shown, int cut)
{
    QStringList listed;
    for (int i = 0; i < names.size() && i < shown; ++i) {
        QString name = names.at(i);
        if (cut > 0 && name.size() > cut) {
            int at = cut - 1;
            if (at > 0 && name.at(at - 1).isHighSurrogate())
                --at;
            name = name.left(at) + QChar(0x2026);
        }
        listed.append(name);
    }
    QString text = listed.join(QStringLiteral(", "));
    if (names.size() > shown)
        text += QStringLiteral(" and %1 more").arg(names.size() - shown);
    return text;
}
