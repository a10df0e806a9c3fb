#include "ai/chatbrowser.h"

#include <QImage>

ChatBrowser::ChatBrowser(QWidget* parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

bool ChatBrowser::isAllowedResource(const QUrl& name)
{
    const QString scheme = name.scheme().toLower();
    return scheme == QLatin1String("qrc") || scheme == QLatin1String("data");
}

QVariant ChatBrowser::loadResource(int type, const QUrl& name)
{
    m_requested.append(name);
    if (isAllowedResource(name))
        return QTextBrowser::loadResource(type, name);
    // A null answer is not enough: the document would then read a local file
    // itself, and the image handler would load the path of an image. A
    // present but empty answer stops both.
    if (type == QTextDocument::ImageResource) {
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
    return QByteArray();
}
