#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Whether a file may serve as a slide's background: drawn on slides and
// packed into exported presentations. A background path comes from a slide
// file that may have been written anywhere, so it can name any file (a
// settings file, a device, a huge download); only a real picture of a
// sensible size passes.
namespace SlidePicture {

constexpr qint64 kMaxBytes = 50 * 1024 * 1024;
constexpr int kMaxSide = 16384;

struct Check {
    bool ok = false;
    QByteArray format; // "png" or "jpeg" when ok
    QString error;     // why not, when not ok
};

// A regular file of at most kMaxBytes whose content reads as PNG or JPEG
// (whatever its name says), each side at most kMaxSide pixels. Only the
// header is read.
Check check(const QString& path);
// The same for a picture of any format Qt reads (`format` is then that
// format's name) of at most `maxBytes`.
Check checkAnyFormat(const QString& path, qint64 maxBytes);

// The name's suffix when it is one of png, jpg, jpeg (any letter case), else
// the usual suffix of the format ("png" or "jpg").
QString suffixFor(const QString& path, const QByteArray& format);

// "image/png" or "image/jpeg".
QString mediaType(const QByteArray& format);

} // namespace SlidePicture
