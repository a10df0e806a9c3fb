// The Settings tab's pages and controls, and the values they first show.
#include "settingstab.h"

#include "ai/modeladvice.h"
#include "core/palette.h"
#include "sync/syncsettingswidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Gives a control its style template; applyTheme fills it for the theme in
// effect (see SettingsTab::kStyleTemplate).
template <typename W>
W* themed(W* widget, const char* styleTemplate)
{
    // The template is kept as a dynamic property and no style sheet is set here, so the control
    // keeps its default look until applyTheme replaces each {Role} name through Palette::fill.
    // Returning the same pointer lets calls wrap a new widget in place.
    widget->setProperty(SettingsTab::kStyleTemplate, QLatin1String(styleTemplate));
    return widget;
}

// The title sits in the box's 10px top margin, and padding-top 20px keeps the first row clear of
// it.
const char* const kGroupStyle =
    "QGroupBox { font-weight: bold; border: 1px solid {SettingsGroupBorder}; margin-top: 10px; "
    "padding-top: 20px; color: {SettingsGroupText}; }"
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 10px; "
    "padding: 0 3px; }";

// A settings row: label, control, trailing stretch.
QHBoxLayout* addRow(QVBoxLayout* into, const QString& label, QWidget* control)
{
    // The label is plain text, so its string is never read as markup. The row is returned so
    // callers can insert a widget at index 2, after the label and the control and before the
    // stretch. The label has no parent until the layout is installed on a widget.
    auto* row = new QHBoxLayout;
    auto* text = new QLabel(label);
    text->setTextFormat(Qt::PlainText);
    row->addWidget(text);
    row->addWidget(control);
    row->addStretch();
    into->addLayout(row);
    return row;
}

// id is both the button-group id and the token count it stands for.
struct LengthButton {
    const char* text;
    int id;
    const char* tooltip;
};

// These ids are compared numerically with the advised count in updateRecommendation and looked up
// exactly in onSetRecommended and showResponseLength. A count that matches no id here therefore
// checks no button.
const LengthButton kLengthButtons[] = {
    {"Concise (512)", 512, "Fastest response, best for quick definitions. Less depth."},
    {"Standard (1024)", 1024, "Balanced speed and depth. Recommended for general sermon prep."},
    {"Detailed (3072)", 3072, "Deeper analysis and multiple references. Takes longer to generate."},
    {"Full (4096)", 4096,
     "Maximum depth \u2014 needed for full sermon manuscripts with a prep sheet. Best for "
     "sermon outlines."},
};

} // namespace

// m_pages must exist before the page builders run, because addPage adds each page to it. The
// builders' order is the order of the tabs.
void SettingsTab::buildLayout(const QString& version)
{
    auto* outer = new QVBoxLayout(this);
    // Zero outer margins let m_content, whose object name the content style sheet selects, cover
    // the whole tab with its background.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("SettingsContent"));
    outer->addWidget(m_content);

    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(40, 30, 40, 20);
    layout->setSpacing(15);

    auto* title = new QLabel(QStringLiteral("Application Settings"), m_content);
    themed(title, "font-size: 24px; font-weight: bold; color: {SettingsTitle};");
    layout->addWidget(title);

    m_pages = new QTabWidget(m_content);
    // Stretch factor 1 gives the pages all the height the title and the save row leave.
    layout->addWidget(m_pages, 1);

    buildAppearancePage();
    buildAiPage();
    buildSyncPage();
    buildUpdatesPage(version);

    auto* saveRow = new QHBoxLayout;
    m_saveButton = new QPushButton(QStringLiteral("Save Changes"), m_content);
    m_saveButton->setFixedSize(150, 40);
    saveRow->addWidget(m_saveButton);
    saveRow->addStretch();
    layout->addLayout(saveRow);
}

