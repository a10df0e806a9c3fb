#include "offlinetextdocument.h"

#include <QImage>
#include <QUrl>

std::atomic<int> OfflineTextDocument::s_live{0};

OfflineTextDocument::OfflineTextDocument(QObject* parent)
    : QTextDocument(parent)
{
    ++s_live;
}

OfflineTextDocument::~OfflineTextDocument() { --s_live; }

bool OfflineTextDocument::isAllowedResource(const QUrl& name)
{
    const QString scheme = name.scheme().toLower();
    return scheme == QLatin1String("qrc") || scheme == QLatin1String("data");
}

QVariant OfflineTextDocument::refusedResource(int type)
{
    if (type == QTextDocument::ImageResource) {
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
    return QByteArray();
}

QVariant OfflineTextDocument::loadResource(int type, const QUrl& name)
{
    if (isAllowedResource(name))
        return QTextDocument::loadResource(type, name);
    return refusedResource(type);
}
