// The crash-recovery offer: the sermons a crashed session left behind,
// brought back into Sermon Builder tabs or set aside.
#include "mainwindow.h"

#include "core/prompts.h"
#include "app/recoverydialog.h"
#include "sermon/recoverymanager.h"
#include "sermon/sermonbuilder.h"
#include "sermon/sermonfile.h"

#include <QJsonObject>

#include <QStatusBar>
#include <QTabWidget>

#include <algorithm>

void MainWindow::offerRecovery()
{
    if (!m_recoveryManager)
        return;
    // Snapshots that were set aside unread are named once, before the offer.
    const QString notice = m_recoveryManager->takeStartupNotice();
    if (!notice.isEmpty())
        Prompts::warning(this, QStringLiteral("Recovery Snapshot Not Read"), notice);
    const QList<RecoveryManager::Item> items = m_recoveryManager->leftoverItems();
    if (items.isEmpty())
        return;

    // A snapshot whose file another writer saved meanwhile (or, without a
    // record of the file, one older than it) says so and recovers as a copy
    // beside the file: ticked, since a copy loses nothing.
    QList<RecoveryDialog::Row> rows;
    QStringList asCopy;
    for (const RecoveryManager::Item& item : items) {
        QDateTime fileSaved;
        bool changedElsewhere = false;
        const bool copy = item.restoresAsCopy(&fileSaved, &changedElsewhere);
        if (copy)
            asCopy.append(item.path);
        rows.append(RecoveryDialog::row(item.sermon, item.savedAt, item.path,
                                        copy ? fileSaved : QDateTime(), changedElsewhere));
    }
    RecoveryDialog dialog(rows, this, m_prefs.theme);
    Prompts::runDialog(&dialog);

    if (dialog.choice() == RecoveryDialog::Choice::DecideLater) {
        m_recoveryManager->deferLeftovers();
        return;
    }

    QStringList recovered;
    QStringList kept;
    int asCopies = 0;
    const QDateTime recoveredAt = QDateTime::currentDateTime();
    if (dialog.choice() == RecoveryDialog::Choice::RecoverSelected) {
        for (const QString& path : dialog.checkedPaths()) {
            const auto item = std::find_if(items.cbegin(), items.cend(),
                                           [&path](const auto& i) { return i.path == path; });
            if (item == items.cend())
                continue;
            // Only builders in tabs count: the main builder without its tab
            // would restore the sermon out of sight.
            SermonBuilder* target = nullptr;
            for (SermonBuilder* builder : openSermonBuilders()) {
                if (builder->isBlank()) {
                    target = builder;
                    break;
                }
            }
            const bool madeForIt = !target;
            if (madeForIt) {
                target = new SermonBuilder(this);
                setupSermonBuilderTab(target);
                addPage(target, QStringLiteral("Sermon Builder"));
            }
            // Such a snapshot opens as a copy beside the file, never under
            // its name; nothing is written until the user saves.
            QJsonObject sermon = item->sermon;
            const bool copy = asCopy.contains(path);
            if (copy) {
                sermon.insert(
                    QStringLiteral("filePath"),
                    SermonFile::copyPathBeside(sermon.value(QLatin1String("filePath")).toString(),
                                               QStringLiteral("recovered"), recoveredAt));
            }
            if (!target->restoreFromSnapshot(sermon)) {
                // Refused, and said why: the snapshot stays for the next
                // start, and a tab opened only for it goes again.
                if (madeForIt)
                    removePage(m_tabWidget->indexOf(target));
                kept.append(path);
                continue;
            }
            m_tabWidget->setCurrentWidget(target);
            recovered.append(path);
            if (copy)
                ++asCopies;
        }
    }
    m_recoveryManager->resolveLeftovers(recovered, kept);
    if (recovered.isEmpty())
        return;
    if (asCopies > 0) {
        statusBar()->showMessage(QStringLiteral("Recovered %1 sermon(s), %2 as a copy beside a "
                                                "newer saved file. Save them to keep your changes.")
                                     .arg(recovered.size())
                                     .arg(asCopies),
                                 15000);
        return;
    }
    statusBar()->showMessage(
        QStringLiteral("Recovered %1 sermon(s). Save them to keep your changes.")
            .arg(recovered.size()),
        15000);
}
