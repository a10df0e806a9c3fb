#pragma once

#include "planning/planningfile.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// One line of an order of service.
struct ServiceItem {
    QString type;      // Welcome, Song, Prayer, ... or any other text
    QString title;
    QString details;   // may hold line breaks
    int minutes = 0;   // estimated length

    // Texts missing or not strings read as empty; minutes that are not a
    // whole JSON number within the int range read as 0.
    static ServiceItem fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
};

// One worship service: a dated, titled list of items.
struct ServicePlan {
    QString id;      // UUID without braces, given on the first save
    QString date;    // yyyy-MM-dd
    QString title;
    QList<ServiceItem> items;   // first item first

    // "items" that is not an array gives no items.
    static ServicePlan fromJson(const QJsonObject& object);
    // Every key, empty strings and an empty item list included.
    QJsonObject toJson() const;
};

// The process-wide store of service plans, kept in
// "Calendar/service_plans.json" as an array in ascending id order. Several
// plans may share a date. Every change rewrites the whole file at once and
// tells sync.
class ServicePlanManager
{
public:
    static ServicePlanManager* instance();
    // The store once something has built it, else null; asking builds
    // nothing (a sync reloads only stores in use).
    static ServicePlanManager* existing();
    // The store's file, whether or not the store was built.
    static QString path();

    // The plan with that id, or a default plan (empty id, no items).
    ServicePlan plan(const QString& id) const;
    // The first, in ascending id order, of the plans of exactly that date
    // text; empty when there is none.
    QString planIdForDate(const QString& date) const;
    // Every plan id of exactly that date text, ascending.
    QStringList planIdsForDate(const QString& date) const;
    // Stores the plan (an empty id gets a new one), replacing one with the
    // same id; returns the id.
    QString addOrUpdatePlan(const ServicePlan& plan);
    // Removes the plan (an unknown id removes nothing) and rewrites the file.
    void removePlan(const QString& id);
    // Forgets every plan and reads the file again.
    void reload();
    QString filePath() const { return m_records.path(); }

private:
    ServicePlanManager();
    ServicePlanManager(const ServicePlanManager&) = delete;
    ServicePlanManager& operator=(const ServicePlanManager&) = delete;

    PlanningRecords<QMap<QString, ServicePlan>> m_records;
};
