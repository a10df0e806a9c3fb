#include "offlinetextbrowser.h"

#include "scripture/offlinetextdocument.h"

OfflineTextBrowser::OfflineTextBrowser(QWidget* parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

bool OfflineTextBrowser::isAllowedResource(const QUrl& name)
{
    return OfflineTextDocument::isAllowedResource(name);
}

QVariant OfflineTextBrowser::loadResource(int type, const QUrl& name)
{
    if (isAllowedResource(name))
        return QTextBrowser::loadResource(type, name);
    return OfflineTextDocument::refusedResource(type);
}
