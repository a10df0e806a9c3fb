#include "core/dataurl.h"

namespace DataUrl {

QByteArray bytes(const QUrl& address, qint64 maxBytes)
{
    if (address.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0 || maxBytes < 0)
        return QByteArray();
    const QByteArray encoded = address.toEncoded();
    const qsizetype comma = encoded.indexOf(',');
    if (comma < 0)
        return QByteArray();
    constexpr qsizetype kScheme = 5; // "data:"
    const QByteArray header = encoded.mid(kScheme, comma - kScheme).toLower();
    const bool base64 = header.endsWith(";base64");
    const qsizetype payloadSize = encoded.size() - comma - 1;
    // What the payload decodes to is bounded by its length, which is
    // checked before each decoding: percent-encoded, a byte takes one to
    // three characters; in base64, four characters stand for three bytes
    // (white space, which mail wraps it with, stands for none).
    if (payloadSize > maxBytes * 3)
        return QByteArray();
    QByteArray decoded = QByteArray::fromPercentEncoding(encoded.mid(comma + 1));
    if (base64) {
        qint64 significant = 0;
        for (const char c : std::as_const(decoded))
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                ++significant;
        if (significant > (maxBytes / 3 + 1) * 4)
            return QByteArray();
        decoded = QByteArray::fromBase64(decoded);
    }
    if (decoded.size() > maxBytes)
        return QByteArray();
    return decoded;
}

} // namespace DataUrl
