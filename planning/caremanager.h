#pragma once

#include "planning/planningfile.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

// One prayer request. Every field is text; a default-made request is all
// empty.
struct PrayerRequest {
    QString id;          // UUID without braces, given on the first save
    QString person;      // who the request is for
    QString request;     // may hold line breaks
    QString dateAdded;   // yyyy-MM-dd
    QString status;      // "Active" or "Answered"; other text is kept as is
    QString notes;

    // Keys missing or not strings read as empty text.
    static PrayerRequest fromJson(const QJsonObject& object);
    // Every key, empty strings included.
    QJsonObject toJson() const;
};

// The process-wide store of prayer requests, kept in
// "Calendar/prayer_requests.json" as an array in ascending id order. Every
// change rewrites the whole file at once and tells sync.
class CareManager
{
public:
    static CareManager* instance();
    // The store once something has built it, else null; asking builds
    // nothing (a sync reloads only stores in use).
    static CareManager* existing();
    // The store's file, whether or not the store was built.
    static QString path();

    // Every request in ascending id order.
    QList<PrayerRequest> allRequests() const;
    // The request with that id, or an all-empty request.
    PrayerRequest request(const QString& id) const;
    // Stores the request, replacing one with the same id, and returns its id.
    // An empty id gets a new one, an empty status becomes "Active" and an
    // empty dateAdded today's date, for new and existing requests alike.
    QString addOrUpdateRequest(const PrayerRequest& request);
    // Removes the request (an unknown id removes nothing) and rewrites the
    // file.
    void removeRequest(const QString& id);
    // Forgets every record and reads the file again.
    void reload();
    QString filePath() const { return m_records.path(); }

private:
    CareManager();
    CareManager(const CareManager&) = delete;
    CareManager& operator=(const CareManager&) = delete;

    PlanningRecords<QMap<QString, PrayerRequest>> m_records;
};
