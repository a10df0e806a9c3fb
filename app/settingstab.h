#pragma once

#include "ai/modeldownloader.h"
#include "core/preferences.h"
#include "core/tabpage.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;
class SyncSettingsWidget;

// The Settings tab: fonts and theme, the AI engine with its provider, key and
// model, the local model's response length and memory options, the sync
// page and the update options. It owns no storage: it is built with the
// current values and reports all thirteen at once in settingsSaved; the main
// window applies and stores them. It remembers what it last reported, so the
// window can ask before a change is lost.
//
// Split by duty: layout (settingstab_layout.cpp), the local model advice
// (settingstab_advice.cpp), the online model lists (settingstab_models.cpp)
// and the theme (settingstab_theme.cpp).
class SettingsTab : public QWidget, public TabPage
{
    Q_OBJECT
public:
    // What the local AI advice knows of this computer.
    struct HardwareSpecs {
        int ramGB = 0;
        int cpuCores = 0;
        QString gpuName = QStringLiteral("None Detected");
        int vramGB = 0;
        bool hasGpu = false;
    };

    SettingsTab(const QString& fontFamily, int fontSize, int aiFontSize, int aiMaxTokens,
                bool lowRam, int aiMode, const QString& apiKey, const QString& onlineProvider,
                const QString& onlineModel, const QString& localModel, bool checkUpdateStartup,
                bool betaChannel, int theme, const QString& version, QWidget* parent = nullptr);
    ~SettingsTab() override;

    // True when a shown value differs from the values last remembered.
    bool hasUnsavedChanges() const override;
    void rememberShownAsSaved();
    // The window's preferences changed elsewhere (a sync): each control the
    // user has not changed since shows the new value, which becomes the one
    // remembered; a control the user changed keeps the user's value (the
    // online provider and its model as one).
    void followPreferences(const Preferences& now);
    // Brings the "Sync" page forward.
    void showSyncTab();
    // 2 light, any other code dark; passed on to the sync page.
    void applyTheme(int theme) override;
    // The property holding a control's style template, filled by applyTheme.
    static constexpr const char* kStyleTemplate = "settingsStyleTemplate";
    // Measures memory, processor threads and graphics card (through the
    // system probe) and shows them; run once while the tab is built.
    void detectHardware();
    HardwareSpecs hardware() const { return m_hardware; }

    // Tab page: "T" in the workspace; leaving with unsaved changes asks
    // "Unsaved Settings" (Save, Discard, Cancel). Asked after the sermons
    // when the window closes.
    QString workspaceEntry() const override { return QStringLiteral("T"); }
    RailButton railButton() const override { return RailButton::Settings; }
    bool confirmLeave(Leave leave, int tabNumber) override;
    int quitQuestionOrder() const override { return 1; }

    // The folders searched for local models (ModelAdvice::modelFolders()
    // unless a test points elsewhere); refreshLocalModels reads them.
    void setModelFolders(const QStringList& folders) { m_modelFolders = folders; }
    QStringList modelFolders() const { return m_modelFolders; }
    // How long a model list may take (OnlineModels::TransferTimeoutMs unless a
    // test shortens it).
    void setModelListTimeoutMs(int ms) { m_modelListTimeoutMs = ms; }

