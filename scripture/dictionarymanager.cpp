#include "dictionarymanager.h"

DictionaryManager* DictionaryManager::instance()
{
    static DictionaryManager manager;
    return &manager;
}

void DictionaryManager::scanDictionaries(const QString& folder)
{
    m_scannedFolders.append(folder);
}
