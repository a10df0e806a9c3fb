/*
 * Holds the Settings tab's core: building, reading the controls back, saving and following outside
 * changes. The constructor fills the controls with the given values, probes hardware, lists local
 * models and applies provider defaults. Only then does it connect signals and snapshot the shown
 * values into m_saved. shownValues reads every control into one Values. hasUnsavedChanges compares
 * that with m_saved, onSaveClicked refreshes m_saved before emitting, and followPreferences
 * updates m_saved field by field. confirmLeave asks only when the two differ.
 */
#include "settingstab.h"

#include "ai/modeladvice.h"
#include "app/onlinemodels.h"
#include "core/palette.h"
#include "core/prompts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QUrl>

namespace {

struct ProviderDefaults {
    const char* keyPage;
    const char* placeholder;
    const char* model;
};

// Any provider string other than "claude" or "openai", the empty string included, gets the third
// set.
ProviderDefaults defaultsFor(const QString& provider)
{
    if (provider == QLatin1String("claude"))
        return {"https://console.anthropic.com/settings/keys", "Enter your Anthropic API key...",
                "claude-sonnet-5"};
    if (provider == QLatin1String("openai"))
        return {"https://platform.openai.com/api-keys", "Enter your OpenAI API key...", "gpt-5"};
    return {"https://aistudio.google.com/apikey", "Enter your Gemini API key...",
            "gemini-3.1-pro-preview"};
}

} // namespace

SettingsTab::SettingsTab(const QString& fontFamily, int fontSize, int aiFontSize, int aiMaxTokens,
                         bool lowRam, int aiMode, const QString& apiKey,
                         const QString& onlineProvider, const QString& onlineModel,
                         const QString& localModel, bool checkUpdateStartup, bool betaChannel,
                         int theme, const QString& version, QWidget* parent)
    : QWidget(parent)
    , m_modelFolders(ModelAdvice::modelFolders())
    , m_modelListTimeoutMs(OnlineModels::TransferTimeoutMs)
{
    m_network = new QNetworkAccessManager(this);
    buildLayout(version);
    showInitialValues(fontFamily, fontSize, aiFontSize, aiMaxTokens, lowRam, aiMode, apiKey,
                      onlineProvider, onlineModel, checkUpdateStartup, betaChannel, theme);

    detectHardware();
    // After the hardware, so the size tags know the memory.
    refreshLocalModels(localModel);
    // The model box is reset to the provider's default only when no online model was given;
    // otherwise it stays as it is.
    applyProviderDefaults(m_providerBox->currentData().toString(), onlineModel.isEmpty());
    updateRecommendation();
    updateAiModeVisibility();

    // Connected after the initial fill, so the constructor's own changes run none of these
    // handlers, and the provider lambda cannot wipe the given model.
    connect(m_aiModeBox, &QComboBox::currentIndexChanged, this,
            &SettingsTab::updateAiModeVisibility);
    connect(m_lengthGroup, &QButtonGroup::idClicked, this, &SettingsTab::updateRecommendation);
    // Every provider change, by the user or by followPreferences, replaces the model list with
    // that provider's single default model.
    connect(m_providerBox, &QComboBox::currentIndexChanged, this,
            [this] { applyProviderDefaults(m_providerBox->currentData().toString(), true); });
    connect(m_betaBox, &QCheckBox::clicked, this, &SettingsTab::onBetaClicked);
    connect(m_pages, &QTabWidget::currentChanged, this, &SettingsTab::onPageChanged);
    connect(m_saveButton, &QPushButton::clicked, this, &SettingsTab::onSaveClicked);
    connect(m_checkUpdatesButton, &QPushButton::clicked, this, &SettingsTab::checkUpdateRequested);
    connect(m_recommendButton, &QPushButton::clicked, this, &SettingsTab::onSetRecommended);
    connect(m_getModelsButton, &QPushButton::clicked, this, &SettingsTab::onDownloadModelsClicked);
    connect(m_fetchButton, &QPushButton::clicked, this, &SettingsTab::onFetchModelsClicked);
    connect(m_keyLinkLabel, &QLabel::linkActivated, this, &SettingsTab::onKeyLinkActivated);

    // Last, so whatever the controls show after all the setup counts as saved, and a fresh tab has
    // no unsaved changes.
    rememberShownAsSaved();
}

SettingsTab::~SettingsTab()
{
    // A model list still on its way must not reach a tab being torn down.
    if (m_modelReply) {
        // Connections to this tab are cut first, so the finished signal that abort raises reaches
        // nothing of this tab.
        m_modelReply->disconnect(this);
        m_modelReply->abort();
    }
}

