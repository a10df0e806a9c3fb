#pragma once

#include <QThread>

// The thread the sync engine lives on: it gets its alternate signal stack
// before its event loop starts, so a crash in a run is still reported.
class SyncWorkerThread : public QThread
{
    Q_OBJECT
public:
    explicit SyncWorkerThread(QObject* parent = nullptr);

protected:
    void run() override;
};
