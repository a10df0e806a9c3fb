/*
 * Converts day plans and their to-dos to and from JSON and keeps the process-wide store of them.
 * The store holds a date-keyed map in a PlanningRecords member, which is given daysFromDocument to
 * read the file and daysToDocument to write it. setPlan goes through setPlans, which cleans each
 * day first and then applies every day in one change call. existing() stays null until instance()
 * has been called once.
 */
#include "dayplannermanager.h"

#include "core/apppaths.h"
#include "planning/planningjson.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

PlannerTodo PlannerTodo::fromJson(const QJsonObject& object)
{
    PlannerTodo todo;
    todo.id = PlanningJson::text(object, QStringLiteral("id"));
    todo.text = PlanningJson::text(object, QStringLiteral("text"));
    todo.done = object.value(QStringLiteral("done")).toBool(false);
    return todo;
}

QJsonObject PlannerTodo::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("text"), text},
        {QStringLiteral("done"), done},
    };
}

bool DayPlan::isEmpty() const
{
    // Notes of white space alone count as empty here, so a day holding only such notes is removed
    // by setPlans even though toJson would write them.
    return timeSlots.isEmpty() && todos.isEmpty() && notes.trimmed().isEmpty() && prayedFor.isEmpty();
}

DayPlan DayPlan::fromJson(const QJsonObject& object)
{
    DayPlan day;
    const QJsonObject slotObject = object.value(QStringLiteral("slots")).toObject();
    for (auto it = slotObject.begin(); it != slotObject.end(); ++it)
        day.timeSlots.insert(it.key(), it.value().toString());
    const QJsonArray todoArray = object.value(QStringLiteral("todos")).toArray();
    for (const QJsonValue& todo : todoArray)
        day.todos.append(PlannerTodo::fromJson(todo.toObject()));
    day.notes = PlanningJson::text(object, QStringLiteral("notes"));
    const QJsonArray prayed = object.value(QStringLiteral("prayedFor")).toArray();
    // A duplicate id in the file collapses into one entry of the set.
    for (const QJsonValue& id : prayed)
        day.prayedFor.insert(id.toString());
    return day;
}

QJsonObject DayPlan::toJson() const
{
    QJsonObject object;
    // Each part is written only when it has something in it, so an empty day becomes {}.
    if (!timeSlots.isEmpty()) {
        QJsonObject slotObject;
        for (auto it = timeSlots.begin(); it != timeSlots.end(); ++it)
            slotObject.insert(it.key(), it.value());
        object.insert(QStringLiteral("slots"), slotObject);
    }
    if (!todos.isEmpty()) {
        QJsonArray todoArray;
        for (const PlannerTodo& todo : todos)
            todoArray.append(todo.toJson());
        object.insert(QStringLiteral("todos"), todoArray);
    }
    if (!notes.isEmpty())
        object.insert(QStringLiteral("notes"), notes);
    if (!prayedFor.isEmpty()) {
        QStringList ids(prayedFor.begin(), prayedFor.end());
        std::sort(ids.begin(), ids.end());
        object.insert(QStringLiteral("prayedFor"), QJsonArray::fromStringList(ids));
    }
    return object;
}

namespace {
// Set only by instance(), so existing() returns null until the first instance() call and the same
// address after it.
DayPlannerManager* g_built = nullptr;
} // namespace

DayPlannerManager* DayPlannerManager::instance()
{
    static DayPlannerManager manager;
    g_built = &manager;
    return &manager;
}

DayPlannerManager* DayPlannerManager::existing() { return g_built; }

QString DayPlannerManager::path()
{
    return AppPaths::file(QStringLiteral("Calendar"), QStringLiteral("day_planner.json"));
}

namespace {

using Days = QMap<QString, DayPlan>;

// A document whose top is not an object, or that has no "days" object, gives an empty map, because
// the Qt accessors return empty values. A day value that is not an object reads as an empty plan.
Days daysFromDocument(const QJsonDocument& document)
{
    Days result;
    // "version" is written for later formats and not read.
    const QJsonObject days = document.object().value(QStringLiteral("days")).toObject();
    for (auto it = days.begin(); it != days.end(); ++it)
        result.insert(it.key(), DayPlan::fromJson(it.value().toObject()));
    return result;
}

// Days are written in QMap key order, which for ISO dates is calendar order.
QJsonDocument daysToDocument(const Days& records)
{
    QJsonObject days;
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        days.insert(it.key(), it.value().toJson());
    return QJsonDocument(QJsonObject{
        {QStringLiteral("version"), 1},
        {QStringLiteral("days"), days},
    });
}

} // namespace

// The path and both converters are fixed here, so every read and write of this store uses the same
// file and format.
DayPlannerManager::DayPlannerManager()
    : m_days(path(), PlanningFile::TopLevel::Object, RecordMerge::Store::DayPlanner,
             daysFromDocument, daysToDocument)
{
}

DayPlan DayPlannerManager::plan(const QString& isoDate) const
{
    // value() returns a default DayPlan for an unknown date and does not insert it.
    return m_days.get().value(isoDate);
}

void DayPlannerManager::setPlan(const QString& isoDate, const DayPlan& plan)
{
    setPlans({{isoDate, plan}});
}

void DayPlannerManager::setPlans(const QList<QPair<QString, DayPlan>>& plans)
{
    // The caller's list is const, so the cleaning happens on a copy. The change lambda then
    // captures that cleaned copy by value.
    QList<QPair<QString, DayPlan>> stored = plans;
    for (auto& [isoDate, day] : stored) {
        // erase() returns the next iterator, so the loop advances only when nothing was removed.
        // For example, a slot holding " " is dropped.
        for (auto it = day.timeSlots.begin(); it != day.timeSlots.end();) {
            if (it.value().trimmed().isEmpty())
                it = day.timeSlots.erase(it);
            else
                ++it;
        }
        for (PlannerTodo& todo : day.todos)
            if (todo.id.isEmpty())
                todo.id = PlanningJson::newId();
    }
    m_days.change([stored](Days& days) {
        for (const auto& [isoDate, day] : stored) {
            // Days are applied in list order, so when a date appears twice the later entry wins. A
            // day left with only a blank slot is empty after the cleaning above and is removed
            // from the map.
            if (day.isEmpty())
                days.remove(isoDate);
            else
                days.insert(isoDate, day);
        }
    });
}

void DayPlannerManager::reload() { m_days.reload(); }
