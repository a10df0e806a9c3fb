/*
 * Records every resource address the view is asked for, then passes the request on to the base
 * browser's loader unchanged.
 */
#include "ai/chatbrowser.h"

ChatBrowser::ChatBrowser(QWidget* parent)
    : OfflineTextBrowser(parent)
{
}

QVariant ChatBrowser::loadResource(int type, const QUrl& name)
{
    m_requested.append(name);
    return OfflineTextBrowser::loadResource(type, name);
}
