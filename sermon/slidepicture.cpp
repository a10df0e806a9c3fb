/*
 * Checks whether a path names a picture fit to be a slide background, and when it is not, gives a
 * readable reason taken from the first test it fails. Both public checks share one ordered test: a
 * non-empty path, a regular file, a size within the byte limit, a format read from the file's
 * content, and a pixel size within kMaxSide on each side. suffixFor and mediaType then name an
 * accepted format for export.
 */
#include "slidepicture.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace SlidePicture {

namespace {

Check checkPicture(const QString& path, qint64 maxBytes, bool pngOrJpegOnly)
{
    Check result;
    if (path.isEmpty()) {
        result.error = QStringLiteral("No picture is named.");
        return result;
    }
    const QFileInfo info(path);
    // isFile() follows a link to its target, which is then what is checked.
    if (!info.isFile()) {
        result.error = QStringLiteral("%1 is not a file.").arg(path);
        return result;
    }
    // The size is tested before the file is opened, so a huge file is refused unread. The message
    // gives the limit in whole MiB: 50 MiB reads "50", and a limit under 1 MiB reads "0".
    if (info.size() > maxBytes) {
        result.error = QStringLiteral("%1 is larger than %2 MiB.")
                           .arg(path)
                           .arg(maxBytes / (1024 * 1024));
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    // The content decides, never the name: a text file named .jpg is no
    // picture.
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    // The name is lowered so that "PNG" and "png" compare alike. An empty name means Qt recognises
    // no format in the content.
    const QByteArray format = reader.format().toLower();
    if (pngOrJpegOnly ? (format != "png" && format != "jpeg") : format.isEmpty()) {
        result.error = pngOrJpegOnly
            ? QStringLiteral("%1 is not a PNG or JPEG picture.").arg(path)
            : QStringLiteral("%1 is not a picture.").arg(path);
        return result;
    }
    const QSize size = reader.size();
    // Only the header gives the size, so nothing is decoded. An unknown or zero size is refused,
    // and so is one over kMaxSide: 16385 by 10 fails.
    if (!size.isValid() || size.isEmpty() || size.width() > kMaxSide || size.height() > kMaxSide) {
        result.error = QStringLiteral("%1 has no usable picture size.").arg(path);
        return result;
    }
    result.ok = true;
    result.format = format;
    return result;
}

} // namespace

Check check(const QString& path)
{
    return checkPicture(path, kMaxBytes, true);
}

Check checkAnyFormat(const QString& path, qint64 maxBytes)
{
    return checkPicture(path, maxBytes, false);
}

QString suffixFor(const QString& path, const QByteArray& format)
{
    const QString suffix = QFileInfo(path).suffix();
    const QString lower = suffix.toLower();
    // A known suffix is kept exactly as written, so "Photo.JPG" stays "JPG". Any other suffix,
    // such as "bg.webp" with format "jpeg", gives "jpg".
    if (lower == QLatin1String("png") || lower == QLatin1String("jpg")
        || lower == QLatin1String("jpeg"))
        return suffix;
    // Every format but "png", including any format passed by checkAnyFormat, maps to "jpg".
    return format == "png" ? QStringLiteral("png") : QStringLiteral("jpg");
}

QString mediaType(const QByteArray& format)
{
    // As in suffixFor, everything that is not "png" is treated as JPEG.
    return format == "png" ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
}

} // namespace SlidePicture
