#pragma once

#include <QByteArray>
#include <QUrl>

// The bytes a "data:" address carries, base64 or percent-encoded: pictures
// embedded in a saved web page, a mail or a paste. Every view that shows
// such a picture reads it through here.
namespace DataUrl {

// The decoded bytes, at most `maxBytes` of them. Empty for an address that
// is not a data: address, has no ',' before its payload, or carries more
// than `maxBytes`: the length of the encoded payload is checked before
// anything is decoded, so a huge address costs no decoding.
QByteArray bytes(const QUrl& address, qint64 maxBytes);

} // namespace DataUrl
