/*
 * Converts calendar events to and from JSON and holds the single store of events. The store is a
 * PlanningRecords map keyed by id, which reads and writes its file through the two lambdas passed
 * in the constructor. Reads go through get(). Writes go through change() with a lambda that edits
 * the map in place. instance() builds the store on its first call and records it, so existing()
 * can report the store without building it.
 */
#include "eventmanager.h"

#include "core/apppaths.h"
#include "planning/planningjson.h"

#include <QJsonArray>
#include <QJsonDocument>

CalendarEvent CalendarEvent::fromJson(const QJsonObject& object)
{
    using PlanningJson::text;
    CalendarEvent event;
    event.id = text(object, QStringLiteral("id"));
    event.title = text(object, QStringLiteral("title"));
    event.type = text(object, QStringLiteral("type"));
    event.date = text(object, QStringLiteral("date"));
    event.time = text(object, QStringLiteral("time"));
    event.notes = text(object, QStringLiteral("notes"));
    event.person = text(object, QStringLiteral("person"));
    return event;
}

QJsonObject CalendarEvent::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), title},
        {QStringLiteral("type"), type},
        {QStringLiteral("date"), date},
        {QStringLiteral("time"), time},
        {QStringLiteral("notes"), notes},
        {QStringLiteral("person"), person},
    };
}

namespace {
EventManager* g_built = nullptr;
} // namespace

EventManager* EventManager::instance()
{
    // A function-local static is built once, on the first call, and its construction is
    // thread-safe. g_built is set again on every call.
    static EventManager manager;
    g_built = &manager;
    return &manager;
}

// Null until instance() has been called at least once.
EventManager* EventManager::existing() { return g_built; }

QString EventManager::path()
{
    return AppPaths::file(QStringLiteral("Calendar"), QStringLiteral("calendar_events.json"));
}

EventManager::EventManager()
    : m_records(
          path(), PlanningFile::TopLevel::Array, RecordMerge::Store::CalendarEvents,
          [](const QJsonDocument& document) {
              // The file's top level is read as an array of event objects.
              return PlanningJson::recordsFromArray<CalendarEvent>(document.array());
          },
          [](const QMap<QString, CalendarEvent>& records) {
              return QJsonDocument(PlanningJson::recordsToArray(records));
          })
{
}

QList<CalendarEvent> EventManager::allEvents() const
{
    return m_records.get().values();
}

CalendarEvent EventManager::event(const QString& id) const
{
    return m_records.get().value(id);
}

QString EventManager::addOrUpdateEvent(const CalendarEvent& event)
{
    // The id is set on a copy, so the caller's event stays untouched and the returned id matches
    // the stored key.
    CalendarEvent stored = event;
    if (stored.id.isEmpty())
        stored.id = PlanningJson::newId();
    // The lambda captures the event by value, so it owns the record it inserts; insert replaces
    // any record that has the same id.
    m_records.change([stored](QMap<QString, CalendarEvent>& records) { records.insert(stored.id, stored); });
    return stored.id;
}

void EventManager::removeEvent(const QString& id)
{
    m_records.change([id](QMap<QString, CalendarEvent>& records) { records.remove(id); });
}

void EventManager::reload() { m_records.reload(); }
