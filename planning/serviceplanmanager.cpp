#include "serviceplanmanager.h"

#include "core/apppaths.h"
#include "planning/planningjson.h"
#include "sync/syncmanager.h"

#include <QJsonArray>
#include <QJsonDocument>

ServiceItem ServiceItem::fromJson(const QJsonObject& object)
{
    using PlanningJson::text;
    ServiceItem item;
    item.type = text(object, QStringLiteral("type"));
    item.title = text(object, QStringLiteral("title"));
    item.details = text(object, QStringLiteral("details"));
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
    : m_file(path(), PlanningFile::TopLevel::Array)
{
    load();
}

ServicePlan ServicePlanManager::plan(const QString& id) const
{
    return m_plans.value(id);
}

QString ServicePlanManager::planIdForDate(const QString& date) const
{
    const QStringList ids = planIdsForDate(date);
    return ids.isEmpty() ? QString() : ids.first();
}

QStringList ServicePlanManager::planIdsForDate(const QString& date) const
{
    QStringList ids;
    for (auto it = m_plans.cbegin(); it != m_plans.cend(); ++it)
        if (it.value().date == date)
            ids.append(it.key());
    return ids;
}

QString ServicePlanManager::addOrUpdatePlan(const ServicePlan& plan)
{
    ServicePlan stored = plan;
    if (stored.id.isEmpty())
        stored.id = PlanningJson::newId();
    m_plans.insert(stored.id, stored);
    persist();
    return stored.id;
}

void ServicePlanManager::removePlan(const QString& id)
{
    m_plans.remove(id);
    persist();
}

void ServicePlanManager::reload() { load(); }

void ServicePlanManager::load()
{
    m_plans = PlanningJson::recordsFromArray<ServicePlan>(m_file.read().array());
}

bool ServicePlanManager::persist()
{
    // A failed write is logged and told by the file; memory keeps the
    // change for the next write, and sync hears of it either way.
    const bool written = m_file.write(QJsonDocument(PlanningJson::recordsToArray(m_plans)));
    notifySyncLocalChange();
    return written;
}
