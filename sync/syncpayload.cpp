#include "syncpayload.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

QByteArray packPayload(const QString& relativePath, const QByteArray& bytes)
{
    QJsonObject header;
    header.insert(QStringLiteral("path"), relativePath);
    const QByteArray json = QJsonDocument(header).toJson(QJsonDocument::Compact);

    QByteArray payload;
    payload.reserve(4 + json.size() + bytes.size());
    char length[4];
    qToBigEndian<quint32>(quint32(json.size()), length);
    payload.append(length, 4);
    payload.append(json);
    payload.append(bytes);
    return payload;
}

bool unpackPayload(const QByteArray& payload, QString& relativePath, QByteArray& bytes)
{
    if (payload.size() < 4)
        return false;
    const quint32 n = qFromBigEndian<quint32>(payload.constData());
    if (qint64(n) > qint64(payload.size()) - 4)
        return false;

    const QJsonDocument doc = QJsonDocument::fromJson(payload.mid(4, int(n)));
    const QJsonValue path = doc.isObject() ? doc.object().value(QStringLiteral("path")) : QJsonValue();
    const QString text = path.isString() ? path.toString() : QString();
    if (text.isEmpty())
        return false;
    relativePath = text;
    bytes = payload.mid(4 + int(n));
    return true;
}

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
