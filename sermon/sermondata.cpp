#include "sermondata.h"

#include <QJsonValue>

#include <cmath>

QJsonObject SermonData::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("title"), title);
    object.insert(QStringLiteral("subject"), subject);
    object.insert(QStringLiteral("passage"), passage);
    object.insert(QStringLiteral("date"), date.toString(Qt::ISODate));
    object.insert(QStringLiteral("series"), series);
    object.insert(QStringLiteral("part"), part);
    object.insert(QStringLiteral("html"), html);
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
    return data;
}

int SermonData::partFromJson(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::floor(number))
        return 0;
    if (number <= 0)
        return 0;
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
        && date == other.date && series == other.series && part == other.part
        && html == other.html;
}
