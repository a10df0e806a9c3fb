// The workspace (open tabs, geometry) and the preferences, kept in the two
// settings files.
#include "mainwindow.h"

#include "ai/aihelper.h"
#include "app/apppaths.h"
#include "app/settingstab.h"
#include "app/updatemanager.h"
#include "scripture/biblemanager.h"
#include "scripture/biblereader.h"
#include "scripture/librarysidebar.h"
#include "sermon/sermonbuilder.h"
#include "sync/syncmanager.h"

#include <QSettings>
#include <QTabWidget>

void MainWindow::saveState()
{
    {
        QSettings synced(AppPaths::settingsFile(), QSettings::IniFormat);
        QSettings local(AppPaths::localSettingsFile(), QSettings::IniFormat);
        synced.beginGroup(QStringLiteral("Workspace"));
        local.beginGroup(QStringLiteral("Workspace"));

        QStringList tabs;
        for (int i = 0; i < m_tabWidget->count(); ++i) {
            QWidget* page = m_tabWidget->widget(i);
            if (auto* reader = qobject_cast<BibleReader*>(page))
                tabs << QStringLiteral("B|%1|%2|%3")
                            .arg(reader->translation())
                            .arg(reader->book())
                            .arg(reader->chapter());
            else if (qobject_cast<SermonBuilder*>(page))
                tabs << QStringLiteral("S");
            else if (qobject_cast<SettingsTab*>(page))
                tabs << QStringLiteral("T");
        }

        synced.setValue(QStringLiteral("tabs"), tabs);
        synced.setValue(QStringLiteral("activeIndex"), m_tabWidget->currentIndex());
        synced.setValue(QStringLiteral("fontSize"), m_fontSize);
        synced.setValue(QStringLiteral("aiFontSize"), m_aiFontSize);
        synced.setValue(QStringLiteral("aiMaxTokens"), m_aiMaxTokens);
        synced.setValue(QStringLiteral("aiMode"), m_aiMode);
        local.setValue(QStringLiteral("apiKey"), m_apiKey);
        synced.setValue(QStringLiteral("onlineProvider"), m_onlineProvider);
        synced.setValue(QStringLiteral("onlineModel"), m_onlineModel);
        local.setValue(QStringLiteral("localModel"), m_localModel);
        synced.setValue(QStringLiteral("fontFamily"), m_fontFamily);
        synced.setValue(QStringLiteral("checkUpdateStartup"), m_checkUpdateStartup);
        synced.setValue(QStringLiteral("betaChannel"), m_betaChannel);
        synced.setValue(QStringLiteral("theme"), m_theme);

        synced.endGroup();
        local.endGroup();
        local.setValue(QStringLiteral("geometry"), saveGeometry());
    }
    notifySyncLocalChange();
}

void MainWindow::loadState()
{
    QSettings synced(AppPaths::settingsFile(), QSettings::IniFormat);
    QSettings local(AppPaths::localSettingsFile(), QSettings::IniFormat);
    const QByteArray geometry = local.value(QStringLiteral("geometry")).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);

    synced.beginGroup(QStringLiteral("Workspace"));
    local.beginGroup(QStringLiteral("Workspace"));
    const QStringList tabs = synced.value(QStringLiteral("tabs")).toStringList();
    const int activeIndex = synced.value(QStringLiteral("activeIndex"), 0).toInt();
    m_fontSize = synced.value(QStringLiteral("fontSize"), 18).toInt();
    m_aiFontSize = synced.value(QStringLiteral("aiFontSize"), 14).toInt();
    m_aiMaxTokens = synced.value(QStringLiteral("aiMaxTokens"), 1024).toInt();
    m_aiMode = synced.value(QStringLiteral("aiMode"), 0).toInt();
    m_apiKey = local.value(QStringLiteral("apiKey")).toString();
    if (synced.contains(QStringLiteral("onlineProvider"))) {
        m_onlineProvider = synced.value(QStringLiteral("onlineProvider")).toString();
        m_onlineModel = synced.value(QStringLiteral("onlineModel"),
                                     QStringLiteral("gemini-3.1-pro-preview")).toString();
    } else {
        m_onlineProvider = QStringLiteral("gemini");
        m_onlineModel = QStringLiteral("gemini-3.1-pro-preview");
    }
    m_localModel = local.value(QStringLiteral("localModel")).toString();
    m_fontFamily = synced.value(QStringLiteral("fontFamily"), QStringLiteral("Segoe UI")).toString();
    m_checkUpdateStartup = synced.value(QStringLiteral("checkUpdateStartup"), true).toBool();
    m_betaChannel = synced.value(QStringLiteral("betaChannel"), false).toBool();
    m_theme = synced.value(QStringLiteral("theme"), 1).toInt();

    if (m_updateManager)
        m_updateManager->setBetaChannel(m_betaChannel);
    applyTheme(m_theme);
    synced.endGroup();
    local.endGroup();
    showMaximized();

    if (tabs.isEmpty()) {
        // A fresh workspace reads the default translation, or the first one
        // installed when the default is not.
        addNewBibleTab(BibleManager::instance()->defaultTranslationName());
    } else {
        while (m_tabWidget->count() > 0) {
            QWidget* page = m_tabWidget->widget(0);
            m_tabWidget->removeTab(0);
            if (page != m_mainBuilder)
                delete page;
        }
        const auto showInCurrent = [this](const QString& translation, const QString& book,
                                          const QString& chapter) {
            addNewBibleTab(translation);
            if (BibleReader* reader = currentReader())
                reader->displayChapter(translation, book.toInt(), chapter.toInt(), QString());
        };
        for (const QString& entry : tabs) {
            const QStringList parts = entry.split(QLatin1Char('|'), Qt::KeepEmptyParts);
            const QString& code = parts[0];
            if (code == QLatin1String("B") && parts.size() > 3) {
                showInCurrent(parts[1], parts[2], parts[3]);
            } else if (code == QLatin1String("D") && parts.size() > 2) {
                onOpenDocumentRequested(parts[1]);
            } else if (code == QLatin1String("S")) {
                const int existing = m_tabWidget->indexOf(m_mainBuilder);
                if (existing >= 0)
                    m_tabWidget->removeTab(existing);
                m_tabWidget->addTab(m_mainBuilder, QStringLiteral("Sermon Builder"));
            } else if (code == QLatin1String("T")) {
                onSettingsRequested();
            } else if (code == QLatin1String("H")) {
                onSearchTabRequested(QString());
            } else if (code == QLatin1String("L")) {
                onLibraryRequested();
            } else if (parts.size() > 2) {
                showInCurrent(parts[0], parts[1], parts[2]);
            }
        }
        if (activeIndex >= 0 && activeIndex < m_tabWidget->count())
            m_tabWidget->setCurrentIndex(activeIndex);
    }

    m_sidebar->setAiFontSize(m_aiFontSize);
    if (AiHelper* ai = m_sidebar->aiHelper()) {
        ai->setAiMaxTokens(m_aiMaxTokens);
        ai->setAiMode(m_aiMode);
        ai->setApiKey(m_apiKey);
        ai->setOnlineProvider(m_onlineProvider);
        ai->setOnlineModel(m_onlineModel);
        ai->setLocalModel(m_localModel);
    }
    onTabChanged(m_tabWidget->currentIndex());
}
