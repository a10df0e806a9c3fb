/*
 * Converts service items and plans to and from JSON and keeps the plans in one process-wide store
 * keyed by id. The PlanningRecords member gets the file path, a reader that turns the top-level
 * array into the id map, and a writer that turns the map back into an array. Queries read the map
 * through get(), and changes go through change() with a lambda that edits it.
 */
#include "serviceplanmanager.h"

#include "core/apppaths.h"
#include "planning/planningjson.h"

#include <QJsonArray>
#include <QJsonDocument>

ServiceItem ServiceItem::fromJson(const QJsonObject& object)
{
    using PlanningJson::text;
    ServiceItem item;
    item.type = text(object, QStringLiteral("type"));
    item.title = text(object, QStringLiteral("title"));
    item.details = text(object, QStringLiteral("details"));
    // A missing or non-integral minutes value becomes 0 rather than failing the whole item.
    item.minutes = PlanningJson::wholeNumber(object.value(QStringLiteral("minutes"))).value_or(0);
    return item;
}

QJsonObject ServiceItem::toJson() const
{
    return QJsonObject{
        {QStringLiteral("type"), type},
        {QStringLiteral("title"), title},
        {QStringLiteral("details"), details},
        {QStringLiteral("minutes"), minutes},
    };
}

ServicePlan ServicePlan::fromJson(const QJsonObject& object)
{
    using PlanningJson::text;
    ServicePlan plan;
    plan.id = text(object, QStringLiteral("id"));
    plan.date = text(object, QStringLiteral("date"));
    plan.title = text(object, QStringLiteral("title"));
    const QJsonArray items = object.value(QStringLiteral("items")).toArray();
    // Array entries that are not objects become empty items, because toObject() gives an empty
    // object for them.
    for (const QJsonValue& item : items)
        plan.items.append(ServiceItem::fromJson(item.toObject()));
    return plan;
}

QJsonObject ServicePlan::toJson() const
{
    QJsonArray itemArray;
    for (const ServiceItem& item : items)
        itemArray.append(item.toJson());
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("date"), date},
        {QStringLiteral("title"), title},
        {QStringLiteral("items"), itemArray},
    };
}

namespace {
ServicePlanManager* g_built = nullptr;
} // namespace

ServicePlanManager* ServicePlanManager::instance()
{
    // Built on the first call and kept until the program ends; each call also records it, so
    // existing() stops returning null.
    static ServicePlanManager manager;
    g_built = &manager;
    return &manager;
}

ServicePlanManager* ServicePlanManager::existing() { return g_built; }

QString ServicePlanManager::path()
{
    return AppPaths::file(QStringLiteral("Calendar"), QStringLiteral("service_plans.json"));
}

ServicePlanManager::ServicePlanManager()
    : m_records(
          path(), PlanningFile::TopLevel::Array, RecordMerge::Store::ServicePlans,
          [](const QJsonDocument& document) {
              return PlanningJson::recordsFromArray<ServicePlan>(document.array());
          },
          [](const QMap<QString, ServicePlan>& records) {
              return QJsonDocument(PlanningJson::recordsToArray(records));
          })
{
}

ServicePlan ServicePlanManager::plan(const QString& id) const
{
    return m_records.get().value(id);
}

QString ServicePlanManager::planIdForDate(const QString& date) const
{
    const QStringList ids = planIdsForDate(date);
    return ids.isEmpty() ? QString() : ids.first();
}

QStringList ServicePlanManager::planIdsForDate(const QString& date) const
{
    QStringList ids;
    const QMap<QString, ServicePlan>& plans = m_records.get();
    // QMap iterates in ascending key order, so the ids come out sorted without a separate sort;
    // for example, ids "b1" and "a7" on one date give "a7", "b1".
    for (auto it = plans.cbegin(); it != plans.cend(); ++it)
        if (it.value().date == date)
            ids.append(it.key());
    return ids;
}

QString ServicePlanManager::addOrUpdatePlan(const ServicePlan& plan)
{
    // A copy, because the id may still be filled in and the lambda below captures the finished
    // record by value.
    ServicePlan stored = plan;
    if (stored.id.isEmpty())
        stored.id = PlanningJson::newId();
    // insert() replaces any plan stored under the same id, so saving an edited plan again updates
    // it instead of adding a duplicate.
    m_records.change([stored](QMap<QString, ServicePlan>& records) { records.insert(stored.id, stored); });
    return stored.id;
}

void ServicePlanManager::removePlan(const QString& id)
{
    m_records.change([id](QMap<QString, ServicePlan>& records) { records.remove(id); });
}

void ServicePlanManager::reload() { m_records.reload(); }
