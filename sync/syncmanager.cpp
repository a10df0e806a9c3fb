#include "syncmanager.h"

SyncManager* SyncManager::instance()
{
    static SyncManager manager;
    return &manager;
}

void SyncManager::localChangeMade()
{
    ++m_localChanges;
}

void notifySyncLocalChange()
{
    SyncManager::instance()->localChangeMade();
}