QScrollArea* SettingsTab::addPage(const QString& title, QVBoxLayout** layout)
{
    // Each page is a scroll area holding one widget. setWidgetResizable makes that widget follow
    // the viewport's width, so the page scrolls only when its content is taller than the view.
    auto* scroll = new QScrollArea(m_pages);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* page = new QWidget(scroll);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(20, 20, 20, 20);
    pageLayout->setSpacing(20);
    scroll->setWidget(page);
    m_pages->addTab(scroll, title);
    *layout = pageLayout;
    return scroll;
}

QGroupBox* SettingsTab::addGroup(QVBoxLayout* page, const QString& title)
{
    // The group has no parent until addWidget places it on the page, and the caller installs its
    // layout.
    auto* group = new QGroupBox(title);
    themed(group, kGroupStyle);
    page->addWidget(group);
    return group;
}

// The font list holds the families installed when the tab is built; showFontFamily may later add
// one more at the top.
void SettingsTab::buildAppearancePage()
{
    QVBoxLayout* page = nullptr;
    addPage(QStringLiteral("Appearance"), &page);
    auto* group = addGroup(page, QStringLiteral("Bible Text Appearance"));
    auto* rows = new QVBoxLayout(group);

    m_fontBox = new QComboBox(group);
    m_fontBox->addItems(QFontDatabase::families());
    m_fontBox->setMinimumWidth(200);
    addRow(rows, QStringLiteral("Font Family:"), m_fontBox);

    m_themeBox = new QComboBox(group);
    // Each theme's data equals its position, which lets showTheme select by index.
    m_themeBox->addItem(QStringLiteral("System Default"), 0);
    m_themeBox->addItem(QStringLiteral("Dark Mode"), 1);
    m_themeBox->addItem(QStringLiteral("Light Mode"), 2);
    m_themeBox->setMinimumWidth(200);
    addRow(rows, QStringLiteral("Color Theme: "), m_themeBox);

    m_fontSizeBox = new QSpinBox(group);
    // The range bounds what showInitialValues can display: QSpinBox clamps a saved size outside 8
    // to 72 to the nearest end.
    m_fontSizeBox->setRange(8, 72);
    m_fontSizeBox->setMinimumWidth(100);
    addRow(rows, QStringLiteral("Font Size:  "), m_fontSizeBox);

    m_aiFontSizeBox = new QSpinBox(group);
    m_aiFontSizeBox->setRange(8, 72);
    m_aiFontSizeBox->setMinimumWidth(100);
    addRow(rows, QStringLiteral("AI Font Size:  "), m_aiFontSizeBox);

    page->addStretch();
}

