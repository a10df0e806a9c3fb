// The workspace (open tabs, geometry) and the preferences, kept in the two
// settings files.
#include "mainwindow.h"

#include "ai/aihelper.h"
#include "app/screenfit.h"
#include "app/startup.h"
#include "app/updatemanager.h"
#include "core/apppaths.h"
#include "core/settingsstore.h"
#include "core/tabpage.h"
#include "core/workspaceentry.h"
#include "scripture/biblemanager.h"
#include "scripture/biblereader.h"
#include "scripture/documentreader.h"
#include "scripture/librarysidebar.h"
#include "sermon/sermonbuilder.h"
#include "sync/syncmanager.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>

QStringList MainWindow::workspaceEntries() const
{
    // A kept entry goes after the last page restored before it that is still
    // open, or first when none is.
    const auto anchorOf = [this](const KeptEntry& kept) -> QWidget* {
        for (auto it = kept.before.crbegin(); it != kept.before.crend(); ++it)
            if (*it && m_tabWidget->indexOf(*it) >= 0)
                return *it;
        return nullptr;
    };
    const auto keptAfter = [&](QWidget* anchor, QStringList& out) {
        for (const KeptEntry& kept : m_keptEntries)
            if (anchorOf(kept) == anchor)
                out.append(kept.text);
    };

    QStringList tabs;
    keptAfter(nullptr, tabs);
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        if (TabPage* page = tabPageAt(i)) {
            const QString entry = page->workspaceEntry();
            if (!entry.isEmpty())
                tabs.append(entry);
        }
        keptAfter(m_tabWidget->widget(i), tabs);
    }
    return tabs;
}

bool MainWindow::saveState(QString* failedFiles, QString* reasons)
{
    QStringList failed;
    QStringList why;
    {
        SettingsStore synced = SettingsStore::synced();
        SettingsStore local = SettingsStore::local();
        synced->beginGroup(QStringLiteral("Workspace"));
        local->beginGroup(QStringLiteral("Workspace"));

        // The tabs are this computer's own. Once moved out of the synced
        // file they are left there as they are: an earlier version on
        // another computer still reads them.
        local->setValue(QStringLiteral("tabs"), workspaceEntries());
        local->setValue(QStringLiteral("activeIndex"), m_tabWidget->currentIndex());
        if (m_workspaceInSyncedFile) {
            synced->remove(QStringLiteral("tabs"));
            synced->remove(QStringLiteral("activeIndex"));
        }
        m_prefs.writeChanged(m_prefsBase, synced.settings(), local.settings());

        synced->endGroup();
        local->endGroup();
        local->setValue(QStringLiteral("geometry"), saveGeometry());

        // Saved now, so that a failure can be told: by a caller that asks
        // which files failed, in words of its own, else by the notifier.
        const SettingsStore::Tell tell =
            failedFiles ? SettingsStore::Tell::Caller : SettingsStore::Tell::Notifier;
        for (SettingsStore* settings : {&synced, &local}) {
            QString reason;
            if (settings->save(&reason, tell))
                continue;
            failed.append(AppPaths::shownPath(settings->path()));
            why.append(reason);
        }
        if (failed.isEmpty()) {
            m_workspaceInSyncedFile = false;
            m_prefsBase = m_prefs;
        }
    }
    notifySyncLocalChange();
    if (failedFiles)
        *failedFiles = failed.join(QStringLiteral(" and "));
    if (reasons)
        *reasons = why.join(QLatin1Char(' '));
    return failed.isEmpty();
}

bool MainWindow::hasPageSaving(const QString& entry) const
{
    for (int i = 0; i < m_tabWidget->count(); ++i)
        if (TabPage* page = tabPageAt(i); page && page->workspaceEntry() == entry)
            return true;
    return false;
}

