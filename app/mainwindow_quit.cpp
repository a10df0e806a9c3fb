// Ending on SIGTERM or SIGHUP (a `kill`, a logout): everything typed is kept
// as on a close, but nothing is asked.
#include "mainwindow.h"

#include "ai/aihelper.h"
#include "core/storefile.h"
#include "core/tabpage.h"
#include "platform/quitsignals.h"
#include "sermon/recoverymanager.h"
#include "sync/syncmanager.h"

#include <QDebug>
#include <QTabWidget>

#include <unistd.h>

void MainWindow::endOnQuitSignals()
{
    if (findChild<QuitSignals*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    auto* quit = new QuitSignals(this);
    connect(quit, &QuitSignals::quitRequested, this, &MainWindow::endBySignal);
}

void MainWindow::endBySignal(int signal)
{
    qInfo() << "Quit signal" << signal << "received; keeping the work in progress";
    // A sync under way stops at its next step, as at a close, rather than
    // being cut off while it writes; no new run starts.
    SyncManager::instance()->shutdown();
    for (int i = 0; i < m_tabWidget->count(); ++i)
        if (TabPage* tab = tabPageAt(i))
            tab->flushPendingChanges();
    // The session is not ended: a modified sermon is offered at the next
    // start, as after a crash, since no one was asked whether to save it.
    if (m_recoveryManager)
        m_recoveryManager->snapshotNow();
    saveState();
    StoreFile::waitForWrites(false);
    if (AiHelper* ai = m_aiHelper)
        ai->stopServer();
    qInfo().noquote() << QStringLiteral("Ended by signal %1").arg(signal);
    // Not through the event loop: code waiting on an open box would go on
    // with an answer no one gave, and a sync would start.
    ::_exit(0);
}
