// Applying preferences: the Settings tab's save and a "settings.ini" that a
// sync brought in.
#include "mainwindow.h"

#include "ai/aihelper.h"
#include "app/settingstab.h"
#include "app/updatemanager.h"
#include "core/apppaths.h"
#include "core/appsettings.h"
#include "core/prompts.h"
#include "core/settingsstore.h"
#include "scripture/librarysidebar.h"

#include <QComboBox>

void MainWindow::onSettingsSaved(const QString& fontFamily, int fontSize, int aiFontSize,
                                 int aiMaxTokens, bool lowRam, int aiMode, const QString& apiKey,
                                 const QString& onlineProvider, const QString& onlineModel,
                                 const QString& localModel, bool checkUpdateStartup,
                                 bool betaChannel, int theme)
{
    updateFonts(fontFamily, fontSize);

    m_prefs.aiFontSize = aiFontSize;
    m_prefs.aiMaxTokens = aiMaxTokens;
    m_prefs.aiMode = aiMode;
    m_prefs.apiKey = apiKey;
    m_prefs.onlineProvider = onlineProvider;
    m_prefs.onlineModel = onlineModel;
    m_prefs.localModel = localModel;
    m_prefs.checkUpdateStartup = checkUpdateStartup;
    m_prefs.betaChannel = betaChannel;
    m_prefs.theme = theme;

    if (m_updateManager)
        m_updateManager->setBetaChannel(betaChannel);
    applyTheme(theme);

    // Unbuilt, the panel gets them from the preferences when it is built.
    m_aiLowRam = lowRam;
    if (AiHelper* ai = m_aiHelper) {
        ai->setFontSize(aiFontSize);
        ai->setAiMaxTokens(aiMaxTokens);
        ai->setLowRamMode(lowRam);
        // A save always starts a fresh conversation.
        ai->setAiMode(aiMode);
        ai->setApiKey(apiKey);
        ai->setOnlineProvider(onlineProvider);
        ai->setOnlineModel(onlineModel);
        ai->setLocalModel(localModel);
    }

    QString failed;
    if (!saveState(&failed)) {
        Prompts::warning(this, QStringLiteral("Save Failed"),
                         QStringLiteral("Your settings could not be written to %1 in your "
                                        "Quillory data folder. They stay in effect until "
                                        "Quillory closes.")
                             .arg(failed));
        return;
    }
    Prompts::information(this, QStringLiteral("Settings Saved"),
                         QStringLiteral("Your application settings have been updated."));
}

bool MainWindow::replaceUnreadableSyncedSettings()
{
    AppSettings::UnusedFile unused;
    const bool readable = AppSettings::setAsideIfUnreadable(AppPaths::settingsFile(), &unused);
    if (unused.path.isEmpty())
        return !readable;
    // The other computers get the settings in effect back, not an empty file.
    saveState();
    showStoreNotice(unused.title(), unused.text());
    return true;
}

void MainWindow::applySyncedSettings()
{
    // A synced file too large to read, or not a regular file, is never read.
    if (replaceUnreadableSyncedSettings())
        return;

    Preferences incoming;
    {
        SettingsStore synced = SettingsStore::synced();
        synced->beginGroup(QStringLiteral("Workspace"));
        incoming = m_prefs.withSynced(synced.settings());
    }

    const int previousMode = m_prefs.aiMode;
    m_prefs.aiFontSize = incoming.aiFontSize;
    m_prefs.aiMaxTokens = incoming.aiMaxTokens;
    m_prefs.aiMode = incoming.aiMode;
    m_prefs.onlineProvider = incoming.onlineProvider;
    m_prefs.onlineModel = incoming.onlineModel;
    m_prefs.checkUpdateStartup = incoming.checkUpdateStartup;
    m_prefs.betaChannel = incoming.betaChannel;

    if (incoming.fontFamily != m_prefs.fontFamily || incoming.fontSize != m_prefs.fontSize)
        updateFonts(incoming.fontFamily, incoming.fontSize);
    if (incoming.theme != m_prefs.theme) {
        m_prefs.theme = incoming.theme;
        applyTheme(incoming.theme);
    }
    if (m_updateManager)
        m_updateManager->setBetaChannel(m_prefs.betaChannel);

    if (AiHelper* ai = m_aiHelper) {
        ai->setFontSize(m_prefs.aiFontSize);
        ai->setAiMaxTokens(m_prefs.aiMaxTokens);
        if (m_prefs.aiMode != previousMode)
            ai->setAiMode(m_prefs.aiMode);
        ai->setOnlineProvider(m_prefs.onlineProvider);
        ai->setOnlineModel(m_prefs.onlineModel);
    }

    // What was applied is what the synced file holds: a later save writes
    // back none of it unless it is changed here.
    m_prefsBase = m_prefs.withLocalOf(m_prefsBase);
    settingsTabsFollow();
}

void MainWindow::settingsTabsFollow()
{
    for (SettingsTab* tab : pages<SettingsTab>()) {
        // The model list first, for a model file that came since; the
        // choice shown stays until the tab follows.
        tab->refreshLocalModels(tab->localModelBox()->currentData().toString());
        tab->followPreferences(m_prefs);
    }
}
