/*
 * Turns a crash-recovery snapshot into JSON and back. toJson starts from the sermon's own JSON and
 * adds the optional keys only when each carries something. fromJson reads every key on its own and
 * turns any stamp that fails a check into an unset one, so a damaged file gives a snapshot without
 * stamps rather than one with wrong stamps.
 */
#include "sermonsnapshot.h"

#include <QJsonValue>

namespace {

// A stamp of a file that did not exist holds only its path and the false flag, since size, time
// and hash describe content.
QJsonObject stampToJson(const DiskStamp& stamp)
{
    QJsonObject object;
    object.insert(QStringLiteral("path"), stamp.path);
    object.insert(QStringLiteral("exists"), stamp.exists);
    if (stamp.exists) {
        // JSON numbers are doubles, which hold every whole byte count up to 2^53 exactly.
        object.insert(QStringLiteral("size"), double(stamp.size));
        object.insert(QStringLiteral("modified"),
                      stamp.modified.toUTC().toString(Qt::ISODateWithMs));
        object.insert(QStringLiteral("sha256"), QString::fromLatin1(stamp.sha256.toHex()));
    }
    return object;
}

// A stamp that cannot be read whole is no stamp: the snapshot is then
// judged as one without.
DiskStamp stampFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return DiskStamp();
    const QJsonObject object = value.toObject();
    DiskStamp stamp;
    const QString path = object.value(QLatin1String("path")).toString();
    const QJsonValue exists = object.value(QLatin1String("exists"));
    // Without a path, or without a true boolean "exists", the stamp is dropped whole; the string
    // "true" counts as missing.
    if (path.isEmpty() || !exists.isBool())
        return DiskStamp();
    stamp.path = path;
    stamp.exists = exists.toBool();
    if (!stamp.exists)
        return stamp;
    const QJsonValue size = object.value(QLatin1String("size"));
    const QDateTime modified = QDateTime::fromString(
        object.value(QLatin1String("modified")).toString(), Qt::ISODateWithMs);
    const QByteArray hex = object.value(QLatin1String("sha256")).toString().toLatin1();
    const QByteArray sha256 = QByteArray::fromHex(hex);
    const double bytes = size.toDouble(-1);
    // Any failure drops the stamp. Size must be a non-negative whole JSON number: 12.5 becomes
    // qint64 12, which differs, so it fails. The time must parse. The hex must decode to 32 bytes
    // and encode back to the same text in lower case, which rejects stray characters that fromHex
    // skips but still accepts upper-case hex.
    if (!size.isDouble() || bytes < 0 || bytes != double(qint64(bytes)) || !modified.isValid()
        || sha256.size() != 32 || sha256.toHex() != hex.toLower())
        return DiskStamp();
    stamp.size = qint64(bytes);
    stamp.modified = modified;
    stamp.sha256 = sha256;
    return stamp;
}

} // namespace

QJsonObject SermonSnapshot::toJson() const
{
    // The snapshot's keys go on top of the sermon's, so a key of the same name replaces the
    // sermon's value.
    QJsonObject object = sermon.toJson();
    object.insert(QStringLiteral("filePath"), filePath);
    if (hasSlides)
        object.insert(QStringLiteral("slides"), slides);
    if (fileStamp.isSet())
        object.insert(QStringLiteral("fileStamp"), stampToJson(fileStamp));
    if (slidesStamp.isSet())
        object.insert(QStringLiteral("slidesStamp"), stampToJson(slidesStamp));
    if (saveAsksName)
        object.insert(QStringLiteral("saveAsksName"), true);
    return object;
}

SermonSnapshot SermonSnapshot::fromJson(const QJsonObject& object)
{
    SermonSnapshot snapshot;
    snapshot.filePath = object.value(QLatin1String("filePath")).toString();
    snapshot.sermon = SermonData::fromJson(object);
    const QJsonValue slides = object.value(QLatin1String("slides"));
    // Slides count as present for any string value, an empty one included; any other type means
    // none.
    snapshot.hasSlides = slides.isString();
    snapshot.slides = slides.toString();
    snapshot.fileStamp = stampFromJson(object.value(QLatin1String("fileStamp")));
    snapshot.slidesStamp = stampFromJson(object.value(QLatin1String("slidesStamp")));
    // Slides are judged with the file they belong to, never alone.
    if (!snapshot.fileStamp.isSet())
        snapshot.slidesStamp = DiskStamp();
    snapshot.saveAsksName = object.value(QLatin1String("saveAsksName")).toBool(false);
    return snapshot;
}
