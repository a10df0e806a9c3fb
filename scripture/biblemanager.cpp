#include "biblemanager.h"

BibleManager* BibleManager::instance()
{
    static BibleManager manager;
    return &manager;
}

void BibleManager::scanTranslations(const QString& folder)
{
    m_scannedFolders.append(folder);
}

void BibleManager::preloadTranslation(const QString& name)
{
    Q_UNUSED(name);
}