// Builds two groups. The engine group holds the mode box and both the local and the online panel.
// The performance group holds the hardware line, the recommend button, the length buttons and the
// warning and low-RAM controls that the advice code updates.
void SettingsTab::buildAiPage()
{
    QVBoxLayout* page = nullptr;
    addPage(QStringLiteral("AI"), &page);

    // The engine, with the panel that belongs to it.
    auto* engine = addGroup(page, QStringLiteral("AI Engine Mode"));
    auto* engineLayout = new QVBoxLayout(engine);
    // A label of one space leaves a blank line under the group title.
    engineLayout->addWidget(new QLabel(QStringLiteral(" "), engine));

    m_aiModeBox = new QComboBox(engine);
    // The data 0 and 1 equal the positions, which showAiMode relies on when it selects by index.
    m_aiModeBox->addItem(QStringLiteral("Local AI (No Internet, requires good hardware)"), 0);
    m_aiModeBox->addItem(QStringLiteral("Online AI (Cloud-based, requires API Key)"), 1);
    m_aiModeBox->setMinimumWidth(300);
    addRow(engineLayout, QStringLiteral("AI Engine:"), m_aiModeBox);

    m_localPanel = new QWidget(engine);
    auto* localLayout = new QVBoxLayout(m_localPanel);
    localLayout->setContentsMargins(0, 10, 0, 0);
    m_localModelBox = new QComboBox(m_localPanel);
    m_localModelBox->setMinimumWidth(350);
    addRow(localLayout, QStringLiteral("Local Model File:"), m_localModelBox);
    m_getModelsButton =
        new QPushButton(QStringLiteral("\U0001F4E5 Get More Models..."), m_localPanel);
    m_getModelsButton->setFixedWidth(200);
    localLayout->addWidget(m_getModelsButton);
    engineLayout->addWidget(m_localPanel);

    m_onlinePanel = new QWidget(engine);
    auto* onlineLayout = new QVBoxLayout(m_onlinePanel);
    onlineLayout->setContentsMargins(0, 0, 0, 0);

    m_providerBox = new QComboBox(m_onlinePanel);
    // The data is the short provider code. showInitialValues matches the saved code against it,
    // and the fetch and theme code read it from currentData.
    m_providerBox->addItem(QStringLiteral("Google Gemini"), QStringLiteral("gemini"));
    m_providerBox->addItem(QStringLiteral("Anthropic Claude"), QStringLiteral("claude"));
    m_providerBox->addItem(QStringLiteral("OpenAI ChatGPT"), QStringLiteral("openai"));
    m_providerBox->setMinimumWidth(250);
    addRow(onlineLayout, QStringLiteral("Provider:     "), m_providerBox);

    m_apiKeyEdit = new QLineEdit(m_onlinePanel);
    // Password echo hides the typed key on screen.
    m_apiKeyEdit->setEchoMode(QLineEdit::Password);
    m_apiKeyEdit->setMinimumWidth(400);
    QHBoxLayout* keyRow = addRow(onlineLayout, QStringLiteral("API Key:      "), m_apiKeyEdit);
    m_keyLinkLabel = new QLabel(m_onlinePanel);
    m_keyLinkLabel->setTextFormat(Qt::RichText);
    m_keyLinkLabel->setStyleSheet(QStringLiteral("font-size: 11px;"));
    // Links go to the system browser through one place, so nothing else in
    // the label's text can open anything.
    m_keyLinkLabel->setOpenExternalLinks(false);
    m_keyLinkLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse
                                            | Qt::LinksAccessibleByKeyboard);
    // Index 2 places the link after the label and the key field, before the row's stretch.
    keyRow->insertWidget(2, m_keyLinkLabel);

    m_modelBox = new QComboBox(m_onlinePanel);
    // Editable, so a model name absent from any fetched list can still be typed.
    m_modelBox->setEditable(true);
    m_modelBox->setMinimumWidth(320);
    QHBoxLayout* modelRow = addRow(onlineLayout, QStringLiteral("Model:        "), m_modelBox);
    m_fetchButton = new QPushButton(QStringLiteral("Fetch Available Models"), m_onlinePanel);
    themed(m_fetchButton, "QPushButton { background-color: {SettingsFetchBackground}; "
              "color: {SettingsFetchText}; border: 1px solid {SettingsFetchText}; "
              "padding: 5px 10px; }"
              "QPushButton:hover { background-color: {SettingsFetchHover}; }");
    // Index 2 places the button right after the model box, before the stretch.
    modelRow->insertWidget(2, m_fetchButton);

    // Provider and error texts are shown as they come, never as markup.
    m_hintLabel = new QLabel(m_onlinePanel);
    m_hintLabel->setTextFormat(Qt::PlainText);
    m_hintLabel->setWordWrap(true);
    themed(m_hintLabel, "color: {SettingsHintText}; font-size: 11px;");
    onlineLayout->addWidget(m_hintLabel);

    auto* tip = new QLabel(QStringLiteral("Tip: Each provider needs its own API key from its own "
                                          "site, and usage may incur charges based on that "
                                          "provider's pricing."),
                           m_onlinePanel);
    tip->setTextFormat(Qt::PlainText);
    tip->setWordWrap(true);
    themed(tip, "color: {SettingsHintText}; font-size: 11px; font-style: italic;");
    onlineLayout->addWidget(tip);
    engineLayout->addWidget(m_onlinePanel);

    // What the local model may do on this computer.
    auto* performance = addGroup(page, QStringLiteral("Local AI Performance Settings"));
    auto* perfLayout = new QVBoxLayout(performance);

    m_hardwareLabel = new QLabel(QStringLiteral("Detecting hardware..."), performance);
    m_hardwareLabel->setTextFormat(Qt::PlainText);
    perfLayout->addWidget(m_hardwareLabel);

    m_recommendButton =
        new QPushButton(QStringLiteral("\u2728 Set Recommended Settings"), performance);
    m_recommendButton->setFixedWidth(220);
    themed(m_recommendButton, "QPushButton { background-color: {SettingsRecommendButton}; "
              "color: {SettingsRecommendButtonText}; font-weight: bold; "
              "border: 1px solid {SettingsRecommendButtonText}; padding: 6px; }"
              "QPushButton:hover { background-color: {SettingsRecommendButtonText}; "
              "color: {SettingsRecommendButtonHoverText}; }");
    perfLayout->addWidget(m_recommendButton);

    auto* lengthRow = new QHBoxLayout;
    auto* lengthLabel = new QLabel(QStringLiteral("Response Length:"), performance);
    lengthRow->addWidget(lengthLabel);
    // The group belongs to the tab and is exclusive, so exactly one length can be checked once any
    // is.
    m_lengthGroup = new QButtonGroup(this);
    m_lengthGroup->setExclusive(true);
    for (const LengthButton& b : kLengthButtons) {
        auto* radio = new QRadioButton(QString::fromUtf8(b.text), performance);
        radio->setToolTip(QString::fromUtf8(b.tooltip));
        m_lengthGroup->addButton(radio, b.id);
        lengthRow->addWidget(radio);
    }
    lengthRow->addStretch();
    perfLayout->addLayout(lengthRow);

    m_recommendationLabel = new QLabel(performance);
    m_recommendationLabel->setTextFormat(Qt::PlainText);
    // The hardware, recommendation and warning labels are styled by applyTheme.
    perfLayout->addWidget(m_recommendationLabel);

    // The warnings carry a little markup of their own ("<b>Critical:</b>").
    m_warningLabel = new QLabel(performance);
    // Rich text is needed for the <b> tag in the critical warning; every text set on this label in
    // the advice code is a fixed string.
    m_warningLabel->setTextFormat(Qt::RichText);
    perfLayout->addWidget(m_warningLabel);

    m_lowRamBox = new QCheckBox(QStringLiteral("Low RAM Mode"), performance);
    m_lowRamBox->setToolTip(QStringLiteral(
        "Reduces context size and uses quantized memory (KV Cache) to allow the AI to run on "
        "systems with less RAM (like 8GB or 16GB). This may slightly reduce the AI's ability to "
        "recall long conversations but saves significant system memory."));
    themed(m_lowRamBox, "QCheckBox { color: {SettingsCheckText}; margin-top: 10px; font-weight: normal; }");
    perfLayout->addWidget(m_lowRamBox);

    page->addStretch();
}

