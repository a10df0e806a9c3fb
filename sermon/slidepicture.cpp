#include "slidepicture.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace SlidePicture {

Check check(const QString& path)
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
    if (info.size() > kMaxBytes) {
        result.error = QStringLiteral("%1 is larger than 50 MiB.").arg(path);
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
    const QByteArray format = reader.format().toLower();
    if (format != "png" && format != "jpeg") {
        result.error = QStringLiteral("%1 is not a PNG or JPEG picture.").arg(path);
        return result;
    }
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > kMaxSide || size.height() > kMaxSide) {
        result.error = QStringLiteral("%1 has no usable picture size.").arg(path);
        return result;
    }
    result.ok = true;
    result.format = format;
    return result;
}

QString suffixFor(const QString& path, const QByteArray& format)
{
    const QString suffix = QFileInfo(path).suffix();
    const QString lower = suffix.toLower();
    if (lower == QLatin1String("png") || lower == QLatin1String("jpg")
        || lower == QLatin1String("jpeg"))
        return suffix;
    return format == "png" ? QStringLiteral("png") : QStringLiteral("jpg");
}

QString mediaType(const QByteArray& format)
{
    return format == "png" ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
}

} // namespace SlidePicture
