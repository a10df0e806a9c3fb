#include "updatemanager.h"

UpdateManager::UpdateManager(const QString& currentVersion, QObject* parent)
    : QObject(parent)
    , m_currentVersion(currentVersion)
{
}

void UpdateManager::checkForUpdates()
{
}
