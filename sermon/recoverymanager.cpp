#include "recoverymanager.h"

RecoveryManager::RecoveryManager(EditorList editors, QObject* parent)
    : QObject(parent)
    , m_editors(std::move(editors))
{
}

void RecoveryManager::start()
{
}
