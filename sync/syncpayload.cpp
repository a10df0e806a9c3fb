/*
 * Builds and reads the plaintext frame of a synced file. framed() writes a big-endian header
 * length, then the JSON header, then the file bytes, and unpackPayload reverses this with bounds
 * checks. isOlderThanLocal compares a download's lineage with the local entry, and sha256Hex
 * produces hex digests.
 */
#include "syncpayload.h"

#include "sync/syncengine.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

namespace {

QByteArray framed(const QByteArray& header, const QByteArray& bytes)
{
    QByteArray payload;
    payload.reserve(4 + header.size() + bytes.size());
    char length[4];
    // For the header {"path":"a.txt"}, which is 16 bytes long, the prefix is 00 00 00 10.
    qToBigEndian<quint32>(quint32(header.size()), length);
    payload.append(length, 4);
    payload.append(header);
    payload.append(bytes);
    return payload;
}

QByteArray pathHeader(const QString& relativePath)
{
    QJsonObject header;
    header.insert(QStringLiteral("path"), relativePath);
    return QJsonDocument(header).toJson(QJsonDocument::Compact);
}

} // namespace

QByteArray packPayload(const QString& relativePath, const QByteArray& bytes)
{
    return framed(pathHeader(relativePath), bytes);
}

QByteArray packPayload(const QString& relativePath, const QByteArray& bytes,
                       const PayloadLineage& lineage)
{
    // A JSON object keeps its keys sorted, so the header is put together by
    // hand to keep "path" first.
    QByteArray header = pathHeader(relativePath);
    // Removes the closing brace so that more keys can follow.
    header.chop(1);
    // Encoding the base as the only element of a JSON array gets it quoted and escaped. mid() then
    // strips the brackets, so with a base of ab and gen 3 the header becomes
    // {"path":"a.txt","base":"ab","gen":3}.
    QByteArray base = QJsonDocument(QJsonArray{lineage.base}).toJson(QJsonDocument::Compact);
    base = base.mid(1, base.size() - 2);
    header += ",\"base\":" + base + ",\"gen\":" + QByteArray::number(lineage.gen) + '}';
    return framed(header, bytes);
}

bool unpackPayload(const QByteArray& payload, QString& relativePath, QByteArray& bytes,
                   PayloadLineage* lineage)
{
    if (payload.size() < 4)
        return false;
    const quint32 n = qFromBigEndian<quint32>(payload.constData());
    // The comparison is done in 64 bits so a declared length near 4 GiB cannot wrap around. The
    // header must fit after the prefix and stay within the engine's limit.
    if (qint64(n) > qint64(payload.size()) - 4 || qint64(n) > SyncEngine::MaxPayloadHeaderBytes)
        return false;

    const QJsonDocument doc = QJsonDocument::fromJson(payload.mid(4, int(n)));
    // Text that is not JSON, or JSON that is not an object, becomes an empty object and then fails
    // the path check below.
    const QJsonObject header = doc.isObject() ? doc.object() : QJsonObject();
    const QJsonValue path = header.value(QStringLiteral("path"));
    const QString text = path.isString() ? path.toString() : QString();
    if (text.isEmpty())
        return false;
    relativePath = text;
    bytes = payload.mid(4 + int(n));
    if (lineage) {
        lineage->base = header.value(QStringLiteral("base")).toString();
        const QJsonValue gen = header.value(QStringLiteral("gen"));
        // JSON numbers read as doubles. A negative gen becomes 0, and a value of any other type
        // also gives 0.
        lineage->gen = gen.isDouble() ? qMax<qint64>(0, gen.toInteger(0)) : 0;
    }
    return true;
}

bool isOlderThanLocal(qint64 gen, const QString& base, qint64 entryGen, const QString& entryHash)
{
    // A gen of 3 against a local gen of 5, with a base other than the local hash, counts as older.
    // A gen of 0 on either side never counts.
    return gen > 0 && entryGen > 0 && gen <= entryGen && base != entryHash;
}

QString sha256Hex(const QByteArray& bytes)
{
    // toHex gives lower-case digits, two per byte.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
