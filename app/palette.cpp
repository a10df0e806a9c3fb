/*
 * Holds the interface colours in one table that pairs a ColorRole with a name, a dark literal and
 * a light literal, and answers three kinds of question from it. color() and roleName() find the
 * row for a role by a linear scan. fill() rewrites a style-sheet template, replacing each {Name}
 * placeholder with the literal of the row with that name, found through a hash built once on first
 * use. The column is chosen by Themes::isLight(theme) alone, so any theme that is not light gets
 * the dark literal. A role or name with no row gives an empty string, or, in fill(), leaves the
 * placeholder as it was.
 */
#include "palette.h"

#include "app/theme.h"

#include <QDebug>
#include <QHash>
#include <QRegularExpression>

namespace {

// One row of the table. Rows are aggregate-initialized in field order, so each row must list role,
// name, dark and light in that order.
struct Entry {
    // The key that color() and roleName() search for; if two rows shared a role, entryFor() would
    // return the first of them.
    ColorRole role;
    // The text roleName() returns and the key fill() looks up between braces. fill() recognizes
    // only ASCII letters between braces, so a name with a digit, underscore or space could never
    // be filled. Names are read as Latin-1.
    const char* name;
    // The literal used whenever Themes::isLight(theme) is false. It is copied into style sheets
    // exactly as written, for example "#333", "#1e1e1e" or "white".
    const char* dark;
    // The literal used when Themes::isLight(theme) is true. Rows meant to look the same in every
    // theme repeat the dark value here.
    const char* light;
};

// The one table of colour literals.
const Entry kEntries[] = {
    {ColorRole::WindowBackground, "WindowBackground", "#1e1e1e", "#f3f3f3"},
    {ColorRole::WindowText, "WindowText", "#d4d4d4", "#333"},
    {ColorRole::MenuBarBackground, "MenuBarBackground", "#333", "#e1e1e1"},
    {ColorRole::MenuBarText, "MenuBarText", "white", "black"},
    {ColorRole::MenuBarSelected, "MenuBarSelected", "#444", "#d1d1d1"},
    {ColorRole::MenuBackground, "MenuBackground", "#333", "#fff"},
    {ColorRole::MenuText, "MenuText", "white", "black"},
    {ColorRole::MenuBorder, "MenuBorder", "#444", "#ccc"},
    {ColorRole::MenuSelectedText, "MenuSelectedText", "white", "white"},
    {ColorRole::TabBackground, "TabBackground", "#2d2d2d", "#e1e1e1"},
    {ColorRole::TabText, "TabText", "#888", "#666"},
    {ColorRole::TabBorder, "TabBorder", "#3d3d3d", "#ccc"},
    {ColorRole::SelectedTabText, "SelectedTabText", "white", "black"},
    {ColorRole::SplitterHandle, "SplitterHandle", "#333", "#ccc"},
    {ColorRole::ButtonBackground, "ButtonBackground", "#333", "#e1e1e1"},
    {ColorRole::ButtonText, "ButtonText", "white", "black"},
    {ColorRole::ButtonBorder, "ButtonBorder", "#444", "#ccc"},
    {ColorRole::ButtonHover, "ButtonHover", "#444", "#d1d1d1"},
    {ColorRole::InputBackground, "InputBackground", "#252526", "white"},
    {ColorRole::InputText, "InputText", "white", "black"},
    {ColorRole::InputBorder, "InputBorder", "#3e3e42", "#ccc"},
    {ColorRole::ScrollHandle, "ScrollHandle", "#37373d", "#ccc"},
    {ColorRole::ToolTipBackground, "ToolTipBackground", "#2d2d2d", "white"},
    {ColorRole::ToolTipText, "ToolTipText", "white", "black"},
    {ColorRole::ToolTipBorder, "ToolTipBorder", "#3e3e42", "#ccc"},
    {ColorRole::Accent, "Accent", "#007acc", "#007acc"},
    {ColorRole::CornerButtonText, "CornerButtonText", "#888", "#666"},
    {ColorRole::CornerButtonHover, "CornerButtonHover", "#444", "#d1d1d1"},
    {ColorRole::CornerButtonHoverText, "CornerButtonHoverText", "white", "black"},
    {ColorRole::ProgressBackground, "ProgressBackground", "#333", "#333"},
    {ColorRole::ProgressBorder, "ProgressBorder", "#444", "#444"},
    {ColorRole::ProgressText, "ProgressText", "white", "white"},

    {ColorRole::PageBackground, "PageBackground", "#1e1e1e", "#f3f3f3"},
    {ColorRole::PageText, "PageText", "#ffffff", "#333333"},
    {ColorRole::PageLink, "PageLink", "#569cd6", "#007acc"},
    {ColorRole::VerseNumber, "VerseNumber", "#888888", "#888888"},
    {ColorRole::VerseNumberLink, "VerseNumberLink", "#888", "#888"},
    {ColorRole::PageRule, "PageRule", "#333", "#ccc"},
    {ColorRole::SearchMark, "SearchMark", "#ffd700", "#ffd700"},
    {ColorRole::DefaultHighlight, "DefaultHighlight", "#ffd700", "#ffd700"},
    {ColorRole::SearchMarkText, "SearchMarkText", "black", "black"},
    {ColorRole::ReaderPanelBackground, "ReaderPanelBackground", "#1e1e1e", "#ffffff"},
    {ColorRole::ReaderPanelBorder, "ReaderPanelBorder", "#333", "#ccc"},
    {ColorRole::ReaderStripBackground, "ReaderStripBackground", "#2d2d2d", "#e1e1e1"},
    {ColorRole::ReaderStripBorder, "ReaderStripBorder", "#444", "#ccc"},
    {ColorRole::ReaderStripText, "ReaderStripText", "#ccc", "#333"},
    {ColorRole::ReaderSideHeaderBorder, "ReaderSideHeaderBorder", "#3d3d3d", "#ccc"},
    {ColorRole::ReaderSideTabBackground, "ReaderSideTabBackground", "#2d2d2d", "#e1e1e1"},
    {ColorRole::ReaderSideTabText, "ReaderSideTabText", "#888", "#666"},
    {ColorRole::ReaderSideTabSelected, "ReaderSideTabSelected", "#1e1e1e", "#ffffff"},
    {ColorRole::ReaderSideTabSelectedText, "ReaderSideTabSelectedText", "white", "black"},
    {ColorRole::StopButton, "StopButton", "#e74c3c", "#e74c3c"},
    {ColorRole::StopButtonHover, "StopButtonHover", "#c0392b", "#c0392b"},
    {ColorRole::CloseButtonText, "CloseButtonText", "#888", "#888"},
    {ColorRole::CloseButtonHover, "CloseButtonHover", "#e81123", "#e81123"},
    {ColorRole::WarningStripBackground, "WarningStripBackground", "#5a1d1d", "#fde7e7"},
    {ColorRole::WarningStripText, "WarningStripText", "#f48771", "#a31515"},
    {ColorRole::PreviewBackground, "PreviewBackground", "#252526", "#252526"},
    {ColorRole::PreviewText, "PreviewText", "#d4d4d4", "#d4d4d4"},
    {ColorRole::PreviewBorder, "PreviewBorder", "#3e3e42", "#3e3e42"},
    {ColorRole::PreviewTitle, "PreviewTitle", "#569cd6", "#569cd6"},

    {ColorRole::RailBackground, "RailBackground", "#242424", "#e1e1e1"},
    {ColorRole::RailBorder, "RailBorder", "#1a1a1a", "#ccc"},
    {ColorRole::RailIcon, "RailIcon", "#dcdcdc", "#444444"},
    {ColorRole::FlatButtonText, "FlatButtonText", "#999", "#999"},
    {ColorRole::FlatButtonHover, "FlatButtonHover", "#333333", "#333333"},
    {ColorRole::FlatButtonHoverText, "FlatButtonHoverText", "#dddddd", "#dddddd"},
    {ColorRole::FlatButtonChecked, "FlatButtonChecked", "#3a3a3a", "#3a3a3a"},
    {ColorRole::FlatButtonCheckedText, "FlatButtonCheckedText", "#ffffff", "#ffffff"},
    {ColorRole::RailButtonTop, "RailButtonTop", "#3c3c3c", "#ffffff"},
    {ColorRole::RailButtonBottom, "RailButtonBottom", "#2a2a2a", "#e6e6e6"},
    {ColorRole::RailButtonBorder, "RailButtonBorder", "#484848", "#c2c2c2"},
    {ColorRole::RailButtonShadow, "RailButtonShadow", "#141414", "#a3a3a3"},
    {ColorRole::RailButtonText, "RailButtonText", "#aaaaaa", "#444444"},
    {ColorRole::RailButtonHoverTop, "RailButtonHoverTop", "#4c4c4c", "#ffffff"},
    {ColorRole::RailButtonHoverBottom, "RailButtonHoverBottom", "#323232", "#dedede"},
    {ColorRole::RailButtonHoverText, "RailButtonHoverText", "#ffffff", "#444444"},
    {ColorRole::RailButtonCheckedTop, "RailButtonCheckedTop", "#1a2332", "#e0f0ff"},
    {ColorRole::RailButtonCheckedBottom, "RailButtonCheckedBottom", "#0f1520", "#cce5ff"},
    {ColorRole::RailButtonCheckedText, "RailButtonCheckedText", "#ffffff", "#003a5c"},
    {ColorRole::SidebarPanelBackground, "SidebarPanelBackground", "#1e1e1e", "#f3f3f3"},
    {ColorRole::SidebarPanelText, "SidebarPanelText", "#d4d4d4", "black"},
    {ColorRole::TreeBackground, "TreeBackground", "#252526", "white"},
    {ColorRole::TreeText, "TreeText", "#ccc", "#333"},
    {ColorRole::TreeGroupText, "TreeGroupText", "#569cd6", "#569cd6"},
    {ColorRole::HidePanelBackground, "HidePanelBackground", "#333", "#333"},
    {ColorRole::HidePanelText, "HidePanelText", "#aaa", "#aaa"},
    {ColorRole::HidePanelHover, "HidePanelHover", "#444", "#444"},
    {ColorRole::HidePanelHoverText, "HidePanelHoverText", "white", "white"},
    {ColorRole::ChooserBackground, "ChooserBackground", "#333", "#333"},
    {ColorRole::ChooserText, "ChooserText", "white", "white"},
    {ColorRole::ChooserBorder, "ChooserBorder", "#444", "#444"},
    {ColorRole::ChooserSelection, "ChooserSelection", "#444", "#444"},

    {ColorRole::MutedText, "MutedText", "#888", "#888"},
    {ColorRole::AboutText, "AboutText", "#cccccc", "#cccccc"},
    {ColorRole::AboutLink, "AboutLink", "#ff9800", "#ff9800"},
    {ColorRole::SyncOff, "SyncOff", "#888", "#888"},
    {ColorRole::EditorBackground, "EditorBackground", "#1e1e1e", "#ffffff"},
    {ColorRole::EditorText, "EditorText", "#d4d4d4", "#222"},

    // Event and prayer-request dialogs
    {ColorRole::RecordDialogBackground, "RecordDialogBackground", "#1e1e1e", "#1e1e1e"},
    {ColorRole::RecordDialogText, "RecordDialogText", "#d4d4d4", "#d4d4d4"},
    {ColorRole::RecordDialogFieldBackground, "RecordDialogFieldBackground", "#2a2a2a", "#2a2a2a"},
    {ColorRole::RecordDialogFieldText, "RecordDialogFieldText", "white", "white"},
    {ColorRole::RecordDialogFieldBorder, "RecordDialogFieldBorder", "#444", "#444"},
    {ColorRole::RecordDialogButton, "RecordDialogButton", "#007acc", "#007acc"},
    {ColorRole::RecordDialogButtonText, "RecordDialogButtonText", "white", "white"},
    {ColorRole::RecordDialogButtonHover, "RecordDialogButtonHover", "#0062a3", "#0062a3"},
    // Sermon Builder
    {ColorRole::SermonTab, "SermonTab", "#2d2d2d", "#e1e1e1"},
    {ColorRole::SermonTabText, "SermonTabText", "#888", "#666"},
    {ColorRole::SermonSelectedTab, "SermonSelectedTab", "#3d3d3d", "#f3f3f3"},
    {ColorRole::SermonSelectedTabText, "SermonSelectedTabText", "white", "black"},
    {ColorRole::SermonSelectedTabBorder, "SermonSelectedTabBorder", "#569cd6", "#007acc"},
    {ColorRole::SermonToolBar, "SermonToolBar", "#333", "#e1e1e1"},
    {ColorRole::SermonToolBarBorder, "SermonToolBarBorder", "#444", "#ccc"},
    {ColorRole::SermonCard, "SermonCard", "#2d2d2d", "#ffffff"},
    {ColorRole::SermonCardBorder, "SermonCardBorder", "#3d3d3d", "#ccc"},
    {ColorRole::SermonTitleText, "SermonTitleText", "#ffffff", "#007acc"},
    {ColorRole::ManuscriptBackground, "ManuscriptBackground", "#1e1e1e", "#ffffff"},
    {ColorRole::ManuscriptText, "ManuscriptText", "#ffffff", "#333333"},
    {ColorRole::ManuscriptBorder, "ManuscriptBorder", "#3d3d3d", "#ccc"},
    {ColorRole::SermonFieldBackground, "SermonFieldBackground", "#3d3d3d", "#3d3d3d"},
    {ColorRole::SermonFieldText, "SermonFieldText", "#ccc", "#ccc"},
    {ColorRole::SermonIconInk, "SermonIconInk", "#e6e6e6", "#3d3d3d"},
    {ColorRole::SermonTextColorSwatch, "SermonTextColorSwatch", "#e74c3c", "#e74c3c"},
    {ColorRole::SermonHighlightSwatch, "SermonHighlightSwatch", "#f1c40f", "#f1c40f"},
    {ColorRole::SermonHighlightInk, "SermonHighlightInk", "#2d2d2d", "#2d2d2d"},
    {ColorRole::SermonCheckedButton, "SermonCheckedButton", "#4a4a4a", "#cfcfcf"},

    // Preparation sheet
    {ColorRole::PrepBackground, "PrepBackground", "#1e1e1e", "#f3f3f3"},
    {ColorRole::PrepText, "PrepText", "#d4d4d4", "#333333"},
    {ColorRole::PrepHeading, "PrepHeading", "#569cd6", "#007acc"},
    {ColorRole::PrepOutlineText, "PrepOutlineText", "#d4d4d4", "#333"},
    {ColorRole::PrepOutlineBorder, "PrepOutlineBorder", "#333", "#ccc"},
    {ColorRole::PrepFieldBackground, "PrepFieldBackground", "#2d2d2d", "#ffffff"},
    {ColorRole::PrepFieldText, "PrepFieldText", "#ffffff", "#333333"},
    {ColorRole::PrepFieldBorder, "PrepFieldBorder", "#3d3d3d", "#ccc"},
    {ColorRole::PrepCaption, "PrepCaption", "#ce9178", "#ce9178"},
    {ColorRole::PrepGroupBorder, "PrepGroupBorder", "#333", "#333"},
    {ColorRole::PrepButton, "PrepButton", "#007acc", "#007acc"},
    {ColorRole::PrepButtonHover, "PrepButtonHover", "#0062a3", "#0062a3"},
    {ColorRole::PrepButtonText, "PrepButtonText", "white", "white"},

    // Sermon library dialog: follows no theme.
    {ColorRole::SermonLibraryBackground, "SermonLibraryBackground", "#1e1e1e", "#1e1e1e"},
    {ColorRole::SermonLibraryText, "SermonLibraryText", "#d4d4d4", "#d4d4d4"},
    {ColorRole::SermonLibrarySearchBackground, "SermonLibrarySearchBackground", "#2a2a2a", "#2a2a2a"},
    {ColorRole::SermonLibrarySearchText, "SermonLibrarySearchText", "white", "white"},
    {ColorRole::SermonLibrarySearchBorder, "SermonLibrarySearchBorder", "#444", "#444"},
    {ColorRole::SermonLibraryCountText, "SermonLibraryCountText", "#888", "#888"},
    {ColorRole::SermonLibraryListBackground, "SermonLibraryListBackground", "#252526", "#252526"},
    {ColorRole::SermonLibraryListText, "SermonLibraryListText", "white", "white"},
    {ColorRole::SermonLibraryListBorder, "SermonLibraryListBorder", "#333", "#333"},
    {ColorRole::SermonLibraryListSelected, "SermonLibraryListSelected", "#094771", "#094771"},
    {ColorRole::SermonLibraryButtonBackground, "SermonLibraryButtonBackground", "#333", "#333"},
    {ColorRole::SermonLibraryButtonHover, "SermonLibraryButtonHover", "#444", "#444"},
    {ColorRole::SermonLibraryButtonText, "SermonLibraryButtonText", "white", "white"},
    {ColorRole::SermonLibraryButtonBorder, "SermonLibraryButtonBorder", "#555", "#555"},
    {ColorRole::SermonLibraryRemoveText, "SermonLibraryRemoveText", "#ff9800", "#ff9800"},
    {ColorRole::SermonLibraryOpenBackground, "SermonLibraryOpenBackground", "#007acc", "#007acc"},
    {ColorRole::SermonLibraryOpenHover, "SermonLibraryOpenHover", "#0062a3", "#0062a3"},
    // AI chat panel
    {ColorRole::AiStatusOnline, "AiStatusOnline", "#2e7d32", "#2e7d32"},
    {ColorRole::AiStatusStopped, "AiStatusStopped", "#f44336", "#f44336"},
    {ColorRole::AiStatusStarting, "AiStatusStarting", "#ffeb3b", "#ffeb3b"},
    {ColorRole::AiStatusRunning, "AiStatusRunning", "#4caf50", "#4caf50"},
    {ColorRole::AiStatusText, "AiStatusText", "white", "white"},
    {ColorRole::AiStatusStartingText, "AiStatusStartingText", "black", "black"},
    {ColorRole::AiStatusLabelText, "AiStatusLabelText", "white", "#333"},
    {ColorRole::AiRamText, "AiRamText", "#888", "#888"},
    {ColorRole::AiContextIdle, "AiContextIdle", "#666", "#666"},
    {ColorRole::AiContextActive, "AiContextActive", "#007acc", "#007acc"},
    {ColorRole::AiChatBackground, "AiChatBackground", "#252526", "#ffffff"},
    {ColorRole::AiChatText, "AiChatText", "#cccccc", "#333333"},
    {ColorRole::AiChatBorder, "AiChatBorder", "#3d3d3d", "#ccc"},
    {ColorRole::AiInputBackground, "AiInputBackground", "#3c3c3c", "#ffffff"},
    {ColorRole::AiInputText, "AiInputText", "white", "#333333"},
    {ColorRole::AiInputBorder, "AiInputBorder", "#555", "#ccc"},
    {ColorRole::AiSendButton, "AiSendButton", "#007acc", "#007acc"},
    {ColorRole::AiSendButtonText, "AiSendButtonText", "white", "white"},
    {ColorRole::AiSendButtonHover, "AiSendButtonHover", "#0062a3", "#0062a3"},
    {ColorRole::AiCopyButtonBackground, "AiCopyButtonBackground", "#333", "#e1e1e1"},
    {ColorRole::AiCopyButtonText, "AiCopyButtonText", "#ccc", "#333"},
    {ColorRole::AiCopyButtonBorder, "AiCopyButtonBorder", "#444", "#ccc"},
    {ColorRole::AiCopyButtonHover, "AiCopyButtonHover", "#444", "#d1d1d1"},
    {ColorRole::AiClearButtonBackground, "AiClearButtonBackground", "#555", "#d1d1d1"},
    {ColorRole::AiClearButtonText, "AiClearButtonText", "#fff", "#333"},
    {ColorRole::AiClearButtonBorder, "AiClearButtonBorder", "#666", "#ccc"},
    {ColorRole::AiClearButtonHover, "AiClearButtonHover", "#666", "#c1c1c1"},
    {ColorRole::AiChatReady, "AiChatReady", "#4caf50", "#4caf50"},
    {ColorRole::AiChatNoteText, "AiChatNoteText", "#aaa", "#aaa"},
    {ColorRole::AiChatNoteBackground, "AiChatNoteBackground", "#2d2d2d", "#2d2d2d"},
    {ColorRole::AiChatError, "AiChatError", "#f44336", "#f44336"},
    {ColorRole::AiChatExampleTitle, "AiChatExampleTitle", "#eee", "#eee"},
    {ColorRole::AiChatExample, "AiChatExample", "#add8e6", "#add8e6"},
    {ColorRole::AiChatWarningBackground, "AiChatWarningBackground", "#3e2723", "#3e2723"},
    {ColorRole::AiChatWarningBorder, "AiChatWarningBorder", "#f44336", "#f44336"},
    {ColorRole::AiChatWarningText, "AiChatWarningText", "#ffcc80", "#ffcc80"},
    {ColorRole::AiChatMuted, "AiChatMuted", "#888", "#888"},
    {ColorRole::AiChatErrorBoxBackground, "AiChatErrorBoxBackground", "#331111", "#331111"},
    {ColorRole::AiChatErrorBoxBorder, "AiChatErrorBoxBorder", "#662222", "#662222"},
    {ColorRole::AiChatTransferNote, "AiChatTransferNote", "#888888", "#888888"},
    {ColorRole::AiChatLink, "AiChatLink", "#569cd6", "#569cd6"},
    {ColorRole::AiChatReplyText, "AiChatReplyText", "#e0e0e0", "#e0e0e0"},
    // Study panels: word study, commentary and dictionary
    {ColorRole::StudyPageBackground, "StudyPageBackground", "#1e1e1e", "#ffffff"},
    {ColorRole::StudyPageText, "StudyPageText", "#ffffff", "#333333"},
    {ColorRole::StudyLink, "StudyLink", "#569cd6", "#007acc"},
    {ColorRole::StudyLexiconBackground, "StudyLexiconBackground", "#252526", "#f3f3f3"},
    {ColorRole::StudyLexiconBorder, "StudyLexiconBorder", "#444", "#444"},
    {ColorRole::StudyRedLetter, "StudyRedLetter", "#e74c3c", "#e74c3c"},
    {ColorRole::StudyChooserBackground, "StudyChooserBackground", "#2d2d2d", "#f0f0f0"},
    {ColorRole::StudyChooserBorder, "StudyChooserBorder", "#555", "#555"},
    {ColorRole::DictionaryFieldBackground, "DictionaryFieldBackground", "#333", "#ffffff"},
    {ColorRole::DictionaryFieldText, "DictionaryFieldText", "white", "#333333"},
    {ColorRole::DictionaryFieldBorder, "DictionaryFieldBorder", "#444", "#ccc"},
    {ColorRole::DictionaryViewBackground, "DictionaryViewBackground", "#252526", "#ffffff"},
    {ColorRole::DictionaryViewText, "DictionaryViewText", "#ccc", "#333333"},
    {ColorRole::DictionaryLink, "DictionaryLink", "#569cd6", "#569cd6"},
    // Day planner
    {ColorRole::PlannerBackground, "PlannerBackground", "#252526", "#ffffff"},
    {ColorRole::PlannerText, "PlannerText", "#d4d4d4", "#333333"},
    {ColorRole::PlannerBorder, "PlannerBorder", "#444444", "#cccccc"},
    {ColorRole::PlannerSelection, "PlannerSelection", "#094771", "#cce8ff"},
    {ColorRole::PlannerHeader, "PlannerHeader", "#2d2d2d", "#e8e8e8"},
    {ColorRole::PlannerSectionTitle, "PlannerSectionTitle", "#007acc", "#007acc"},
    {ColorRole::PlannerHint, "PlannerHint", "#888", "#888"},
    // Bulletin builder
    {ColorRole::BulletinBackground, "BulletinBackground", "#1e1e1e", "#f5f5f5"},
    {ColorRole::BulletinText, "BulletinText", "#d4d4d4", "#333333"},
    {ColorRole::BulletinInputBackground, "BulletinInputBackground", "#2a2a2a", "#ffffff"},
    {ColorRole::BulletinBorder, "BulletinBorder", "#444444", "#cccccc"},
    {ColorRole::BulletinSelected, "BulletinSelected", "#094771", "#cce8ff"},

    {ColorRole::SettingsBackground, "SettingsBackground", "#1e1e1e", "#f3f3f3"},
    {ColorRole::SettingsText, "SettingsText", "#d4d4d4", "#333"},
    {ColorRole::SettingsTitle, "SettingsTitle", "#007acc", "#007acc"},
    {ColorRole::SettingsGroupBorder, "SettingsGroupBorder", "#444", "#444"},
    {ColorRole::SettingsGroupText, "SettingsGroupText", "#aaa", "#aaa"},
    {ColorRole::SettingsFieldBackground, "SettingsFieldBackground", "#333", "#333"},
    {ColorRole::SettingsFieldText, "SettingsFieldText", "white", "white"},
    {ColorRole::SettingsFieldBorder, "SettingsFieldBorder", "#555", "#555"},
    {ColorRole::SettingsCheckText, "SettingsCheckText", "#cccccc", "#cccccc"},
    {ColorRole::SettingsHintText, "SettingsHintText", "#888", "#888"},
    {ColorRole::SettingsHardwareText, "SettingsHardwareText", "#888", "#666"},
    {ColorRole::SettingsVersionText, "SettingsVersionText", "#00ff00", "#007acc"},
    {ColorRole::SettingsRecommendText, "SettingsRecommendText", "#007acc", "#007acc"},
    {ColorRole::SettingsWarningText, "SettingsWarningText", "#ff9800", "#e81123"},
    {ColorRole::SettingsCriticalText, "SettingsCriticalText", "#f44336", "#f44336"},
    {ColorRole::SettingsSlowText, "SettingsSlowText", "#ff9800", "#ff9800"},
    {ColorRole::SettingsBetaText, "SettingsBetaText", "#ff9800", "#ff9800"},
    {ColorRole::SettingsComboBackground, "SettingsComboBackground", "#333", "white"},
    {ColorRole::SettingsComboText, "SettingsComboText", "white", "#333"},
    {ColorRole::SettingsComboBorder, "SettingsComboBorder", "#555", "#ccc"},
    {ColorRole::SettingsModelBackground, "SettingsModelBackground", "#222", "white"},
    {ColorRole::SettingsModelText, "SettingsModelText", "#fff", "#333"},
    {ColorRole::SettingsModelBorder, "SettingsModelBorder", "#444", "#ccc"},
    {ColorRole::SettingsKeyBackground, "SettingsKeyBackground", "#222", "white"},
    {ColorRole::SettingsKeyText, "SettingsKeyText", "#00ff00", "#333"},
    {ColorRole::SettingsKeyBorder, "SettingsKeyBorder", "#444", "#ccc"},
    {ColorRole::SettingsKeyLink, "SettingsKeyLink", "#007acc", "#007acc"},
    {ColorRole::SettingsFetchBackground, "SettingsFetchBackground", "#333", "#333"},
    {ColorRole::SettingsFetchText, "SettingsFetchText", "#ff9800", "#ff9800"},
    {ColorRole::SettingsFetchHover, "SettingsFetchHover", "#444", "#444"},
    {ColorRole::SettingsRecommendButton, "SettingsRecommendButton", "#333", "#333"},
    {ColorRole::SettingsRecommendButtonText, "SettingsRecommendButtonText", "#007acc", "#007acc"},
    {ColorRole::SettingsRecommendButtonHoverText, "SettingsRecommendButtonHoverText", "white",
     "white"},
    {ColorRole::SettingsGetModelsBackground, "SettingsGetModelsBackground", "#444", "#007acc"},
    {ColorRole::SettingsGetModelsText, "SettingsGetModelsText", "#eee", "white"},
    {ColorRole::SettingsGetModelsBorder, "SettingsGetModelsBorder", "#555", "#007acc"},
    {ColorRole::SettingsGetModelsHover, "SettingsGetModelsHover", "#555", "#0062a3"},
    {ColorRole::SettingsUpdateBackground, "SettingsUpdateBackground", "#333", "white"},
    {ColorRole::SettingsUpdateText, "SettingsUpdateText", "white", "#333"},
    {ColorRole::SettingsUpdateBorder, "SettingsUpdateBorder", "#007acc", "#007acc"},
    {ColorRole::SettingsUpdateHover, "SettingsUpdateHover", "#007acc", "#f0f0f0"},
    {ColorRole::SettingsSaveBackground, "SettingsSaveBackground", "#007acc", "#007acc"},
    {ColorRole::SettingsSaveText, "SettingsSaveText", "white", "white"},
    {ColorRole::SettingsSaveHover, "SettingsSaveHover", "#0062a3", "#0062a3"},
    {ColorRole::SettingsPaneBorder, "SettingsPaneBorder", "#444", "#ccc"},
    {ColorRole::SettingsPageTab, "SettingsPageTab", "#2a2a2a", "#e6e6e6"},
    {ColorRole::SettingsPageTabText, "SettingsPageTabText", "#aaa", "#555"},
    {ColorRole::SettingsPageTabSelected, "SettingsPageTabSelected", "#1e1e1e", "#f3f3f3"},
    {ColorRole::SettingsPageTabSelectedText, "SettingsPageTabSelectedText", "#4fc3f7", "#007acc"},
    {ColorRole::SettingsPageTabHover, "SettingsPageTabHover", "#333", "#ededed"},
    {ColorRole::SettingsOfferFast, "SettingsOfferFast", "#4caf50", "#4caf50"},
    {ColorRole::SettingsOfferStandard, "SettingsOfferStandard", "#ff9800", "#ff9800"},
    // Global search
    {ColorRole::SearchTitle, "SearchTitle", "#569cd6", "#569cd6"},
    {ColorRole::SearchStatusText, "SearchStatusText", "#888", "#888"},
    {ColorRole::SearchChooserBackground, "SearchChooserBackground", "#333", "#ffffff"},
    {ColorRole::SearchChooserText, "SearchChooserText", "white", "#333333"},
    {ColorRole::SearchChooserBorder, "SearchChooserBorder", "#444", "#ccc"},
    {ColorRole::SearchFieldBackground, "SearchFieldBackground", "#252526", "#ffffff"},
    {ColorRole::SearchFieldText, "SearchFieldText", "white", "#333333"},
    {ColorRole::SearchFieldBorder, "SearchFieldBorder", "#444", "#ccc"},
    {ColorRole::SearchListBackground, "SearchListBackground", "#1e1e1e", "#ffffff"},
    {ColorRole::SearchListBorder, "SearchListBorder", "#333", "#ccc"},
    {ColorRole::SearchListText, "SearchListText", "#d4d4d4", "#333333"},
    {ColorRole::SearchItemBorder, "SearchItemBorder", "#2d2d2d", "#eee"},
    {ColorRole::SearchItemHover, "SearchItemHover", "#2a2d2e", "#f9f9f9"},
    {ColorRole::SearchItemSelected, "SearchItemSelected", "#37373d", "#e1e1e1"},
    {ColorRole::SearchItemSelectedBorder, "SearchItemSelectedBorder", "#007acc", "#007acc"},
    {ColorRole::SearchTooltipBackground, "SearchTooltipBackground", "#252526", "#ffffff"},
    {ColorRole::SearchTooltipText, "SearchTooltipText", "#d4d4d4", "#333333"},
    {ColorRole::SearchTooltipBorder, "SearchTooltipBorder", "#3e3e42", "#ccc"},
    {ColorRole::SearchTooltipTitle, "SearchTooltipTitle", "#569cd6", "#569cd6"},
    // My Notes
    {ColorRole::NotesBackground, "NotesBackground", "#1e1e1e", "#f5f5f5"},
    {ColorRole::NotesText, "NotesText", "#d4d4d4", "#333333"},
    {ColorRole::NotesFieldBackground, "NotesFieldBackground", "#2a2a2a", "#ffffff"},
    {ColorRole::NotesBorder, "NotesBorder", "#444444", "#cccccc"},
    {ColorRole::NotesListBackground, "NotesListBackground", "#252526", "#ffffff"},
    {ColorRole::NotesSelected, "NotesSelected", "#094771", "#cce8ff"},
    {ColorRole::NotesTitle, "NotesTitle", "#007acc", "#007acc"},
    {ColorRole::NotesCountText, "NotesCountText", "#888", "#888"},
    // My Library (one dark look in every theme)
    {ColorRole::LibraryAddButton, "LibraryAddButton", "#007acc", "#007acc"},
    {ColorRole::LibraryAddButtonHover, "LibraryAddButtonHover", "#0062a3", "#0062a3"},
    {ColorRole::LibraryButtonText, "LibraryButtonText", "white", "white"},
    {ColorRole::LibraryTitle, "LibraryTitle", "#569cd6", "#569cd6"},
    {ColorRole::LibrarySubtitle, "LibrarySubtitle", "#888", "#888"},
    {ColorRole::LibraryListBackground, "LibraryListBackground", "#1e1e1e", "#1e1e1e"},
    {ColorRole::LibraryListBorder, "LibraryListBorder", "#333", "#333"},
    {ColorRole::LibraryListText, "LibraryListText", "#d4d4d4", "#d4d4d4"},
    {ColorRole::LibraryItemBorder, "LibraryItemBorder", "#2d2d2d", "#2d2d2d"},
    {ColorRole::LibraryItemHover, "LibraryItemHover", "#2a2d2e", "#2a2d2e"},
    {ColorRole::LibraryItemSelected, "LibraryItemSelected", "#37373d", "#37373d"},
    {ColorRole::LibraryItemSelectedBorder, "LibraryItemSelectedBorder", "#007acc", "#007acc"},
    {ColorRole::LibraryRefreshButton, "LibraryRefreshButton", "#333", "#333"},
    {ColorRole::LibraryRefreshButtonHover, "LibraryRefreshButtonHover", "#444", "#444"},
    {ColorRole::LibraryRefreshButtonBorder, "LibraryRefreshButtonBorder", "#444", "#444"},
    {ColorRole::LibraryIconPage, "LibraryIconPage", "#d4d4d4", "#d4d4d4"},
    {ColorRole::LibraryIconPdf, "LibraryIconPdf", "#c0392b", "#c0392b"},
    {ColorRole::LibraryIconEpub, "LibraryIconEpub", "#2e8b57", "#2e8b57"},
    // Document reader (one dark look in every theme)
    {ColorRole::DocumentToolbarBackground, "DocumentToolbarBackground", "#333", "#333"},
    {ColorRole::DocumentToolbarBorder, "DocumentToolbarBorder", "#444", "#444"},
    {ColorRole::DocumentTitleText, "DocumentTitleText", "#ccc", "#ccc"},
    {ColorRole::DocumentButton, "DocumentButton", "#444", "#444"},
    {ColorRole::DocumentButtonHover, "DocumentButtonHover", "#555", "#555"},
    {ColorRole::DocumentButtonText, "DocumentButtonText", "white", "white"},
    {ColorRole::DocumentPageLabel, "DocumentPageLabel", "#aaa", "#aaa"},
    {ColorRole::DocumentContentsBackground, "DocumentContentsBackground", "#252526", "#252526"},
    {ColorRole::DocumentContentsBorder, "DocumentContentsBorder", "#333", "#333"},
    {ColorRole::DocumentContentsHeading, "DocumentContentsHeading", "#569cd6", "#569cd6"},
    {ColorRole::DocumentContentsText, "DocumentContentsText", "#ccc", "#ccc"},
    {ColorRole::DocumentContentsSeparator, "DocumentContentsSeparator", "#333", "#333"},
    {ColorRole::DocumentContentsHover, "DocumentContentsHover", "#2a2d2e", "#2a2d2e"},
    {ColorRole::DocumentTextBackground, "DocumentTextBackground", "#1e1e1e", "#1e1e1e"},
    {ColorRole::DocumentText, "DocumentText", "#d4d4d4", "#d4d4d4"},
    {ColorRole::DocumentPageBackground, "DocumentPageBackground", "#3a3a3a", "#3a3a3a"},
    {ColorRole::DocumentBottomButton, "DocumentBottomButton", "#333", "#333"},
    {ColorRole::DocumentBottomButtonBorder, "DocumentBottomButtonBorder", "#444", "#444"},
    // Bug reporter (follows the saved theme: dark or light)
    {ColorRole::BugReporterBackground, "BugReporterBackground", "#1e1e1e", "#f3f3f3"},
    {ColorRole::BugReporterText, "BugReporterText", "#d4d4d4", "#333"},
    {ColorRole::BugReporterFieldBackground, "BugReporterFieldBackground", "#252526", "white"},
    {ColorRole::BugReporterFieldText, "BugReporterFieldText", "white", "#333"},
    {ColorRole::BugReporterFieldBorder, "BugReporterFieldBorder", "#3e3e42", "#ccc"},
    {ColorRole::BugReporterScreenshotButton, "BugReporterScreenshotButton", "#444", "#444"},
    {ColorRole::BugReporterScreenshotButtonText, "BugReporterScreenshotButtonText", "#ccc", "#ccc"},
    {ColorRole::BugReporterNoteText, "BugReporterNoteText", "#888", "#888"},
    {ColorRole::BugReporterCaptured, "BugReporterCaptured", "#00ff00", "#00ff00"},
    {ColorRole::BugReporterSubmit, "BugReporterSubmit", "#007acc", "#007acc"},
    {ColorRole::BugReporterSubmitText, "BugReporterSubmitText", "white", "white"},
    {ColorRole::BugReporterDisabledButton, "BugReporterDisabledButton", "#3a3a3a", "#d6d6d6"},
    {ColorRole::BugReporterDisabledButtonText, "BugReporterDisabledButtonText", "#777", "#888"},
    // Welcome video (always black)
    {ColorRole::WelcomeBackground, "WelcomeBackground", "#000000", "#000000"},
    {ColorRole::WelcomeText, "WelcomeText", "white", "white"},
    {ColorRole::WelcomeButton, "WelcomeButton", "#333", "#333"},
    {ColorRole::WelcomeButtonText, "WelcomeButtonText", "white", "white"},
    {ColorRole::WelcomeButtonHover, "WelcomeButtonHover", "#444", "#444"},
    {ColorRole::WelcomeSliderHandle, "WelcomeSliderHandle", "#007acc", "#007acc"},
    {ColorRole::WelcomeControlBar, "WelcomeControlBar", "#1e1e1e", "#1e1e1e"},
    {ColorRole::WelcomeStartButton, "WelcomeStartButton", "#007acc", "#007acc"},
    // Support prompt (always dark)
    {ColorRole::SupportBackground, "SupportBackground", "#1e1e1e", "#1e1e1e"},
    {ColorRole::SupportText, "SupportText", "#e0e0e0", "#e0e0e0"},
    {ColorRole::SupportMessageText, "SupportMessageText", "#cccccc", "#cccccc"},
    {ColorRole::SupportHeading, "SupportHeading", "#007acc", "#007acc"},
    {ColorRole::SupportCheckText, "SupportCheckText", "#aaaaaa", "#aaaaaa"},
    {ColorRole::SupportIndicator, "SupportIndicator", "#333", "#333"},
    {ColorRole::SupportIndicatorBorder, "SupportIndicatorBorder", "#555", "#555"},
    {ColorRole::SupportIndicatorChecked, "SupportIndicatorChecked", "#007acc", "#007acc"},
    {ColorRole::SupportLaterButton, "SupportLaterButton", "#333333", "#333333"},
    {ColorRole::SupportLaterText, "SupportLaterText", "#dddddd", "#dddddd"},
    {ColorRole::SupportLaterBorder, "SupportLaterBorder", "#444444", "#444444"},
    {ColorRole::SupportLaterHover, "SupportLaterHover", "#444444", "#444444"},
    {ColorRole::SupportGiveButton, "SupportGiveButton", "#007acc", "#007acc"},
    {ColorRole::SupportGiveText, "SupportGiveText", "white", "white"},
    {ColorRole::SupportGiveHover, "SupportGiveHover", "#005999", "#005999"},
    // Help window (always dark, like its page)
    {ColorRole::HelpListBackground, "HelpListBackground", "#1a1a1a", "#1a1a1a"},
    {ColorRole::HelpListBorder, "HelpListBorder", "#333", "#333"},
    {ColorRole::HelpListText, "HelpListText", "#ccc", "#ccc"},
    {ColorRole::HelpListHover, "HelpListHover", "#2a2a2a", "#2a2a2a"},
    {ColorRole::HelpListSelected, "HelpListSelected", "#007acc", "#007acc"},
    {ColorRole::HelpListSelectedText, "HelpListSelectedText", "white", "white"},
    {ColorRole::HelpPageBackground, "HelpPageBackground", "#1e1e1e", "#1e1e1e"},
    // Slide builder
    {ColorRole::SlideBuilderBackground, "SlideBuilderBackground", "#1e1e2e", "#f5f5f5"},
    {ColorRole::SlideBuilderText, "SlideBuilderText", "#cdd6f4", "#333333"},
    {ColorRole::SlideBuilderFieldBackground, "SlideBuilderFieldBackground", "#2a2a3c", "#ffffff"},
    {ColorRole::SlideBuilderBorder, "SlideBuilderBorder", "#444466", "#cccccc"},
    {ColorRole::SlideBuilderPreviewBackground, "SlideBuilderPreviewBackground", "#000000", "#000000"},
    // Preaching calendar
    {ColorRole::CalendarBackground, "CalendarBackground", "#1e1e1e", "#f5f5f5"},
    {ColorRole::CalendarText, "CalendarText", "#d4d4d4", "#333333"},
    {ColorRole::CalendarBase, "CalendarBase", "#252526", "#ffffff"},
    {ColorRole::CalendarBorder, "CalendarBorder", "#444444", "#cccccc"},
    {ColorRole::CalendarSelection, "CalendarSelection", "#094771", "#cce8ff"},
    {ColorRole::CalendarGridBar, "CalendarGridBar", "#1e1e1e", "#e1e1e1"},
    {ColorRole::CalendarGridBarText, "CalendarGridBarText", "white", "#333333"},
    {ColorRole::CalendarGridHover, "CalendarGridHover", "#333333", "#cccccc"},
    {ColorRole::CalendarGridDays, "CalendarGridDays", "#000000", "#ffffff"},
    {ColorRole::CalendarGridSelected, "CalendarGridSelected", "#333333", "#cce8ff"},
    {ColorRole::CalendarGridDisabled, "CalendarGridDisabled", "#555555", "#bbbbbb"},
    {ColorRole::CalendarWeekday, "CalendarWeekday", "#4caf50", "#4caf50"},
    {ColorRole::CalendarMarker, "CalendarMarker", "#ef5350", "#ef5350"},
    {ColorRole::CalendarHeading, "CalendarHeading", "#007acc", "#007acc"},
    {ColorRole::CalendarPageChecked, "CalendarPageChecked", "#007acc", "#007acc"},
    {ColorRole::CalendarFilledText, "CalendarFilledText", "white", "white"},
    {ColorRole::CalendarAddEvent, "CalendarAddEvent", "#ff9800", "#ff9800"},
    {ColorRole::CalendarAddEventText, "CalendarAddEventText", "#1a1a1a", "#1a1a1a"},
    {ColorRole::CalendarAddEventHover, "CalendarAddEventHover", "#ffa726", "#ffa726"},
    {ColorRole::CalendarBulletin, "CalendarBulletin", "#00695c", "#00695c"},
    {ColorRole::CalendarBulletinHover, "CalendarBulletinHover", "#00897b", "#00897b"},
    {ColorRole::CalendarDayPlanner, "CalendarDayPlanner", "#1565c0", "#1565c0"},
    {ColorRole::CalendarDayPlannerHover, "CalendarDayPlannerHover", "#1976d2", "#1976d2"},
    {ColorRole::CalendarPrayer, "CalendarPrayer", "#6a1b9a", "#6a1b9a"},
    {ColorRole::CalendarPrayerHover, "CalendarPrayerHover", "#7b1fa2", "#7b1fa2"},
    // AI panel: local model server and memory display
    {ColorRole::AiServerOutput, "AiServerOutput", "#8a8a8a", "#8a8a8a"},
    {ColorRole::AiMemoryWarning, "AiMemoryWarning", "#ff9800", "#ff9800"},
    {ColorRole::AiMemoryCritical, "AiMemoryCritical", "#f44336", "#f44336"},
    // Sync status indicator
    {ColorRole::SyncDotOff, "SyncDotOff", "#9e9e9e", "#9e9e9e"},
    {ColorRole::SyncDotSyncing, "SyncDotSyncing", "#29b6f6", "#29b6f6"},
    {ColorRole::SyncDotSynced, "SyncDotSynced", "#66bb6a", "#66bb6a"},
    {ColorRole::SyncDotOffline, "SyncDotOffline", "#ffb74d", "#ffb74d"},
    {ColorRole::SyncDotProblem, "SyncDotProblem", "#ef5350", "#ef5350"},
    // Sync settings page
    {ColorRole::SyncAccent, "SyncAccent", "#007acc", "#007acc"},
    {ColorRole::SyncGroupBorder, "SyncGroupBorder", "#444", "#444"},
    {ColorRole::SyncGroupTitle, "SyncGroupTitle", "#aaa", "#aaa"},
    {ColorRole::SyncPrimaryButtonText, "SyncPrimaryButtonText", "white", "white"},
    {ColorRole::SyncPrimaryButtonHover, "SyncPrimaryButtonHover", "#0062a3", "#0062a3"},
    {ColorRole::SyncPrimaryButtonDisabled, "SyncPrimaryButtonDisabled", "#555", "#555"},
    {ColorRole::SyncPrimaryButtonDisabledText, "SyncPrimaryButtonDisabledText", "#999", "#999"},
    {ColorRole::SyncNoteText, "SyncNoteText", "#888", "#888"},
    {ColorRole::SyncLink, "SyncLink", "#4fc3f7", "#4fc3f7"},
    {ColorRole::SyncErrorText, "SyncErrorText", "#e57373", "#e57373"},
    {ColorRole::SyncOkText, "SyncOkText", "#81c784", "#81c784"},
    {ColorRole::SyncFieldBackground, "SyncFieldBackground", "#222", "#ffffff"},
    {ColorRole::SyncFieldText, "SyncFieldText", "#eee", "#333"},
    {ColorRole::SyncFieldBorder, "SyncFieldBorder", "#444", "#ccc"},
    {ColorRole::SyncFieldDisabledText, "SyncFieldDisabledText", "#777", "#999"},
    {ColorRole::SyncButtonBackground, "SyncButtonBackground", "#333", "#ffffff"},
    {ColorRole::SyncButtonText, "SyncButtonText", "white", "#333"},
    {ColorRole::SyncButtonHover, "SyncButtonHover", "#007acc", "#f0f0f0"},
    {ColorRole::SyncButtonDisabledText, "SyncButtonDisabledText", "#777", "#aaa"},
    {ColorRole::SyncButtonDisabledBorder, "SyncButtonDisabledBorder", "#555", "#ccc"},
    {ColorRole::SyncBarBackground, "SyncBarBackground", "#333", "#e0e0e0"},
    {ColorRole::SyncListBackground, "SyncListBackground", "#222", "#ffffff"},
    {ColorRole::SyncListText, "SyncListText", "#ddd", "#333"},
    {ColorRole::SyncListBorder, "SyncListBorder", "#444", "#ccc"},
    {ColorRole::SyncListSelected, "SyncListSelected", "#094771", "#cce4f7"},
    {ColorRole::SyncListSelectedText, "SyncListSelectedText", "#fff", "#000"},
};

// Finds a role's row by walking the table in order, so each call costs up to one comparison per
// row. The returned pointer points into the static table and stays valid for the program's life.
const Entry* entryFor(ColorRole role)
{
    // In the shown code, the table's order matters only when a role or a name repeats.
    for (const Entry& e : kEntries)
        if (e.role == role)
            return &e;
    // No row for the role: both callers turn this into an empty string.
    return nullptr;
}

// A name-to-row index for fill(), so each placeholder is found by a hash lookup rather than by
// scanning the whole table.
const QHash<QString, const Entry*>& entriesByName()
{
    // A function-local static is initialized once, on the first call, and C++ makes that
    // initialization thread-safe; every later call returns the same hash.
    static const QHash<QString, const Entry*> byName = [] {
        QHash<QString, const Entry*> map;
        // QHash::insert replaces an existing key, so if two rows shared a name the later row would
        // win here. entryFor(), by contrast, returns the earlier row for a shared role.
        for (const Entry& e : kEntries)
            map.insert(QString::fromLatin1(e.name), &e);
        return map;
    }();
    // Returned by reference, so no copy of the hash is made per call.
    return byName;
}

// Shared by color() and fill() so that both choose the column the same way.
QString pick(const Entry& e, int theme)
{
    // Any theme value for which isLight is false falls to the dark column, including values no
    // theme uses. The literal is read as Latin-1, which covers the ASCII colour text in the table.
    return QString::fromLatin1(Themes::isLight(theme) ? e.light : e.dark);
}

} // namespace