    // The controls, for the main window's tests and this tab's own.
    QTabWidget* pages() const { return m_pages; }
    QPushButton* saveButton() const { return m_saveButton; }
    QComboBox* fontBox() const { return m_fontBox; }
    QComboBox* themeBox() const { return m_themeBox; }
    QSpinBox* fontSizeBox() const { return m_fontSizeBox; }
    QSpinBox* aiFontSizeBox() const { return m_aiFontSizeBox; }
    QComboBox* aiModeBox() const { return m_aiModeBox; }
    QWidget* localPanel() const { return m_localPanel; }
    QWidget* onlinePanel() const { return m_onlinePanel; }
    QComboBox* localModelBox() const { return m_localModelBox; }
    QPushButton* getModelsButton() const { return m_getModelsButton; }
    QComboBox* providerBox() const { return m_providerBox; }
    QLineEdit* apiKeyEdit() const { return m_apiKeyEdit; }
    QLabel* keyLinkLabel() const { return m_keyLinkLabel; }
    QComboBox* modelBox() const { return m_modelBox; }
    QPushButton* fetchButton() const { return m_fetchButton; }
    QLabel* hintLabel() const { return m_hintLabel; }
    QLabel* hardwareLabel() const { return m_hardwareLabel; }
    QPushButton* recommendButton() const { return m_recommendButton; }
    QButtonGroup* lengthGroup() const { return m_lengthGroup; }
    QLabel* recommendationLabel() const { return m_recommendationLabel; }
    QLabel* warningLabel() const { return m_warningLabel; }
    QCheckBox* lowRamBox() const { return m_lowRamBox; }
    QLabel* versionLabel() const { return m_versionLabel; }
    QPushButton* checkUpdatesButton() const { return m_checkUpdatesButton; }
    QCheckBox* updateStartupBox() const { return m_updateStartupBox; }
    QCheckBox* betaBox() const { return m_betaBox; }
    SyncSettingsWidget* syncSettings() const { return m_syncSettings; }

public slots:
    // Remembers the shown values as saved, then reports them.
    void onSaveClicked();
    // The local panel for engine 0, the online panel for engine 1.
    void updateAiModeVisibility();
    // Rebuilds the local model box from the model folders and selects the
    // given file name (added as "not on this computer" when missing).
    void refreshLocalModels(const QString& currentSelection = QString());
    // The advice and warning lines for the memory and the chosen length.
    void updateRecommendation();
    void onSetRecommended();
    // Offers the two model files for download.
    void onDownloadModelsClicked();
    // Asks the chosen provider which models the typed key may use.
    void onFetchModelsClicked();

signals:
    void settingsSaved(const QString& fontFamily, int fontSize, int aiFontSize, int aiMaxTokens,
                       bool lowRam, int aiMode, const QString& apiKey,
                       const QString& onlineProvider, const QString& onlineModel,
                       const QString& localModel, bool checkUpdateStartup, bool betaChannel,
                       int theme);
    void checkUpdateRequested();
    void requestModelDownload(const QString& name, const QString& url,
                              const ModelExpectation& expected);

private:
    // The thirteen values as the controls show them.
    struct Values {
        Preferences prefs; // the twelve the window stores
        bool lowRam = false;
        bool operator==(const Values& other) const
        {
            return prefs == other.prefs && lowRam == other.lowRam;
        }
    };
    Values shownValues() const;

    // settingstab_layout.cpp
    void buildLayout(const QString& version);
    QScrollArea* addPage(const QString& title, QVBoxLayout** layout);
    QGroupBox* addGroup(QVBoxLayout* page, const QString& title);
    void buildAppearancePage();
    void buildAiPage();
    void buildSyncPage();
    void buildUpdatesPage(const QString& version);
    void showInitialValues(const QString& fontFamily, int fontSize, int aiFontSize, int aiMaxTokens,
                           bool lowRam, int aiMode, const QString& apiKey,
                           const QString& onlineProvider, const QString& onlineModel,
                           bool checkUpdateStartup, bool betaChannel, int theme);

    void applyProviderDefaults(const QString& provider, bool resetModel);
    void showFontFamily(const QString& fontFamily);
    void showTheme(int theme);
    void showAiMode(int aiMode);
    void showResponseLength(int aiMaxTokens);
    void onBetaClicked(bool checked);
    void onPageChanged(int index);
    void onKeyLinkActivated(const QString& link);
    // settingstab_models.cpp
    void onModelListFinished(QNetworkReply* reply, const QString& provider, const QString& key);

    QTabWidget* m_pages = nullptr;
    int m_theme = 1; // the theme code last applied
    QWidget* m_content = nullptr;
    QPushButton* m_saveButton = nullptr;

    QComboBox* m_fontBox = nullptr;
    QComboBox* m_themeBox = nullptr;
    QSpinBox* m_fontSizeBox = nullptr;
    QSpinBox* m_aiFontSizeBox = nullptr;

    QComboBox* m_aiModeBox = nullptr;
    QWidget* m_localPanel = nullptr;
    QWidget* m_onlinePanel = nullptr;
    QComboBox* m_localModelBox = nullptr;
    QPushButton* m_getModelsButton = nullptr;
    QComboBox* m_providerBox = nullptr;
    QLineEdit* m_apiKeyEdit = nullptr;
    QLabel* m_keyLinkLabel = nullptr;
    QComboBox* m_modelBox = nullptr;
    QPushButton* m_fetchButton = nullptr;
    QLabel* m_hintLabel = nullptr;

    QLabel* m_hardwareLabel = nullptr;
    QPushButton* m_recommendButton = nullptr;
    QButtonGroup* m_lengthGroup = nullptr;
    QLabel* m_recommendationLabel = nullptr;
    QLabel* m_warningLabel = nullptr;
    QCheckBox* m_lowRamBox = nullptr;

    SyncSettingsWidget* m_syncSettings = nullptr;
    int m_syncPageIndex = -1;

    QLabel* m_versionLabel = nullptr;
    QPushButton* m_checkUpdatesButton = nullptr;
    QCheckBox* m_updateStartupBox = nullptr;
    QCheckBox* m_betaBox = nullptr;

    Values m_saved;
    // The response length the window gave; its button stands for it while
    // checked (2048 shows as 4096), so an untouched choice reports it as given.
    int m_givenMaxTokens = 1024;
    HardwareSpecs m_hardware;
    QStringList m_modelFolders;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_modelReply;
    int m_modelListTimeoutMs;
};
