/*
 * Names the sync engine's thread and sets up its alternate signal stack before the event loop
 * starts.
 */
#include "syncworkerthread.h"

#include "platform/threadsignalstack.h"

SyncWorkerThread::SyncWorkerThread(QObject* parent)
    : QThread(parent)
{
    setObjectName(QStringLiteral("SyncEngine"));
}

void SyncWorkerThread::run()
{
    prepareThreadSignalStack();
    exec();
}