SettingsTab::Values SettingsTab::shownValues() const
{
    Values v;
    Preferences& p = v.prefs;
    p.fontFamily = m_fontBox->currentText();
    p.fontSize = m_fontSizeBox->value();
    p.aiFontSize = m_aiFontSizeBox->value();
    // The checked button's id is a token count. If it is the button the given value maps to, the
    // given value is reported unchanged: given 2048, shown as 4096, with 4096 still checked,
    // reports 2048.
    const int length = m_lengthGroup->checkedId();
    p.aiMaxTokens =
        length == ModelAdvice::responseLengthFor(m_givenMaxTokens) ? m_givenMaxTokens : length;
    v.lowRam = m_lowRamBox->isChecked();
    p.aiMode = m_aiModeBox->currentIndex();
    p.apiKey = m_apiKeyEdit->text();
    p.onlineProvider = m_providerBox->currentData().toString();
    // Trimmed, so spaces around the name neither count as a change nor get saved.
    p.onlineModel = m_modelBox->currentText().trimmed();
    p.localModel = m_localModelBox->currentData().toString();
    p.checkUpdateStartup = m_updateStartupBox->isChecked();
    p.betaChannel = m_betaBox->isChecked();
    p.theme = m_themeBox->currentIndex();
    return v;
}

bool SettingsTab::hasUnsavedChanges() const { return !(shownValues() == m_saved); }

void SettingsTab::rememberShownAsSaved() { m_saved = shownValues(); }

void SettingsTab::followPreferences(const Preferences& now)
{
    // A field whose shown value still equals the remembered one is one the user has not touched.
    // The pointer-to-member lambda works for every field type.
    const Preferences shown = shownValues().prefs;
    Preferences& kept = m_saved.prefs;
    const auto untouched = [&](auto Preferences::*field) { return shown.*field == kept.*field; };

    if (untouched(&Preferences::fontFamily))
        showFontFamily(now.fontFamily);
    if (untouched(&Preferences::fontSize))
        m_fontSizeBox->setValue(now.fontSize);
    if (untouched(&Preferences::aiFontSize))
        m_aiFontSizeBox->setValue(now.aiFontSize);
    if (untouched(&Preferences::aiMaxTokens)) {
        showResponseLength(now.aiMaxTokens);
        updateRecommendation();
    }
    if (untouched(&Preferences::aiMode))
        showAiMode(now.aiMode);
    if (untouched(&Preferences::apiKey))
        m_apiKeyEdit->setText(now.apiKey);
    // A model means nothing without its provider: the two follow together.
    if (untouched(&Preferences::onlineProvider) && untouched(&Preferences::onlineModel)
        && (now.onlineProvider != shown.onlineProvider || now.onlineModel != shown.onlineModel)) {
        const int provider = m_providerBox->findData(now.onlineProvider);
        // An unknown provider falls back to index 0. A real index change fires the provider
        // lambda, which resets the model box, so the model must be set after this line.
        m_providerBox->setCurrentIndex(provider >= 0 ? provider : 0);
        // An empty new model keeps the provider default just placed. A name not in the list is
        // appended and selected.
        if (!now.onlineModel.isEmpty() && m_modelBox->currentText().trimmed() != now.onlineModel) {
            int model = m_modelBox->findText(now.onlineModel);
            if (model < 0) {
                m_modelBox->addItem(now.onlineModel);
                model = m_modelBox->count() - 1;
            }
            m_modelBox->setCurrentIndex(model);
        }
    }
    // Unlike the other fields, this one acts only on a real difference, because refreshLocalModels
    // rebuilds the box from the model folders.
    if (untouched(&Preferences::localModel) && now.localModel != shown.localModel)
        refreshLocalModels(now.localModel);
    if (untouched(&Preferences::checkUpdateStartup))
        m_updateStartupBox->setChecked(now.checkUpdateStartup);
    if (untouched(&Preferences::betaChannel))
        m_betaBox->setChecked(now.betaChannel);
    if (untouched(&Preferences::theme))
        showTheme(now.theme);

    // What a followed control shows now is what the window holds. A control
    // the user changed keeps its value, and stays unsaved.
    const Preferences after = shownValues().prefs;
    // "after" may differ from "now", for example when the length maps to a button. Only fields
    // untouched before the update take the shown value into m_saved, so a field the user changed
    // keeps its old saved value and still reads as unsaved.
    const auto take = [&](auto Preferences::*field) {
        if (shown.*field == kept.*field)
            kept.*field = after.*field;
    };
    take(&Preferences::fontFamily);
    take(&Preferences::fontSize);
    take(&Preferences::aiFontSize);
    take(&Preferences::aiMaxTokens);
    take(&Preferences::aiMode);
    take(&Preferences::apiKey);
    take(&Preferences::onlineProvider);
    take(&Preferences::onlineModel);
    take(&Preferences::localModel);
    take(&Preferences::checkUpdateStartup);
    take(&Preferences::betaChannel);
    take(&Preferences::theme);
}

