#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <optional>

// Reading and writing rules shared by the planning records.
namespace PlanningJson {

// The string under `key`; a missing key or a value of another type reads as
// an empty string.
QString text(const QJsonObject& object, const QString& key);

// A JSON number that is a whole number within the int range; nothing for a
// fraction, a string, null or a number out of range.
std::optional<int> wholeNumber(const QJsonValue& value);

// A new record id: a random UUID without braces, 36 lower-case characters.
QString newId();

// Records keyed by their id from a stored array. Elements that are not
// objects read as empty objects; records without an id are dropped; of two
// records with one id the later wins.
template <typename Record>
QMap<QString, Record> recordsFromArray(const QJsonArray& array)
{
    QMap<QString, Record> records;
    for (const QJsonValue& value : array) {
        const Record record = Record::fromJson(value.toObject());
        if (!record.id.isEmpty())
            records.insert(record.id, record);
    }
    return records;
}

// The stored array: every record in ascending id order.
template <typename Record>
QJsonArray recordsToArray(const QMap<QString, Record>& records)
{
    QJsonArray array;
    for (const Record& record : records)
        array.append(record.toJson());
    return array;
}

} // namespace PlanningJson
