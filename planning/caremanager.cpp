#include "caremanager.h"

#include "core/apppaths.h"
#include "planning/planningjson.h"
#include "sync/syncmanager.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>

PrayerRequest PrayerRequest::fromJson(const QJsonObject& object)
{
    using PlanningJson::text;
    PrayerRequest request;
    request.id = text(object, QStringLiteral("id"));
    request.person = text(object, QStringLiteral("person"));
    request.request = text(object, QStringLiteral("request"));
    request.dateAdded = text(object, QStringLiteral("dateAdded"));
    request.status = text(object, QStringLiteral("status"));
    request.notes = text(object, QStringLiteral("notes"));
    return request;
}

QJsonObject PrayerRequest::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("person"), person},
        {QStringLiteral("request"), request},
        {QStringLiteral("dateAdded"), dateAdded},
        {QStringLiteral("status"), status},
        {QStringLiteral("notes"), notes},
    };
}

namespace {
CareManager* g_built = nullptr;
} // namespace

CareManager* CareManager::instance()
{
    static CareManager manager;
    g_built = &manager;
    return &manager;
}

CareManager* CareManager::existing() { return g_built; }

QString CareManager::path()
{
    return AppPaths::file(QStringLiteral("Calendar"), QStringLiteral("prayer_requests.json"));
}

CareManager::CareManager()
    : m_file(path(), PlanningFile::TopLevel::Array)
{
    load();
}

QList<PrayerRequest> CareManager::allRequests() const
{
    return m_requests.values();
}

PrayerRequest CareManager::request(const QString& id) const
{
    return m_requests.value(id);
}

QString CareManager::addOrUpdateRequest(const PrayerRequest& request)
{
    PrayerRequest stored = request;
    if (stored.id.isEmpty())
        stored.id = PlanningJson::newId();
    if (stored.status.isEmpty())
        stored.status = QStringLiteral("Active");
    if (stored.dateAdded.isEmpty())
        stored.dateAdded = QDate::currentDate().toString(Qt::ISODate);
    m_requests.insert(stored.id, stored);
    persist();
    return stored.id;
}

void CareManager::removeRequest(const QString& id)
{
    m_requests.remove(id);
    persist();
}

void CareManager::reload() { load(); }

void CareManager::load()
{
    m_requests = PlanningJson::recordsFromArray<PrayerRequest>(m_file.read().array());
}

bool CareManager::persist()
{
    // A failed write is logged and told by the file; memory keeps the
    // change for the next write, and sync hears of it either way.
    const bool written = m_file.write(QJsonDocument(PlanningJson::recordsToArray(m_requests)));
    notifySyncLocalChange();
    return written;
}
