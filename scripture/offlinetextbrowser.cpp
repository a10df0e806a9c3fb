#include "offlinetextbrowser.h"

#include <QImage>
#include <QTextDocument>

OfflineTextBrowser::OfflineTextBrowser(QWidget* parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

bool OfflineTextBrowser::isAllowedResource(const QUrl& name)
{
    const QString scheme = name.scheme().toLower();
    return scheme == QLatin1String("qrc") || scheme == QLatin1String("data");
}

QVariant OfflineTextBrowser::loadResource(int type, const QUrl& name)
{
    if (isAllowedResource(name))
        return QTextBrowser::loadResource(type, name);

    // A refusal must still be an answer: on a null result the document reads
    // local files itself, and an image that fails to decode is loaded by its
    // name as a file path. A blank pixel and empty bytes end both.
    if (type == QTextDocument::ImageResource) {
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
    return QByteArray();
}