namespace Palette {

// Example: ColorRole::WindowBackground gives "#f3f3f3" for a light theme and "#1e1e1e" for any
// other.
QString color(ColorRole role, int theme)
{
    const Entry* e = entryFor(role);
    // A role without a row gives an empty QString, not a fallback colour.
    return e ? pick(*e, theme) : QString();
}

QString roleName(ColorRole role)
{
    // Uses the same lookup as color() but returns the row's name, which is also the placeholder
    // text fill() accepts for this role: ColorRole::Accent gives "Accent", written as "{Accent}"
    // in a template.
    const Entry* e = entryFor(role);
    // Empty for a role without a row.
    return e ? QString::fromLatin1(e->name) : QString();
}

// Walks the template once, copying the text between matches unchanged and replacing each match.
// With a dark theme, "QLabel { color: {WindowText}; }" becomes "QLabel { color: #d4d4d4; }". The
// style sheet's own braces are untouched because "{ color: " holds characters other than letters.
QString fill(const QString& styleTemplate, int theme)
{
    // Compiled once, on the first call, and reused after that. The pattern needs one or more ASCII
    // letters and nothing else between braces, so "{}", "{Window Text}" and "{Role2}" are not
    // placeholders and pass through as plain text.
    static const QRegularExpression placeholder(QStringLiteral("\\{([A-Za-z]+)\\}"));
    QString result;
    // The result can end up longer or shorter than the template, since "#1e1e1e" is shorter than
    // "{WindowBackground}"; reserving the template's size only sets a starting capacity.
    result.reserve(styleTemplate.size());
    // The index just past the previous match; text from here up to the next match is copied
    // verbatim.
    qsizetype last = 0;
    // globalMatch yields non-overlapping matches from left to right, so last never moves
    // backwards.
    QRegularExpressionMatchIterator it = placeholder.globalMatch(styleTemplate);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies the plain text before this match; for a match at the very start of the template
        // this span is empty.
        result += QStringView(styleTemplate).mid(last, m.capturedStart() - last);
        // For an unknown name, QHash::value returns a default-constructed pointer, which is
        // nullptr, so a misspelled role reaches the else branch.
        const Entry* e = entriesByName().value(m.captured(1));
        if (e) {
            // Known role: the whole placeholder, braces included, is replaced by the theme's
            // literal.
            result += pick(*e, theme);
        } else {
            // The unknown name is logged once for each occurrence that fill() meets.
            qWarning() << "Unknown colour role in style sheet:" << m.captured(1);
            // capturedView() is the whole match with its braces, so "{NoSuchRole}" stays in the
            // output unchanged while the rest of the template is still filled.
            result += m.capturedView();
        }
        // Copying resumes after this placeholder's closing brace.
        last = m.capturedEnd();
    }
    // Appends the text after the last match, or the whole template when there was no match; an
    // empty template gives an empty result.
    result += QStringView(styleTemplate).mid(last);
    return result;
}

} // namespace Palette
