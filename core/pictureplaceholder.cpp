#include "pictureplaceholder.h"

#include "core/palette.h"
#include "core/viewbound.h"

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QUrl>

namespace PicturePlaceholder {

namespace {

// Carried in the image, so a packer or a test can tell the box from a
// picture without keeping a list beside it.
const QLatin1String kMarkKey("QuilloryPicturePlaceholder");

QImage markedBox(QImage& box, const QString& shown)
{
    box.setText(kMarkKey, shown);
    return box;
}

} // namespace

QString name(const QString& address)
{
    if (address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return QString();
    // An address's query and fragment are no part of its file name; a bare
    // path keeps every character (a "#" in a file name is one).
    const QUrl url(address);
    QString path = url.isValid() && !url.scheme().isEmpty() ? url.path() : address;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString file = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return ViewBound::line(file, kNameChars).trimmed();
}

QString text(const QString& address)
{
    const QString shown = name(address);
    return shown.isEmpty() ? QStringLiteral("Picture not shown")
                           : QStringLiteral("Picture not shown: %1").arg(shown);
}

QImage image(const QString& address, int theme)
{
    QImage box(kWidth, kHeight, QImage::Format_ARGB32);
    box.fill(Qt::transparent);
    const QColor ink(Palette::color(ColorRole::MutedText, theme));
    const QString shown = text(address);
    {
        QPainter painter(&box);
        painter.setPen(ink);
        painter.drawRect(QRectF(0.5, 0.5, kWidth - 1, kHeight - 1));
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QFont font = painter.font();
            font.setPixelSize(12);
            painter.setFont(font);
            painter.drawText(QRect(6, 3, kWidth - 12, kHeight - 6),
                             Qt::AlignCenter | Qt::TextWrapAnywhere, shown);
        }
    }
    return markedBox(box, shown);
}

bool isPlaceholder(const QImage& image) { return !textOf(image).isEmpty(); }

QString textOf(const QImage& image) { return image.text(kMarkKey); }

} // namespace PicturePlaceholder