void SettingsTab::buildSyncPage()
{
    QVBoxLayout* page = nullptr;
    // Following buildLayout's order, Sync is the third page, so indexOf gives 2.
    QScrollArea* scroll = addPage(QStringLiteral("Sync"), &page);
    m_syncPageIndex = m_pages->indexOf(scroll);
    // The widget is reparented to the page when it is added to the page's layout.
    m_syncSettings = new SyncSettingsWidget(this);
    page->addWidget(m_syncSettings);
    page->addStretch();
}

void SettingsTab::buildUpdatesPage(const QString& version)
{
    QVBoxLayout* page = nullptr;
    addPage(QStringLiteral("Updates"), &page);
    auto* group = addGroup(page, QStringLiteral("Application Updates"));
    auto* rows = new QVBoxLayout(group);

    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(new QLabel(QStringLiteral("Current Version:"), group));
    m_versionLabel = new QLabel(version, group);
    // The version string is shown as plain text.
    m_versionLabel->setTextFormat(Qt::PlainText);
    versionRow->addWidget(m_versionLabel);
    versionRow->addStretch();
    m_checkUpdatesButton = new QPushButton(QStringLiteral("Check for Updates Now"), group);
    m_checkUpdatesButton->setFixedWidth(200);
    versionRow->addWidget(m_checkUpdatesButton);
    rows->addLayout(versionRow);

    m_updateStartupBox =
        new QCheckBox(QStringLiteral("Check for updates automatically at startup"), group);
    themed(m_updateStartupBox, "QCheckBox { color: {SettingsCheckText}; margin-top: 5px; }");
    rows->addWidget(m_updateStartupBox);

    m_betaBox =
        new QCheckBox(QStringLiteral("Join Beta Channel (Get fixes and features early)"), group);
    themed(m_betaBox, "QCheckBox { color: {SettingsBetaText}; font-weight: bold; margin-top: 5px; }");
    rows->addWidget(m_betaBox);

    page->addStretch();
}

