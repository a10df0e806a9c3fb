#include "ai/chatbrowser.h"


ChatBrowser::ChatBrowser(QWidget* parent)
    : OfflineTextBrowser(parent)
{
}

bool ChatBrowser::isAllowedResource(const QUrl& name)
{
    const QString scheme = name.scheme().toLower();
    return scheme == QLatin1String("qrc") || scheme == QLatin1String("data");
}

QVariant ChatBrowser::loadResource(int type, const QUrl& name)
{
    m_requested.append(name);
    return OfflineTextBrowser::loadResource(type, name);
}