void SettingsTab::onSaveClicked()
{
    // Remembered before the emit, so anything reacting to settingsSaved already sees no unsaved
    // changes. lowRam is reported from m_saved, outside Preferences.
    rememberShownAsSaved();
    const Preferences& p = m_saved.prefs;
    emit settingsSaved(p.fontFamily, p.fontSize, p.aiFontSize, p.aiMaxTokens, m_saved.lowRam,
                       p.aiMode, p.apiKey, p.onlineProvider, p.onlineModel, p.localModel,
                       p.checkUpdateStartup, p.betaChannel, p.theme);
}

void SettingsTab::showSyncTab()
{
    // While the index is negative, its initial -1, nothing happens.
    if (m_syncPageIndex >= 0)
        m_pages->setCurrentIndex(m_syncPageIndex);
}

void SettingsTab::updateAiModeVisibility()
{
    // Only index 1 counts as online; any other index shows the local panel.
    const bool online = m_aiModeBox->currentIndex() == 1;
    m_localPanel->setVisible(!online);
    m_onlinePanel->setVisible(online);
}

void SettingsTab::onPageChanged(int index)
{
    // The sync page keeps its own state and has no use for Save.
    m_saveButton->setVisible(index != m_syncPageIndex);
}

void SettingsTab::applyProviderDefaults(const QString& provider, bool resetModel)
{
    const ProviderDefaults d = defaultsFor(provider);
    m_apiKeyEdit->setPlaceholderText(QString::fromUtf8(d.placeholder));
    m_keyLinkLabel->setText(
        QStringLiteral("<a href='%1' style='color: %2; text-decoration: none;'>no key? get one "
                       "here</a>")
            .arg(QLatin1String(d.keyPage), Palette::color(ColorRole::SettingsKeyLink, m_theme)));
    // Without a reset, only the placeholder and the key link follow the provider.
    if (!resetModel)
        return;
    // Clearing drops any fetched list; the hint tells the user to fetch again.
    m_modelBox->clear();
    m_modelBox->addItem(QString::fromUtf8(d.model));
    m_modelBox->setCurrentIndex(0);
    m_hintLabel->setText(QStringLiteral("Model names change often \u2014 click \"Fetch Available "
                                        "Models\" after entering your API key to see the real "
                                        "current list."));
}

void SettingsTab::onKeyLinkActivated(const QString& link) { QDesktopServices::openUrl(QUrl(link)); }

void SettingsTab::onBetaClicked(bool checked)
{
    // Only ticking asks. Since this is the clicked signal, setChecked from followPreferences never
    // prompts. Any answer but Yes unticks the box again.
    if (!checked)
        return;
    PromptRequest request;
    request.kind = PromptRequest::Warning;
    request.parent = this;
    request.title = QStringLiteral("Join Beta Channel");
    request.text = QStringLiteral(
        "<b>WARNING:</b> You are about to enter the Beta Channel.\n\nThis version contains the "
        "latest experimental fixes and features, but it has not been fully tested and may "
        "contain bugs.\n\nAre you sure you want to switch to the Beta Channel?");
    request.textFormat = Qt::RichText;
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    if (Prompts::ask(request).button != QMessageBox::Yes)
        m_betaBox->setChecked(false);
}

bool SettingsTab::confirmLeave(Leave leave, int tabNumber)
{
    // The same prompt is used whatever the tab number.
    Q_UNUSED(tabNumber);
    if (!hasUnsavedChanges())
        return true;
    QString text;
    switch (leave) {
    case Leave::Switch:
        text = QStringLiteral("You have unsaved changes in Settings. Do you want to save them "
                              "before leaving?");
        break;
    case Leave::Close:
        text = QStringLiteral("You have unsaved changes in Settings. Do you want to save them "
                              "before closing?");
        break;
    case Leave::Quit:
        text = QStringLiteral("You have unsaved changes in Settings. Save before quitting?");
        break;
    }
    const auto answer =
        Prompts::question(this, QStringLiteral("Unsaved Settings"), text,
                          QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    // Save reports the values and lets the tab be left. Discard lets it be left with m_saved
    // unchanged, so the controls still read as unsaved. Any other answer, such as Cancel, keeps
    // the user here.
    if (answer == QMessageBox::Save) {
        onSaveClicked();
        return true;
    }
    return answer == QMessageBox::Discard;
}