// The order of these calls is the order in which each control gets its saved value. A saved
// provider code that is not in the list falls back to the first provider. A saved online model is
// added as the model box's only item and becomes current because the box was empty, so no separate
// selection is needed.
void SettingsTab::showInitialValues(const QString& fontFamily, int fontSize, int aiFontSize,
                                    int aiMaxTokens, bool lowRam, int aiMode, const QString& apiKey,
                                    const QString& onlineProvider, const QString& onlineModel,
                                    bool checkUpdateStartup, bool betaChannel, int theme)
{
    showFontFamily(fontFamily);
    showTheme(theme);
    m_fontSizeBox->setValue(fontSize);
    m_aiFontSizeBox->setValue(aiFontSize);

    showAiMode(aiMode);
    const int provider = m_providerBox->findData(onlineProvider);
    m_providerBox->setCurrentIndex(provider >= 0 ? provider : 0);
    m_apiKeyEdit->setText(apiKey);
    if (!onlineModel.isEmpty())
        m_modelBox->addItem(onlineModel);

    m_lowRamBox->setChecked(lowRam);
    m_updateStartupBox->setChecked(checkUpdateStartup);
    m_betaBox->setChecked(betaChannel);

    // The response length is set after the low-RAM box, so every saved value is on screen before
    // any warning is worked out.
    showResponseLength(aiMaxTokens);
}

// Matching is exact and case-sensitive. With an empty family nothing is inserted, and
// setCurrentText on this non-editable box finds no match, so the first family stays selected.
void SettingsTab::showFontFamily(const QString& fontFamily)
{
    // A saved family this computer lacks stays selectable, first, so opening
    // and saving the tab never changes it by accident.
    if (!fontFamily.isEmpty()
        && m_fontBox->findText(fontFamily, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        m_fontBox->insertItem(0, fontFamily);
        m_fontBox->setItemData(
            0, QStringLiteral("Not installed on this computer; a similar font is used instead."),
            Qt::ToolTipRole);
    }
    m_fontBox->setCurrentText(fontFamily);
}

void SettingsTab::showTheme(int theme)
{
    // A stored code outside the list shows as its nearest meaning: the window
    // and the AI panel read unknown codes as System Default and Local AI.
    m_themeBox->setCurrentIndex(theme >= 0 && theme < m_themeBox->count() ? theme : 0);
}

void SettingsTab::showAiMode(int aiMode)
{
    // Codes outside 0 to count-1 select the first item, as in showTheme.
    m_aiModeBox->setCurrentIndex(aiMode >= 0 && aiMode < m_aiModeBox->count() ? aiMode : 0);
}

void SettingsTab::showResponseLength(int aiMaxTokens)
{
    // The saved count is kept as given, before it is mapped to a button.
    m_givenMaxTokens = aiMaxTokens;
    // ModelAdvice::responseLengthFor maps the saved count to a button id; a result that matches no
    // id leaves the checked button unchanged.
    if (QAbstractButton* length =
            m_lengthGroup->button(ModelAdvice::responseLengthFor(aiMaxTokens)))
        length->setChecked(true);
}
