/*
 * Turns a sermon's fields into the JSON object of its data member and back, reading field by field
 * so that a missing or mistyped value falls back to empty text, part 0 or an invalid date. Both
 * directions keep prep sheets only for the kinds prepKinds lists and only their non-empty text
 * values, so a round trip drops empty fields.
 */
#include "sermondata.h"

#include <QJsonValue>

#include <cmath>

QJsonObject SermonData::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("title"), title);
    object.insert(QStringLiteral("subject"), subject);
    object.insert(QStringLiteral("passage"), passage);
    // An invalid date writes an empty string, which dateFromJson reads back as an invalid date.
    object.insert(QStringLiteral("date"), date.toString(Qt::ISODate));
    object.insert(QStringLiteral("series"), series);
    object.insert(QStringLiteral("part"), part);
    object.insert(QStringLiteral("html"), html);
    QJsonObject sheets;
    for (auto kind = prep.begin(); kind != prep.end(); ++kind) {
        QJsonObject values;
        for (auto value = kind.value().begin(); value != kind.value().end(); ++value) {
            if (!value.value().isEmpty())
                values.insert(value.key(), value.value());
        }
        // A sheet whose values were all empty, or whose kind is not one of prepKinds, is left out,
        // and with no sheet left "prep" is not written at all.
        if (!values.isEmpty() && prepKinds().contains(kind.key()))
            sheets.insert(kind.key(), values);
    }
    if (!sheets.isEmpty())
        object.insert(QStringLiteral("prep"), sheets);
    return object;
}

SermonData SermonData::fromJson(const QJsonObject& object)
{
    SermonData data;
    data.title = object.value(QLatin1String("title")).toString();
    data.subject = object.value(QLatin1String("subject")).toString();
    data.passage = object.value(QLatin1String("passage")).toString();
    data.date = dateFromJson(object.value(QLatin1String("date")));
    data.series = object.value(QLatin1String("series")).toString();
    data.part = partFromJson(object.value(QLatin1String("part")));
    data.html = object.value(QLatin1String("html")).toString();
    const QJsonObject sheets = object.value(QLatin1String("prep")).toObject();
    // Walks the known kinds rather than the object's keys, so an unknown kind in the file is
    // ignored.
    for (const QString& kind : prepKinds()) {
        const QJsonObject values = sheets.value(kind).toObject();
        QMap<QString, QString> kept;
        for (auto value = values.begin(); value != values.end(); ++value) {
            // A number or any other non-string value is skipped, never turned into text.
            if (value.value().isString() && !value.value().toString().isEmpty())
                kept.insert(value.key(), value.value().toString());
        }
        if (!kept.isEmpty())
            data.prep.insert(kind, kept);
    }
    return data;
}

QStringList SermonData::prepKinds()
{
    return {QStringLiteral("expository"), QStringLiteral("topical"), QStringLiteral("textual")};
}

int SermonData::partFromJson(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // A fraction such as 2.5 or an infinity gives 0 rather than a rounded part.
    if (!std::isfinite(number) || number != std::floor(number))
        return 0;
    if (number <= 0)
        return 0;
    // 3.0 gives 3 and 1500 gives 999; clamping before the cast keeps a huge double from
    // overflowing int.
    return number >= kMaxPart ? kMaxPart : int(number);
}

QDate SermonData::dateFromJson(const QJsonValue& value)
{
    if (!value.isString())
        return {};
    return QDate::fromString(value.toString(), Qt::ISODate);
}

bool SermonData::operator==(const SermonData& other) const
{
    return title == other.title && subject == other.subject && passage == other.passage
        && date == other.date && series == other.series && part == other.part && html == other.html
        && prep == other.prep;
}