bool MainWindow::restoreEntry(const WorkspaceEntry& entry)
{
    switch (entry.kind()) {
    case WorkspaceEntry::Kind::Bible:
    case WorkspaceEntry::Kind::OlderBible: {
        bool shown = false;
        BibleReader* reader =
            openBibleTab(entry.translation(), entry.book(), entry.chapter(), &shown);
        // A place this computer cannot show (a translation not installed
        // here, a book or chapter it lacks) is saved back unchanged until the
        // user shows another chapter in the tab.
        if (!shown)
            reader->keepWorkspaceEntry(entry.toString());
        return true;
    }
    case WorkspaceEntry::Kind::SermonBuilder: {
        SermonBuilder* builder = mainBuilder();
        const int existing = m_tabWidget->indexOf(builder);
        if (existing >= 0)
            m_tabWidget->removeTab(existing);
        addPage(builder, QStringLiteral("Sermon Builder"));
        return true;
    }
    case WorkspaceEntry::Kind::Settings:
        onSettingsRequested();
        return true;
    case WorkspaceEntry::Kind::Document: {
        // A document's tab is known by its title, the file name.
        onOpenDocumentRequested(entry.filePath());
        // Another file of the same name may already hold that tab; this
        // entry then stands for nothing open and is kept as it was.
        const QString title = QFileInfo(entry.filePath()).fileName();
        for (int i = 0; i < m_tabWidget->count(); ++i) {
            if (pageTitle(i) != title)
                continue;
            auto* reader = qobject_cast<DocumentReader*>(m_tabWidget->widget(i));
            if (!reader || reader->filePath() != entry.filePath())
                return false;
            // A document not found (moved, or on a disk not connected) is
            // saved back as it was read.
            if (!QFileInfo::exists(entry.filePath()))
                reader->keepWorkspaceEntry(entry.toString());
            return true;
        }
        return false;
    }
    case WorkspaceEntry::Kind::Search:
        onSearchTabRequested(QString());
        return hasPageSaving(WorkspaceEntry::ofKind(entry.kind()).toString());
    case WorkspaceEntry::Kind::Library:
        onLibraryRequested();
        return hasPageSaving(WorkspaceEntry::ofKind(entry.kind()).toString());
    case WorkspaceEntry::Kind::None:
        break;
    }
    return false;
}

void MainWindow::loadState()
{
    SettingsStore synced = SettingsStore::synced();
    SettingsStore local = SettingsStore::local();
    const QByteArray geometry = local->value(QStringLiteral("geometry")).toByteArray();
    // A geometry saved on another screen layout comes back within this one.
    if (!geometry.isEmpty() && restoreGeometry(geometry))
        setGeometry(fitToScreen(QWidget::geometry(), availableScreenAreas()));

    const Startup::SavedWorkspace saved = Startup::savedWorkspace();
    m_workspaceInSyncedFile = saved.fromSyncedFile;
    synced->beginGroup(QStringLiteral("Workspace"));
    local->beginGroup(QStringLiteral("Workspace"));
    int savedTabs = 0;
    const QStringList tabs = WorkspaceEntry::restorable(saved.tabs, &savedTabs);
    const int activeIndex = saved.activeIndex;
    m_prefs = Preferences::read(synced.settings(), local.settings());
    m_prefsBase = m_prefs;

    if (m_updateManager)
        m_updateManager->setBetaChannel(m_prefs.betaChannel);
    applyTheme(m_prefs.theme);
    synced->endGroup();
    local->endGroup();
    showMaximized();

    m_keptEntries.clear();
    if (tabs.isEmpty()) {
        // A fresh workspace shows the Sermon Builder and reads the default
        // translation, or the first one installed when the default is not.
        // A saved workspace builds the Sermon Builder only for its "S" entry.
        if (m_tabWidget->indexOf(mainBuilder()) < 0) {
            const QSignalBlocker quiet(m_tabWidget);
            m_tabWidget->tabBar()->moveTab(addPage(mainBuilder(), QStringLiteral("Sermon Builder")),
                                           0);
        }
        addNewBibleTab(BibleManager::instance()->defaultTranslationName());
    } else {
        while (m_tabWidget->count() > 0) {
            QWidget* page = m_tabWidget->widget(0);
            m_tabWidget->removeTab(0);
            if (page != m_mainBuilder)
                delete page;
        }
        // Pages restored so far, in order; an entry nothing stands for is
        // kept after them.
        QList<QPointer<QWidget>> restored;
        for (const QString& text : tabs) {
            const WorkspaceEntry entry = WorkspaceEntry::parse(text);
            if (restoreEntry(entry)) {
                restored.append(m_tabWidget->currentWidget());
                if (entry.kind() == WorkspaceEntry::Kind::SermonBuilder)
                    restored.last() = m_mainBuilder;
            } else {
                m_keptEntries.append({text, restored});
            }
        }
        if (activeIndex >= 0 && activeIndex < m_tabWidget->count())
            m_tabWidget->setCurrentIndex(activeIndex);
        if (savedTabs > kMaxRestoredTabs)
            statusBar()->showMessage(QStringLiteral("Reopened %1 of %2 saved tabs.")
                                         .arg(kMaxRestoredTabs)
                                         .arg(savedTabs),
                                     15000);
    }

    // Unbuilt, the AI panel gets these when it is built.
    if (AiHelper* ai = m_aiHelper)
        giveAiPreferences(ai);
    onTabChanged(m_tabWidget->currentIndex());
}
