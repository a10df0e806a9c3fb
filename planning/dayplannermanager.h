#pragma once

#include "planning/planningfile.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>

// One to-do of a day.
struct PlannerTodo {
    QString id;     // UUID without braces; empty until first stored
    QString text;
    bool done = false;

    // "id" and "text" missing or not strings read as empty; "done" that is
    // not a boolean reads as false.
    static PlannerTodo fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
};

// What is planned for one calendar day.
struct DayPlan {
    // Slot key ("allday", or a start time "HH:mm") to planned text; stored
    // under "slots" (a name Qt's moc keywords keep out of C++).
    QMap<QString, QString> timeSlots;
    QList<PlannerTodo> todos;
    QString notes;
    // Ids of the prayer requests checked off on this day.
    QSet<QString> prayedFor;

    // No slots, no to-dos, blank notes and no prayer checks.
    bool isEmpty() const;

    // A value that is not a usable part reads as empty: a slot that is not a
    // string as "", an element of "prayedFor" that is not a string as "".
    static DayPlan fromJson(const QJsonObject& object);
    // Empty parts are left out; notes of white space alone are written;
    // "prayedFor" is written sorted, so an unchanged day keeps its bytes.
    QJsonObject toJson() const;
};

// The process-wide store of day plans, kept in "Calendar/day_planner.json"
// as {"days": {date: day}, "version": 1}, days keyed by their ISO date.
// A day that becomes empty is removed. Every change hands the days to the
// store's writer, which rewrites the whole file, and tells sync.
class DayPlannerManager
{
public:
    static DayPlannerManager* instance();
    // The store once something has built it, else null; asking builds
    // nothing (a sync reloads only stores in use).
    static DayPlannerManager* existing();
    // The store's file, whether or not the store was built.
    static QString path();

    // A copy of the stored day, or an empty plan; never adds the date.
    DayPlan plan(const QString& isoDate) const;
    // Drops blank slots, gives new to-dos an id, then stores the day (or
    // removes it when it is empty) and rewrites the file, in every case.
    void setPlan(const QString& isoDate, const DayPlan& plan);
    // The same for several days at once, in one change.
    void setPlans(const QList<QPair<QString, DayPlan>>& plans);
    // Forgets every day and reads the file again.
    void reload();
    QString filePath() const { return m_days.path(); }

private:
    DayPlannerManager();
    DayPlannerManager(const DayPlannerManager&) = delete;
    DayPlannerManager& operator=(const DayPlannerManager&) = delete;

    PlanningRecords<QMap<QString, DayPlan>> m_days;
};
