#include "eventmanager.h"

#include "core/apppaths.h"
#include "planning/planningjson.h"
#include "sync/syncmanager.h"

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
    static EventManager manager;
    g_built = &manager;
    return &manager;
}

EventManager* EventManager::existing() { return g_built; }

QString EventManager::path()
{
    return AppPaths::file(QStringLiteral("Calendar"), QStringLiteral("calendar_events.json"));
}

EventManager::EventManager()
    : m_file(path(), PlanningFile::TopLevel::Array)
{
    load();
}

QList<CalendarEvent> EventManager::allEvents() const
{
    return m_events.values();
}

CalendarEvent EventManager::event(const QString& id) const
{
    return m_events.value(id);
}

QString EventManager::addOrUpdateEvent(const CalendarEvent& event)
{
    CalendarEvent stored = event;
    if (stored.id.isEmpty())
        stored.id = PlanningJson::newId();
    m_events.insert(stored.id, stored);
    persist();
    return stored.id;
}

void EventManager::removeEvent(const QString& id)
{
    m_events.remove(id);
    persist();
}

void EventManager::reload() { load(); }

void EventManager::load()
{
    m_events = PlanningJson::recordsFromArray<CalendarEvent>(m_file.read().array());
}

bool EventManager::persist()
{
    // A failed write is logged and told by the file; memory keeps the
    // change for the next write, and sync hears of it either way.
    const bool written = m_file.write(QJsonDocument(PlanningJson::recordsToArray(m_events)));
    notifySyncLocalChange();
    return written;
}
