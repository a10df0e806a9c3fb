#include "sermonsnapshot.h"

#include <QJsonValue>

QJsonObject SermonSnapshot::toJson() const
{
    QJsonObject object = sermon.toJson();
    object.insert(QStringLiteral("filePath"), filePath);
    if (hasSlides)
        object.insert(QStringLiteral("slides"), slides);
    return object;
}

SermonSnapshot SermonSnapshot::fromJson(const QJsonObject& object)
{
    SermonSnapshot snapshot;
    snapshot.filePath = object.value(QLatin1String("filePath")).toString();
    snapshot.sermon = SermonData::fromJson(object);
    const QJsonValue slides = object.value(QLatin1String("slides"));
    snapshot.hasSlides = slides.isString();
    snapshot.slides = slides.toString();
    return snapshot;
}
