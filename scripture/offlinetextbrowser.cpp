/*
 * Every resource the browser asks for goes through OfflineTextDocument's shared rules: refused
 * addresses get its placeholder, and pictures use this view's own budget and cache, both reset
 * when the content is replaced.
 */
#include "offlinetextbrowser.h"

#include "scripture/offlinetextdocument.h"

OfflineTextBrowser::OfflineTextBrowser(QWidget* parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    OfflineTextDocument::restartOnNewContent(document(), &m_pictures, &m_loaded);
}

bool OfflineTextBrowser::isAllowedResource(const QUrl& name)
{
    return OfflineTextDocument::isAllowedResource(name);
}

QVariant OfflineTextBrowser::loadResource(int type, const QUrl& name)
{
    if (!isAllowedResource(name))
        return OfflineTextDocument::refusedResource(type, name);
    if (type == QTextDocument::ImageResource)
        return OfflineTextDocument::loadPicture(name, m_pictures, m_loaded);
    // Other allowed qrc: or data: resources, such as style sheets, fall to the base loader.
    return QTextBrowser::loadResource(type, name);
}
