#pragma once

#include "planning/planningfile.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

// One calendar event. Every field is text; a default-made event is all empty.
struct CalendarEvent {
    QString id;       // UUID without braces, given on the first save
    QString title;
    QString type;     // free text (Meeting, Visit, Phone Call, ...)
    QString date;     // yyyy-MM-dd
    QString time;     // as typed, such as "2:30 PM"; may be empty
    QString notes;
    QString person;   // who the event is with; may be empty

    // Keys missing or not strings read as empty text.
    static CalendarEvent fromJson(const QJsonObject& object);
    // Every key, empty strings included.
    QJsonObject toJson() const;
};

// The process-wide store of calendar events, kept in
// "Calendar/calendar_events.json" as an array in ascending id order. Every
// change rewrites the whole file at once and tells sync.
class EventManager
{
public:
    static EventManager* instance();
    // The store once something has built it, else null; asking builds
    // nothing (a sync reloads only stores in use).
    static EventManager* existing();
    // The store's file, whether or not the store was built.
    static QString path();

    // Every event in ascending id order.
    QList<CalendarEvent> allEvents() const;
    // The event with that id, or an all-empty event.
    CalendarEvent event(const QString& id) const;
    // Stores the event (an empty id gets a new one), replacing one with the
    // same id; returns the id.
    QString addOrUpdateEvent(const CalendarEvent& event);
    // Removes the event (an unknown id removes nothing) and rewrites the file.
    void removeEvent(const QString& id);
    // Forgets every record and reads the file again.
    void reload();
    QString filePath() const { return m_records.path(); }

private:
    EventManager();
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    PlanningRecords<QMap<QString, CalendarEvent>> m_records;
};
