/*
 * Keeps prayer requests in a JSON array file, held as a map keyed by id by the record store the
 * manager owns. fromJson and toJson convert one request; the constructor gives the store a reader
 * and a writer built on them. Adding fills an empty id, status or date before inserting, while
 * removing and reloading pass straight to the store. existing() gives null until instance() has
 * run once.
 */
#include "caremanager.h"

#include "core/apppaths.h"
#include "planning/planningjson.h"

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
// Set by instance(), so existing() can answer without building the manager.
CareManager* g_built = nullptr;
} // namespace

CareManager* CareManager::instance()
{
    static CareManager manager;
    // Set on every call, always to the same static object.
    g_built = &manager;
    return &manager;
}

CareManager* CareManager::existing() { return g_built; }

QString CareManager::path()
{
    return AppPaths::file(QStringLiteral("Calendar"), QStringLiteral("prayer_requests.json"));
}

CareManager::CareManager()
    : m_records(
          path(), PlanningFile::TopLevel::Array, RecordMerge::Store::PrayerRequests,
          [](const QJsonDocument& document) {
              return PlanningJson::recordsFromArray<PrayerRequest>(document.array());
          },
          [](const QMap<QString, PrayerRequest>& records) {
              return QJsonDocument(PlanningJson::recordsToArray(records));
          })
{
}

QList<PrayerRequest> CareManager::allRequests() const
{
    // Values come in the map's key order, that is by id, not by date.
    return m_records.get().values();
}

PrayerRequest CareManager::request(const QString& id) const
{
    // An unknown id gives a default-constructed request whose id is empty.
    return m_records.get().value(id);
}

// A request with empty id, status and dateAdded is stored with a new id, "Active" and today's date
// in ISO form (yyyy-MM-dd). A known id replaces that record. Returns the id used.
QString CareManager::addOrUpdateRequest(const PrayerRequest& request)
{
    PrayerRequest stored = request;
    if (stored.id.isEmpty())
        stored.id = PlanningJson::newId();
    if (stored.status.isEmpty())
        stored.status = QStringLiteral("Active");
    if (stored.dateAdded.isEmpty())
        stored.dateAdded = QDate::currentDate().toString(Qt::ISODate);
    m_records.change([stored](QMap<QString, PrayerRequest>& records) { records.insert(stored.id, stored); });
    return stored.id;
}

void CareManager::removeRequest(const QString& id)
{
    m_records.change([id](QMap<QString, PrayerRequest>& records) { records.remove(id); });
}

void CareManager::reload() { m_records.reload(); }
