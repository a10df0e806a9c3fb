// The Settings tab's look in the dark and light themes.
#include "settingstab.h"

#include "core/palette.h"
#include "sync/syncsettingswidget.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

namespace {

// The "QScrollArea > QWidget > QWidget" selector reaches each page widget inside its scroll area's
// viewport, so the pages share the tab's background instead of the desktop's.
const char* const kContentStyle =
    "QWidget#SettingsContent { background-color: {SettingsBackground}; color: {SettingsText}; }"
    "QWidget#SettingsContent QLabel, QWidget#SettingsContent QCheckBox, "
    "QWidget#SettingsContent QRadioButton { color: {SettingsText}; }"
    "QWidget#SettingsContent QScrollArea, QWidget#SettingsContent QScrollArea > QWidget > QWidget "
    "{ background-color: {SettingsBackground}; }";

// Set on m_pages, so it styles the page tabs and the pane border around them.
const char* const kPageTabsStyle =
    "QTabWidget::pane { border: 1px solid {SettingsPaneBorder}; }"
    "QTabBar::tab { background-color: {SettingsPageTab}; color: {SettingsPageTabText}; "
    "padding: 8px 22px; border-top-left-radius: 4px; border-top-right-radius: 4px; }"
    "QTabBar::tab:selected { background-color: {SettingsPageTabSelected}; "
    "color: {SettingsPageTabSelectedText}; font-weight: bold; }"
    "QTabBar::tab:hover:!selected { background-color: {SettingsPageTabHover}; }";

// The font, theme and engine boxes and the two size boxes.
const char* const kFieldStyle =
    "QComboBox, QSpinBox { background-color: {SettingsFieldBackground}; "
    "color: {SettingsFieldText}; border: 1px solid {SettingsFieldBorder}; padding: 5px; }";

// Shared by the local model box and the provider box.
const char* const kComboStyle =
    "QComboBox { background-color: {SettingsComboBackground}; color: {SettingsComboText}; "
    "border: 1px solid {SettingsComboBorder}; padding: 5px; }";

// Used by the online model box only.
const char* const kModelStyle =
    "QComboBox { background-color: {SettingsModelBackground}; color: {SettingsModelText}; "
    "border: 1px solid {SettingsModelBorder}; padding: 5px; }";

const char* const kKeyStyle =
    "QLineEdit { background-color: {SettingsKeyBackground}; color: {SettingsKeyText}; "
    "border: 1px solid {SettingsKeyBorder}; padding: 5px; }";

const char* const kGetModelsStyle =
    "QPushButton { background-color: {SettingsGetModelsBackground}; "
    "color: {SettingsGetModelsText}; border: 1px solid {SettingsGetModelsBorder}; "
    "padding: 8px; border-radius: 4px; }"
    "QPushButton:hover { background-color: {SettingsGetModelsHover}; }";

const char* const kCheckUpdatesStyle =
    "QPushButton { background-color: {SettingsUpdateBackground}; color: {SettingsUpdateText}; "
    "border: 1px solid {SettingsUpdateBorder}; padding: 6px; }"
    "QPushButton:hover { background-color: {SettingsUpdateHover}; }";

const char* const kSaveStyle =
    "QPushButton { background-color: {SettingsSaveBackground}; color: {SettingsSaveText}; "
    "font-weight: bold; border: none; border-radius: 4px; }"
    "QPushButton:hover { background-color: {SettingsSaveHover}; }";

} // namespace

// Stores the theme first, because warningStyle later reads m_theme when updateRecommendation
// recolours the warning. The content sheet with its check marks goes on first, then every
// templated control is refilled, then the controls with fixed templates.
void SettingsTab::applyTheme(int theme)
{
    // Shorthand for filling one template for this theme.
    const auto fill = [theme](const char* styleTemplate) {
        return Palette::fill(QLatin1String(styleTemplate), theme);
    };
    m_theme = theme;
    m_content->setStyleSheet(Palette::fill(
        QLatin1String(kContentStyle)
            + Palette::checkMarks(
                QStringLiteral("QWidget#SettingsContent QCheckBox"), QStringLiteral("SettingsText"),
                QStringLiteral("SettingsBackground"), QStringLiteral("SettingsTitle")),
        theme));
    // The groups, hints, check boxes and buttons built with a template.
    for (QWidget* control : m_content->findChildren<QWidget*>()) {
        // findChildren searches recursively, so templated controls on every page are found,
        // including any inside the sync widget.
        const QVariant styleTemplate = control->property(kStyleTemplate);
        if (styleTemplate.isValid())
            control->setStyleSheet(Palette::fill(styleTemplate.toString(), theme));
    }
    m_pages->setStyleSheet(fill(kPageTabsStyle));
    // These labels have no template property, so they are styled here directly.
    m_hardwareLabel->setStyleSheet(fill("color: {SettingsHardwareText}; font-size: 11px;"));
    m_versionLabel->setStyleSheet(fill("color: {SettingsVersionText}; font-weight: bold;"));
    m_recommendationLabel->setStyleSheet(fill("color: {SettingsRecommendText}; font-style: italic; "
                                              "font-size: 11px; margin-left: 115px;"));
    // Also over a critical memory warning: the theme's warning colour wins.
    m_warningLabel->setStyleSheet(
        fill("color: {SettingsWarningText}; font-size: 11px; margin-left: 115px;"));
    // The lists drop down in their box's colours, whatever the desktop's.
    const auto popup = [](const char* background, const char* text) {
        // Builds the drop-down list's colours for the given background and text roles; the
        // selected row uses the popup roles.
        return Palette::comboPopup(QStringLiteral("QComboBox"), QLatin1String(background),
                                   QLatin1String(text), QStringLiteral("PopupSelected"),
                                   QStringLiteral("PopupSelectedText"));
    };
    const QString fieldPopup = popup("SettingsFieldBackground", "SettingsFieldText");
    // The spin-arrow sheet is appended after filling. Its QSpinBox selector means only the two
    // size boxes are affected, although the combo boxes receive it too.
    for (QWidget* field : {static_cast<QWidget*>(m_fontBox), static_cast<QWidget*>(m_themeBox),
                           static_cast<QWidget*>(m_aiModeBox), static_cast<QWidget*>(m_fontSizeBox),
                           static_cast<QWidget*>(m_aiFontSizeBox)})
        field->setStyleSheet(Palette::fill(QLatin1String(kFieldStyle) + fieldPopup, theme)
                             + Palette::spinArrows(QStringLiteral("QSpinBox"), theme));
    // Filled once, then set on both boxes that share it.
    const QString combo = Palette::fill(
        QLatin1String(kComboStyle) + popup("SettingsComboBackground", "SettingsComboText"), theme);
    m_localModelBox->setStyleSheet(combo);
    m_providerBox->setStyleSheet(combo);
    m_modelBox->setStyleSheet(Palette::fill(
        QLatin1String(kModelStyle) + popup("SettingsModelBackground", "SettingsModelText"), theme));
    m_apiKeyEdit->setStyleSheet(fill(kKeyStyle));
    m_getModelsButton->setStyleSheet(fill(kGetModelsStyle));
    m_checkUpdatesButton->setStyleSheet(fill(kCheckUpdatesStyle));
    m_saveButton->setStyleSheet(fill(kSaveStyle));
    // The sync page styles itself through its own applyTheme.
    m_syncSettings->applyTheme(theme);
    // The key link's colour is in its text.
    applyProviderDefaults(m_providerBox->currentData().toString(), false);
}
