/*
 * Turns each ColorRole into colour text for the dark or the light theme, and fills style-sheet
 * templates that name roles in braces. Two tables give each theme's colours a short name, and
 * kEntries gives each role the word templates use for it plus, for each theme, either one of those
 * names or a literal colour. resolved() turns the whole list into two hashes on first use, and
 * color() (by role) and fill() (by name) read only those hashes. Three of the fragment builders
 * further down emit "{Role}" placeholders, so their output means nothing until fill() resolves it;
 * fill() then passes every finished sheet to withFocusRules.
 */
#include "palette.h"

#include "core/theme.h"

#include <QCalendarWidget>
#include <QDebug>
#include <QHash>
#include <QRegularExpression>
#include <QTextCharFormat>

#include <iterator>

namespace {

// One short colour name and the colour text it stands for. Both are string literals, so the tables
// are plain constant data, read only when resolved() builds its hashes.
struct NamedColor {
    // The word kEntries uses; it is matched with an exact, case-sensitive compare, so "Text" would
    // not find "text".
    const char* name;
    // Colour text handed to style sheets unchanged, so it has to be something a Qt style sheet
    // accepts as a colour.
    const char* value;
};

// The dark theme's colours, each named once.
const NamedColor kDarkColors[] = {
    {"brightText", "#ffffff"},
    {"border", "#444444"},
    {"raised", "#333333"},
    {"accent", "#007acc"},
    {"base", "#1e1e1e"},
    {"mutedText", "#888888"},
    {"text", "#d4d4d4"},
    {"inputBase", "#252526"},
    {"panel", "#2d2d2d"},
    {"softText", "#cccccc"},
    {"strongBorder", "#555555"},
    {"link", "#569cd6"},
    {"warning", "#ff9800"},
    {"divider", "#3d3d3d"},
    {"dimText", "#aaaaaa"},
    {"card", "#2a2a2a"},
    {"accentPressed", "#0062a3"},
    {"selection", "#094771"},
    {"inputBorder", "#3e3e42"},
    {"black", "#000000"},
    {"danger", "#f44336"},
    {"success", "#4caf50"},
    {"deepPanel", "#222222"},
    {"scrollHandle", "#37373d"},
    {"stop", "#e74c3c"},
    {"deepBase", "#1a1a1a"},
    {"lightText", "#dddddd"},
    {"hover", "#3a3a3a"},
    {"faintText", "#666666"},
    {"paleText", "#eeeeee"},
    {"signal", "#00ff00"},
    {"listHover", "#2a2d2e"},
    {"disabledText", "#777777"},
};

// The light theme's colours, each named once.
const NamedColor kLightColors[] = {
    {"paper", "#ffffff"},
    {"text", "#333333"},
    {"border", "#cccccc"},
    {"accent", "#007acc"},
    {"darkBorder", "#444444"},
    {"mutedText", "#888888"},
    {"strongText", "#000000"},
    {"surface", "#e1e1e1"},
    {"base", "#f3f3f3"},
    {"darkLink", "#569cd6"},
    {"warning", "#ff9800"},
    {"accentPressed", "#0062a3"},
    {"dimText", "#aaaaaa"},
    {"darkBase", "#1e1e1e"},
    {"strongBorder", "#555555"},
    {"secondaryText", "#666666"},
    {"darkText", "#d4d4d4"},
    {"hover", "#d1d1d1"},
    {"danger", "#f44336"},
    {"selection", "#cce8ff"},
    {"success", "#4caf50"},
    {"paleBase", "#f5f5f5"},
    {"stop", "#e74c3c"},
    {"darkInput", "#252526"},
    {"faintText", "#999999"},
    {"darkCard", "#2a2a2a"},
    {"darkPanel", "#2d2d2d"},
    {"softSurface", "#e0e0e0"},
    {"hoverBase", "#f0f0f0"},
    // Darker kin of the shared hues, for text on the light surfaces.
    {"deepSuccess", "#2b792f"},
    {"deepDanger", "#c62828"},
    {"deepWarning", "#a65400"},
};

// A role's colour in each theme: a name from that theme's list above, or a
// literal ("#" first) for a colour fewer than three roles use.
struct Entry {
    // Key of byRole, as its int value; color() finds the row only through it.
    ColorRole role;
    // Key of byName and the word a template writes between braces. fill() matches only letters
    // there, so a name holding a digit or underscore could never be reached from a template. It
    // must also differ from every other row's name, or the later row replaces the earlier one in
    // byName.
    const char* name;
    // Resolved against kDarkColors only: a word that names a light colour but no dark one falls
    // through to a warning and is passed on as written.
    const char* dark;
    // Resolved against kLightColors only. The same word may mean different colours in the two
    // themes: "text" is "#d4d4d4" in the dark list and "#333333" in the light one.
    const char* light;
};

// Read once, in order, by resolved(); order decides nothing except when a role or name appears
// twice, where the later row wins. A role left out makes color() return an empty string and leaves
// its placeholder unreplaced in fill(). Light cells that use names such as "darkBase", "darkText"
// or "darkInput" give a role its dark-theme colour in the light theme too, which is how the groups
// marked as one dark look in every theme keep it.
const Entry kEntries[] = {
    {ColorRole::WindowBackground, "WindowBackground", "base", "base"},
    {ColorRole::WindowText, "WindowText", "text", "text"},
    {ColorRole::MenuBarBackground, "MenuBarBackground", "raised", "surface"},
    {ColorRole::MenuBarText, "MenuBarText", "brightText", "strongText"},
    {ColorRole::MenuBarSelected, "MenuBarSelected", "border", "hover"},
    {ColorRole::MenuBackground, "MenuBackground", "raised", "paper"},
    {ColorRole::MenuText, "MenuText", "brightText", "strongText"},
    {ColorRole::MenuBorder, "MenuBorder", "border", "border"},
    {ColorRole::MenuSelectedText, "MenuSelectedText", "brightText", "paper"},
    // The current entry of a list that drops down (combo boxes, calendars).
    {ColorRole::PopupSelected, "PopupSelected", "selection", "selection"},
    {ColorRole::PopupSelectedText, "PopupSelectedText", "brightText", "strongText"},
    {ColorRole::TabBackground, "TabBackground", "panel", "surface"},
    {ColorRole::TabText, "TabText", "dimText", "strongBorder"},
    {ColorRole::TabBorder, "TabBorder", "divider", "border"},
    {ColorRole::SelectedTabText, "SelectedTabText", "brightText", "strongText"},
    {ColorRole::SplitterHandle, "SplitterHandle", "raised", "border"},
    {ColorRole::ButtonBackground, "ButtonBackground", "raised", "surface"},
    {ColorRole::ButtonText, "ButtonText", "brightText", "strongText"},
    {ColorRole::ButtonBorder, "ButtonBorder", "border", "border"},
    {ColorRole::ButtonHover, "ButtonHover", "border", "hover"},
    {ColorRole::InputBackground, "InputBackground", "inputBase", "paper"},
    {ColorRole::InputText, "InputText", "brightText", "strongText"},
    {ColorRole::InputBorder, "InputBorder", "inputBorder", "border"},
    {ColorRole::ScrollHandle, "ScrollHandle", "scrollHandle", "border"},
    {ColorRole::ToolTipBackground, "ToolTipBackground", "panel", "paper"},
    {ColorRole::ToolTipText, "ToolTipText", "brightText", "strongText"},
    {ColorRole::ToolTipBorder, "ToolTipBorder", "inputBorder", "border"},
    {ColorRole::Accent, "Accent", "accent", "accent"},
    {ColorRole::CornerButtonText, "CornerButtonText", "mutedText", "secondaryText"},
    {ColorRole::CornerButtonHover, "CornerButtonHover", "border", "hover"},
    {ColorRole::CornerButtonHoverText, "CornerButtonHoverText", "brightText", "strongText"},
    {ColorRole::ProgressBackground, "ProgressBackground", "raised", "text"},
    {ColorRole::ProgressBorder, "ProgressBorder", "border", "darkBorder"},
    {ColorRole::ProgressText, "ProgressText", "brightText", "paper"},

    {ColorRole::PageBackground, "PageBackground", "base", "base"},
    {ColorRole::PageText, "PageText", "brightText", "text"},
    {ColorRole::PageLink, "PageLink", "link", "accentPressed"},
    {ColorRole::VerseNumber, "VerseNumber", "mutedText", "#6f6f6f"},
    {ColorRole::VerseNumberLink, "VerseNumberLink", "mutedText", "#6f6f6f"},
    {ColorRole::PageRule, "PageRule", "raised", "border"},
    {ColorRole::SearchMark, "SearchMark", "#ffd700", "#ffd700"},
    {ColorRole::DefaultHighlight, "DefaultHighlight", "#ffd700", "#ffd700"},
    {ColorRole::SearchMarkText, "SearchMarkText", "black", "strongText"},
    {ColorRole::ReaderPanelBackground, "ReaderPanelBackground", "base", "paper"},
    {ColorRole::ReaderPanelBorder, "ReaderPanelBorder", "raised", "border"},
    {ColorRole::ReaderStripBackground, "ReaderStripBackground", "panel", "surface"},
    {ColorRole::ReaderStripBorder, "ReaderStripBorder", "border", "border"},
    {ColorRole::ReaderStripText, "ReaderStripText", "softText", "text"},
    {ColorRole::ReaderSideHeaderBorder, "ReaderSideHeaderBorder", "divider", "border"},
    {ColorRole::ReaderSideTabBackground, "ReaderSideTabBackground", "panel", "surface"},
    {ColorRole::ReaderSideTabText, "ReaderSideTabText", "mutedText", "secondaryText"},
    {ColorRole::ReaderSideTabSelected, "ReaderSideTabSelected", "base", "paper"},
    {ColorRole::ReaderSideTabSelectedText, "ReaderSideTabSelectedText", "brightText", "strongText"},
    {ColorRole::StopButton, "StopButton", "stop", "stop"},
    {ColorRole::StopButtonHover, "StopButtonHover", "#c0392b", "#c0392b"},
    {ColorRole::CloseButtonText, "CloseButtonText", "mutedText", "mutedText"},
    {ColorRole::CloseButtonHover, "CloseButtonHover", "#e81123", "#e81123"},
    {ColorRole::WarningStripBackground, "WarningStripBackground", "#5a1d1d", "#fde7e7"},
    {ColorRole::WarningStripText, "WarningStripText", "#f48771", "#a31515"},
    {ColorRole::PreviewBackground, "PreviewBackground", "inputBase", "darkInput"},
    {ColorRole::PreviewText, "PreviewText", "text", "darkText"},
    {ColorRole::PreviewBorder, "PreviewBorder", "inputBorder", "#3e3e42"},
    {ColorRole::PreviewTitle, "PreviewTitle", "link", "darkLink"},

    {ColorRole::RailBackground, "RailBackground", "#242424", "surface"},
    {ColorRole::RailBorder, "RailBorder", "deepBase", "border"},
    {ColorRole::RailIcon, "RailIcon", "#dcdcdc", "darkBorder"},
    {ColorRole::FlatButtonText, "FlatButtonText", "#999999", "faintText"},
    {ColorRole::FlatButtonHover, "FlatButtonHover", "raised", "text"},
    {ColorRole::FlatButtonHoverText, "FlatButtonHoverText", "lightText", "#dddddd"},
    {ColorRole::FlatButtonChecked, "FlatButtonChecked", "hover", "#3a3a3a"},
    {ColorRole::FlatButtonCheckedText, "FlatButtonCheckedText", "brightText", "paper"},
    {ColorRole::RailButtonTop, "RailButtonTop", "#3c3c3c", "paper"},
    {ColorRole::RailButtonBottom, "RailButtonBottom", "card", "#e6e6e6"},
    {ColorRole::RailButtonBorder, "RailButtonBorder", "#484848", "#c2c2c2"},
    {ColorRole::RailButtonShadow, "RailButtonShadow", "#141414", "#a3a3a3"},
    {ColorRole::RailButtonText, "RailButtonText", "dimText", "darkBorder"},
    {ColorRole::RailButtonHoverTop, "RailButtonHoverTop", "#4c4c4c", "paper"},
    {ColorRole::RailButtonHoverBottom, "RailButtonHoverBottom", "#323232", "#dedede"},
    {ColorRole::RailButtonHoverText, "RailButtonHoverText", "brightText", "darkBorder"},
    {ColorRole::RailButtonCheckedTop, "RailButtonCheckedTop", "#1a2332", "#e0f0ff"},
    {ColorRole::RailButtonCheckedBottom, "RailButtonCheckedBottom", "#0f1520", "#cce5ff"},
    {ColorRole::RailButtonCheckedText, "RailButtonCheckedText", "brightText", "#003a5c"},
    {ColorRole::SidebarPanelBackground, "SidebarPanelBackground", "base", "base"},
    {ColorRole::SidebarPanelText, "SidebarPanelText", "text", "strongText"},
    {ColorRole::TreeBackground, "TreeBackground", "inputBase", "paper"},
    {ColorRole::TreeText, "TreeText", "softText", "text"},
    {ColorRole::TreeGroupText, "TreeGroupText", "link", "accentPressed"},
    {ColorRole::HidePanelBackground, "HidePanelBackground", "raised", "text"},
    {ColorRole::HidePanelText, "HidePanelText", "dimText", "dimText"},
    {ColorRole::HidePanelHover, "HidePanelHover", "border", "darkBorder"},
    {ColorRole::HidePanelHoverText, "HidePanelHoverText", "brightText", "paper"},
    {ColorRole::ChooserBackground, "ChooserBackground", "raised", "paper"},
    {ColorRole::ChooserText, "ChooserText", "brightText", "text"},
    {ColorRole::ChooserBorder, "ChooserBorder", "border", "border"},
    {ColorRole::ChooserSelection, "ChooserSelection", "border", "selection"},

    {ColorRole::MutedText, "MutedText", "mutedText", "mutedText"},
    {ColorRole::RecoveryNoteText, "RecoveryNoteText", "mutedText", "secondaryText"},
    {ColorRole::RecoverySelected, "RecoverySelected", "selection", "selection"},
    {ColorRole::RecoverySelectedText, "RecoverySelectedText", "brightText", "strongText"},
    {ColorRole::AboutText, "AboutText", "softText", "secondaryText"},
    {ColorRole::AboutLink, "AboutLink", "warning", "deepWarning"},
    {ColorRole::SyncOff, "SyncOff", "mutedText", "mutedText"},
    {ColorRole::EditorBackground, "EditorBackground", "base", "paper"},
    {ColorRole::EditorText, "EditorText", "text", "#222222"},

    // Event and prayer-request dialogs
    {ColorRole::RecordDialogBackground, "RecordDialogBackground", "base", "darkBase"},
    {ColorRole::RecordDialogText, "RecordDialogText", "text", "darkText"},
    {ColorRole::RecordDialogFieldBackground, "RecordDialogFieldBackground", "card", "darkCard"},
    {ColorRole::RecordDialogFieldText, "RecordDialogFieldText", "brightText", "paper"},
    {ColorRole::RecordDialogFieldBorder, "RecordDialogFieldBorder", "border", "darkBorder"},
    {ColorRole::RecordDialogButton, "RecordDialogButton", "accentPressed", "accentPressed"},
    {ColorRole::RecordDialogButtonText, "RecordDialogButtonText", "brightText", "paper"},
    {ColorRole::RecordDialogButtonHover, "RecordDialogButtonHover", "selection", "accentPressed"},
    // Sermon Builder
    {ColorRole::SermonTab, "SermonTab", "panel", "surface"},
    {ColorRole::SermonTabText, "SermonTabText", "dimText", "strongBorder"},
    {ColorRole::SermonSelectedTab, "SermonSelectedTab", "divider", "base"},
    {ColorRole::SermonSelectedTabText, "SermonSelectedTabText", "brightText", "strongText"},
    {ColorRole::SermonSelectedTabBorder, "SermonSelectedTabBorder", "link", "accent"},
    {ColorRole::SermonToolBar, "SermonToolBar", "raised", "surface"},
    {ColorRole::SermonToolBarBorder, "SermonToolBarBorder", "border", "border"},
    {ColorRole::SermonCard, "SermonCard", "panel", "paper"},
    {ColorRole::SermonCardBorder, "SermonCardBorder", "divider", "border"},
    {ColorRole::SermonTitleText, "SermonTitleText", "brightText", "accent"},
    {ColorRole::ManuscriptBackground, "ManuscriptBackground", "base", "paper"},
    {ColorRole::ManuscriptText, "ManuscriptText", "brightText", "text"},
    {ColorRole::ManuscriptBorder, "ManuscriptBorder", "divider", "border"},
    {ColorRole::SermonFieldBackground, "SermonFieldBackground", "divider", "paper"},
    {ColorRole::SermonFieldText, "SermonFieldText", "softText", "text"},
    {ColorRole::SermonFieldBorder, "SermonFieldBorder", "divider", "border"},
    {ColorRole::SermonIconInk, "SermonIconInk", "#e6e6e6", "#3d3d3d"},
    {ColorRole::SermonTextColorSwatch, "SermonTextColorSwatch", "stop", "stop"},
    {ColorRole::SermonHighlightSwatch, "SermonHighlightSwatch", "#f1c40f", "#f1c40f"},
    {ColorRole::SermonHighlightInk, "SermonHighlightInk", "panel", "darkPanel"},
    {ColorRole::SermonCheckedButton, "SermonCheckedButton", "#4a4a4a", "#cfcfcf"},

    // Preparation sheet
    {ColorRole::PrepBackground, "PrepBackground", "base", "base"},
    {ColorRole::PrepText, "PrepText", "text", "text"},
    {ColorRole::PrepHeading, "PrepHeading", "link", "accent"},
    {ColorRole::PrepOutlineText, "PrepOutlineText", "text", "text"},
    {ColorRole::PrepOutlineBorder, "PrepOutlineBorder", "raised", "border"},
    {ColorRole::PrepFieldBackground, "PrepFieldBackground", "panel", "paper"},
    {ColorRole::PrepFieldText, "PrepFieldText", "brightText", "text"},
    {ColorRole::PrepFieldBorder, "PrepFieldBorder", "divider", "border"},
    {ColorRole::PrepCaption, "PrepCaption", "#ce9178", "#ce9178"},
    {ColorRole::PrepGroupBorder, "PrepGroupBorder", "raised", "text"},
    {ColorRole::PrepButton, "PrepButton", "accent", "accent"},
    {ColorRole::PrepButtonHover, "PrepButtonHover", "accentPressed", "accentPressed"},
    {ColorRole::PrepButtonText, "PrepButtonText", "brightText", "paper"},

    // Sermon library dialog: follows no theme.
    {ColorRole::SermonLibraryBackground, "SermonLibraryBackground", "base", "darkBase"},
    {ColorRole::SermonLibraryText, "SermonLibraryText", "text", "darkText"},
    {ColorRole::SermonLibrarySearchBackground, "SermonLibrarySearchBackground", "card", "darkCard"},
    {ColorRole::SermonLibrarySearchText, "SermonLibrarySearchText", "brightText", "paper"},
    {ColorRole::SermonLibrarySearchBorder, "SermonLibrarySearchBorder", "border", "darkBorder"},
    {ColorRole::SermonLibraryCountText, "SermonLibraryCountText", "mutedText", "mutedText"},
    {ColorRole::SermonLibraryListBackground, "SermonLibraryListBackground", "inputBase", "darkInput"},
    {ColorRole::SermonLibraryListText, "SermonLibraryListText", "brightText", "paper"},
    {ColorRole::SermonLibraryListBorder, "SermonLibraryListBorder", "raised", "text"},
    {ColorRole::SermonLibraryListSelected, "SermonLibraryListSelected", "selection", "#094771"},
    {ColorRole::SermonLibraryButtonBackground, "SermonLibraryButtonBackground", "raised", "text"},
    {ColorRole::SermonLibraryButtonHover, "SermonLibraryButtonHover", "border", "darkBorder"},
    {ColorRole::SermonLibraryButtonText, "SermonLibraryButtonText", "brightText", "paper"},
    {ColorRole::SermonLibraryButtonBorder, "SermonLibraryButtonBorder", "strongBorder", "strongBorder"},
    {ColorRole::SermonLibraryRemoveText, "SermonLibraryRemoveText", "warning", "warning"},
    {ColorRole::SermonLibraryOpenBackground, "SermonLibraryOpenBackground", "accent", "accent"},
    {ColorRole::SermonLibraryOpenHover, "SermonLibraryOpenHover", "accentPressed", "accentPressed"},
    // AI chat panel
    {ColorRole::AiStatusOnline, "AiStatusOnline", "#2e7d32", "#2e7d32"},
    {ColorRole::AiStatusStopped, "AiStatusStopped", "#c62828", "deepDanger"},
    {ColorRole::AiStatusStarting, "AiStatusStarting", "#ffeb3b", "#ffeb3b"},
    {ColorRole::AiStatusRunning, "AiStatusRunning", "success", "success"},
    {ColorRole::AiStatusText, "AiStatusText", "brightText", "paper"},
    {ColorRole::AiStatusStartingText, "AiStatusStartingText", "black", "strongText"},
    {ColorRole::AiStatusLabelText, "AiStatusLabelText", "brightText", "text"},
    {ColorRole::AiRamText, "AiRamText", "mutedText", "secondaryText"},
    {ColorRole::AiContextIdle, "AiContextIdle", "mutedText", "secondaryText"},
    {ColorRole::AiContextActive, "AiContextActive", "link", "accentPressed"},
    {ColorRole::AiChatBackground, "AiChatBackground", "inputBase", "paper"},
    {ColorRole::AiChatText, "AiChatText", "softText", "text"},
    {ColorRole::AiChatBorder, "AiChatBorder", "divider", "border"},
    {ColorRole::AiInputBackground, "AiInputBackground", "#3c3c3c", "paper"},
    {ColorRole::AiInputText, "AiInputText", "brightText", "text"},
    {ColorRole::AiInputBorder, "AiInputBorder", "strongBorder", "border"},
    {ColorRole::AiSendButton, "AiSendButton", "accent", "accent"},
    {ColorRole::AiSendButtonText, "AiSendButtonText", "brightText", "paper"},
    {ColorRole::AiSendButtonHover, "AiSendButtonHover", "accentPressed", "accentPressed"},
    {ColorRole::AiSendButtonDisabled, "AiSendButtonDisabled", "hover", "#c8c8c8"},
    {ColorRole::AiSendButtonDisabledText, "AiSendButtonDisabledText", "disabledText", "#808080"},
    {ColorRole::AiCopyButtonBackground, "AiCopyButtonBackground", "raised", "surface"},
    {ColorRole::AiCopyButtonText, "AiCopyButtonText", "softText", "text"},
    {ColorRole::AiCopyButtonBorder, "AiCopyButtonBorder", "border", "border"},
    {ColorRole::AiCopyButtonHover, "AiCopyButtonHover", "border", "hover"},
    {ColorRole::AiClearButtonBackground, "AiClearButtonBackground", "strongBorder", "hover"},
    {ColorRole::AiClearButtonText, "AiClearButtonText", "brightText", "text"},
    {ColorRole::AiClearButtonBorder, "AiClearButtonBorder", "faintText", "border"},
    {ColorRole::AiClearButtonHover, "AiClearButtonHover", "faintText", "#c1c1c1"},
    {ColorRole::AiChatReady, "AiChatReady", "success", "deepSuccess"},
    {ColorRole::AiChatNoteText, "AiChatNoteText", "dimText", "secondaryText"},
    {ColorRole::AiChatNoteBackground, "AiChatNoteBackground", "panel", "hoverBase"},
    {ColorRole::AiChatError, "AiChatError", "#e57373", "deepDanger"},
    {ColorRole::AiChatExampleTitle, "AiChatExampleTitle", "paleText", "text"},
    {ColorRole::AiChatExample, "AiChatExample", "#add8e6", "accentPressed"},
    {ColorRole::AiChatWarningBackground, "AiChatWarningBackground", "#3e2723", "#fff3e0"},
    {ColorRole::AiChatWarningBorder, "AiChatWarningBorder", "danger", "danger"},
    {ColorRole::AiChatWarningText, "AiChatWarningText", "#ffcc80", "deepWarning"},
    {ColorRole::AiChatMuted, "AiChatMuted", "dimText", "secondaryText"},
    {ColorRole::AiChatErrorBoxBackground, "AiChatErrorBoxBackground", "#331111", "#fdecea"},
    {ColorRole::AiChatErrorBoxBorder, "AiChatErrorBoxBorder", "#662222", "#e57373"},
    {ColorRole::AiChatTransferNote, "AiChatTransferNote", "dimText", "secondaryText"},
    {ColorRole::AiChatLink, "AiChatLink", "link", "accentPressed"},
    {ColorRole::AiChatReplyText, "AiChatReplyText", "#e0e0e0", "text"},
    // Study panels: word study, commentary and dictionary
    {ColorRole::StudyPageBackground, "StudyPageBackground", "base", "paper"},
    {ColorRole::StudyPageText, "StudyPageText", "brightText", "text"},
    {ColorRole::StudyLink, "StudyLink", "link", "accent"},
    {ColorRole::StudyLexiconBackground, "StudyLexiconBackground", "inputBase", "base"},
    {ColorRole::StudyLexiconBorder, "StudyLexiconBorder", "border", "darkBorder"},
    {ColorRole::StudyRedLetter, "StudyRedLetter", "stop", "stop"},
    {ColorRole::StudyChooserBackground, "StudyChooserBackground", "panel", "hoverBase"},
    {ColorRole::StudyChooserBorder, "StudyChooserBorder", "strongBorder", "strongBorder"},
    {ColorRole::DictionaryFieldBackground, "DictionaryFieldBackground", "raised", "paper"},
    {ColorRole::DictionaryFieldText, "DictionaryFieldText", "brightText", "text"},
    {ColorRole::DictionaryFieldBorder, "DictionaryFieldBorder", "border", "border"},
    {ColorRole::DictionaryViewBackground, "DictionaryViewBackground", "inputBase", "paper"},
    {ColorRole::DictionaryViewText, "DictionaryViewText", "softText", "text"},
    {ColorRole::DictionaryLink, "DictionaryLink", "link", "darkLink"},
    // Day planner
    {ColorRole::PlannerBackground, "PlannerBackground", "inputBase", "paper"},
    {ColorRole::PlannerText, "PlannerText", "text", "text"},
    {ColorRole::PlannerBorder, "PlannerBorder", "border", "border"},
    {ColorRole::PlannerSelection, "PlannerSelection", "selection", "selection"},
    {ColorRole::PlannerHeader, "PlannerHeader", "panel", "#e8e8e8"},
    {ColorRole::PlannerSectionTitle, "PlannerSectionTitle", "link", "accentPressed"},
    {ColorRole::PlannerHint, "PlannerHint", "mutedText", "secondaryText"},
    // Bulletin builder
    {ColorRole::BulletinBackground, "BulletinBackground", "base", "paleBase"},
    {ColorRole::BulletinText, "BulletinText", "text", "text"},
    {ColorRole::BulletinInputBackground, "BulletinInputBackground", "card", "paper"},
    {ColorRole::BulletinBorder, "BulletinBorder", "border", "border"},
    {ColorRole::BulletinSelected, "BulletinSelected", "selection", "selection"},

    {ColorRole::SettingsBackground, "SettingsBackground", "base", "base"},
    {ColorRole::SettingsText, "SettingsText", "text", "text"},
    {ColorRole::SettingsTitle, "SettingsTitle", "accent", "accent"},
    {ColorRole::SettingsGroupBorder, "SettingsGroupBorder", "border", "darkBorder"},
    {ColorRole::SettingsGroupText, "SettingsGroupText", "dimText", "secondaryText"},
    {ColorRole::SettingsFieldBackground, "SettingsFieldBackground", "raised", "paper"},
    {ColorRole::SettingsFieldText, "SettingsFieldText", "brightText", "text"},
    {ColorRole::SettingsFieldBorder, "SettingsFieldBorder", "strongBorder", "border"},
    {ColorRole::SettingsCheckText, "SettingsCheckText", "softText", "text"},
    {ColorRole::SettingsHintText, "SettingsHintText", "mutedText", "secondaryText"},
    {ColorRole::SettingsHardwareText, "SettingsHardwareText", "mutedText", "secondaryText"},
    {ColorRole::SettingsVersionText, "SettingsVersionText", "signal", "accentPressed"},
    {ColorRole::SettingsRecommendText, "SettingsRecommendText", "link", "accentPressed"},
    {ColorRole::SettingsWarningText, "SettingsWarningText", "warning", "deepDanger"},
    {ColorRole::SettingsCriticalText, "SettingsCriticalText", "danger", "deepDanger"},
    {ColorRole::SettingsSlowText, "SettingsSlowText", "warning", "deepWarning"},
    {ColorRole::SettingsBetaText, "SettingsBetaText", "warning", "deepWarning"},
    {ColorRole::SettingsComboBackground, "SettingsComboBackground", "raised", "paper"},
    {ColorRole::SettingsComboText, "SettingsComboText", "brightText", "text"},
    {ColorRole::SettingsComboBorder, "SettingsComboBorder", "strongBorder", "border"},
    {ColorRole::SettingsModelBackground, "SettingsModelBackground", "deepPanel", "paper"},
    {ColorRole::SettingsModelText, "SettingsModelText", "brightText", "text"},
    {ColorRole::SettingsModelBorder, "SettingsModelBorder", "border", "border"},
    {ColorRole::SettingsKeyBackground, "SettingsKeyBackground", "deepPanel", "paper"},
    {ColorRole::SettingsKeyText, "SettingsKeyText", "signal", "text"},
    {ColorRole::SettingsKeyBorder, "SettingsKeyBorder", "border", "border"},
    {ColorRole::SettingsKeyLink, "SettingsKeyLink", "link", "accentPressed"},
    {ColorRole::SettingsFetchBackground, "SettingsFetchBackground", "raised", "paper"},
    {ColorRole::SettingsFetchText, "SettingsFetchText", "warning", "deepWarning"},
    {ColorRole::SettingsFetchHover, "SettingsFetchHover", "border", "hoverBase"},
    {ColorRole::SettingsRecommendButton, "SettingsRecommendButton", "raised", "paper"},
    {ColorRole::SettingsRecommendButtonText, "SettingsRecommendButtonText", "#4fc3f7", "accentPressed"},
    {ColorRole::SettingsRecommendButtonHoverText, "SettingsRecommendButtonHoverText", "brightText", "paper"},
    {ColorRole::SettingsGetModelsBackground, "SettingsGetModelsBackground", "border", "accent"},
    {ColorRole::SettingsGetModelsText, "SettingsGetModelsText", "paleText", "paper"},
    {ColorRole::SettingsGetModelsBorder, "SettingsGetModelsBorder", "strongBorder", "accent"},
    {ColorRole::SettingsGetModelsHover, "SettingsGetModelsHover", "strongBorder", "accentPressed"},
    {ColorRole::SettingsUpdateBackground, "SettingsUpdateBackground", "raised", "paper"},
    {ColorRole::SettingsUpdateText, "SettingsUpdateText", "brightText", "text"},
    {ColorRole::SettingsUpdateBorder, "SettingsUpdateBorder", "accent", "accent"},
    {ColorRole::SettingsUpdateHover, "SettingsUpdateHover", "accent", "hoverBase"},
    {ColorRole::SettingsSaveBackground, "SettingsSaveBackground", "accent", "accent"},
    {ColorRole::SettingsSaveText, "SettingsSaveText", "brightText", "paper"},
    {ColorRole::SettingsSaveHover, "SettingsSaveHover", "accentPressed", "accentPressed"},
    {ColorRole::SettingsPaneBorder, "SettingsPaneBorder", "border", "border"},
    {ColorRole::SettingsPageTab, "SettingsPageTab", "card", "#e6e6e6"},
    {ColorRole::SettingsPageTabText, "SettingsPageTabText", "dimText", "strongBorder"},
    {ColorRole::SettingsPageTabSelected, "SettingsPageTabSelected", "base", "base"},
    {ColorRole::SettingsPageTabSelectedText, "SettingsPageTabSelectedText", "#4fc3f7", "accentPressed"},
    {ColorRole::SettingsPageTabHover, "SettingsPageTabHover", "raised", "#ededed"},
    {ColorRole::SettingsOfferFast, "SettingsOfferFast", "success", "deepSuccess"},
    {ColorRole::SettingsOfferStandard, "SettingsOfferStandard", "warning", "deepWarning"},
    // Global search
    {ColorRole::SearchTitle, "SearchTitle", "link", "accentPressed"},
    {ColorRole::SearchStatusText, "SearchStatusText", "dimText", "secondaryText"},
    {ColorRole::SearchChooserBackground, "SearchChooserBackground", "raised", "paper"},
    {ColorRole::SearchChooserText, "SearchChooserText", "brightText", "text"},
    {ColorRole::SearchChooserBorder, "SearchChooserBorder", "border", "border"},
    {ColorRole::SearchFieldBackground, "SearchFieldBackground", "inputBase", "paper"},
    {ColorRole::SearchFieldText, "SearchFieldText", "brightText", "text"},
    {ColorRole::SearchFieldBorder, "SearchFieldBorder", "border", "border"},
    {ColorRole::SearchListBackground, "SearchListBackground", "base", "paper"},
    {ColorRole::SearchListBorder, "SearchListBorder", "raised", "border"},
    {ColorRole::SearchListText, "SearchListText", "text", "text"},
    {ColorRole::SearchItemBorder, "SearchItemBorder", "panel", "#eeeeee"},
    {ColorRole::SearchItemHover, "SearchItemHover", "listHover", "#f9f9f9"},
    {ColorRole::SearchItemSelected, "SearchItemSelected", "scrollHandle", "surface"},
    {ColorRole::SearchItemSelectedBorder, "SearchItemSelectedBorder", "accent", "accent"},
    {ColorRole::SearchTooltipBackground, "SearchTooltipBackground", "inputBase", "paper"},
    {ColorRole::SearchTooltipText, "SearchTooltipText", "text", "text"},
    {ColorRole::SearchTooltipBorder, "SearchTooltipBorder", "inputBorder", "border"},
    {ColorRole::SearchTooltipTitle, "SearchTooltipTitle", "link", "darkLink"},
    // My Notes
    {ColorRole::NotesBackground, "NotesBackground", "base", "paleBase"},
    {ColorRole::NotesText, "NotesText", "text", "text"},
    {ColorRole::NotesFieldBackground, "NotesFieldBackground", "card", "paper"},
    {ColorRole::NotesBorder, "NotesBorder", "border", "border"},
    {ColorRole::NotesListBackground, "NotesListBackground", "inputBase", "paper"},
    {ColorRole::NotesSelected, "NotesSelected", "selection", "selection"},
    {ColorRole::NotesTitle, "NotesTitle", "accent", "accent"},
    {ColorRole::NotesCountText, "NotesCountText", "mutedText", "secondaryText"},
    // My Library (one dark look in every theme)
    {ColorRole::LibraryAddButton, "LibraryAddButton", "accent", "accent"},
    {ColorRole::LibraryAddButtonHover, "LibraryAddButtonHover", "accentPressed", "accentPressed"},
    {ColorRole::LibraryButtonText, "LibraryButtonText", "brightText", "paper"},
    {ColorRole::LibraryTitle, "LibraryTitle", "link", "darkLink"},
    {ColorRole::LibrarySubtitle, "LibrarySubtitle", "mutedText", "mutedText"},
    {ColorRole::LibraryBackground, "LibraryBackground", "base", "darkBase"},
    {ColorRole::LibraryListBackground, "LibraryListBackground", "base", "darkBase"},
    {ColorRole::LibraryListBorder, "LibraryListBorder", "raised", "text"},
    {ColorRole::LibraryListText, "LibraryListText", "text", "darkText"},
    {ColorRole::LibraryItemBorder, "LibraryItemBorder", "panel", "darkPanel"},
    {ColorRole::LibraryItemHover, "LibraryItemHover", "listHover", "#2a2d2e"},
    {ColorRole::LibraryItemSelected, "LibraryItemSelected", "scrollHandle", "#37373d"},
    {ColorRole::LibraryItemSelectedBorder, "LibraryItemSelectedBorder", "accent", "accent"},
    {ColorRole::LibraryRefreshButton, "LibraryRefreshButton", "raised", "text"},
    {ColorRole::LibraryRefreshButtonHover, "LibraryRefreshButtonHover", "border", "darkBorder"},
    {ColorRole::LibraryRefreshButtonBorder, "LibraryRefreshButtonBorder", "border", "darkBorder"},
    {ColorRole::LibraryIconPage, "LibraryIconPage", "text", "darkText"},
    {ColorRole::LibraryIconPdf, "LibraryIconPdf", "#c0392b", "#c0392b"},
    {ColorRole::LibraryIconEpub, "LibraryIconEpub", "#2e8b57", "#2e8b57"},
    // Document reader (one dark look in every theme)
    {ColorRole::DocumentToolbarBackground, "DocumentToolbarBackground", "raised", "text"},
    {ColorRole::DocumentToolbarBorder, "DocumentToolbarBorder", "border", "darkBorder"},
    {ColorRole::DocumentTitleText, "DocumentTitleText", "softText", "border"},
    {ColorRole::DocumentButton, "DocumentButton", "border", "darkBorder"},
    {ColorRole::DocumentButtonHover, "DocumentButtonHover", "strongBorder", "strongBorder"},
    {ColorRole::DocumentButtonText, "DocumentButtonText", "brightText", "paper"},
    {ColorRole::DocumentPageLabel, "DocumentPageLabel", "dimText", "dimText"},
    {ColorRole::DocumentContentsBackground, "DocumentContentsBackground", "inputBase", "darkInput"},
    {ColorRole::DocumentContentsBorder, "DocumentContentsBorder", "raised", "text"},
    {ColorRole::DocumentContentsHeading, "DocumentContentsHeading", "link", "darkLink"},
    {ColorRole::DocumentContentsText, "DocumentContentsText", "softText", "border"},
    {ColorRole::DocumentContentsSeparator, "DocumentContentsSeparator", "raised", "text"},
    {ColorRole::DocumentContentsHover, "DocumentContentsHover", "listHover", "#2a2d2e"},
    {ColorRole::DocumentTextBackground, "DocumentTextBackground", "base", "darkBase"},
    {ColorRole::DocumentText, "DocumentText", "text", "darkText"},
    {ColorRole::DocumentPageBackground, "DocumentPageBackground", "hover", "#3a3a3a"},
    {ColorRole::DocumentBottomButton, "DocumentBottomButton", "raised", "text"},
    {ColorRole::DocumentBottomButtonBorder, "DocumentBottomButtonBorder", "border", "darkBorder"},
    // Bug reporter (follows the saved theme: dark or light)
    {ColorRole::BugReporterBackground, "BugReporterBackground", "base", "base"},
    {ColorRole::BugReporterText, "BugReporterText", "text", "text"},
    {ColorRole::BugReporterFieldBackground, "BugReporterFieldBackground", "inputBase", "paper"},
    {ColorRole::BugReporterFieldText, "BugReporterFieldText", "brightText", "text"},
    {ColorRole::BugReporterFieldBorder, "BugReporterFieldBorder", "inputBorder", "border"},
    {ColorRole::BugReporterScreenshotButton, "BugReporterScreenshotButton", "border", "darkBorder"},
    {ColorRole::BugReporterScreenshotButtonText, "BugReporterScreenshotButtonText", "softText", "border"},
    {ColorRole::BugReporterNoteText, "BugReporterNoteText", "mutedText", "secondaryText"},
    {ColorRole::BugReporterCaptured, "BugReporterCaptured", "signal", "#00ff00"},
    {ColorRole::BugReporterSubmit, "BugReporterSubmit", "accent", "accent"},
    {ColorRole::BugReporterSubmitText, "BugReporterSubmitText", "brightText", "paper"},
    {ColorRole::BugReporterDisabledButton, "BugReporterDisabledButton", "hover", "#d6d6d6"},
    {ColorRole::BugReporterDisabledButtonText, "BugReporterDisabledButtonText", "disabledText", "mutedText"},
    // Welcome video (always black)
    {ColorRole::WelcomeBackground, "WelcomeBackground", "black", "strongText"},
    {ColorRole::WelcomeText, "WelcomeText", "brightText", "paper"},
    {ColorRole::WelcomeButton, "WelcomeButton", "raised", "text"},
    {ColorRole::WelcomeButtonText, "WelcomeButtonText", "brightText", "paper"},
    {ColorRole::WelcomeButtonHover, "WelcomeButtonHover", "border", "darkBorder"},
    {ColorRole::WelcomeSliderHandle, "WelcomeSliderHandle", "accent", "accent"},
    {ColorRole::WelcomeControlBar, "WelcomeControlBar", "base", "darkBase"},
    {ColorRole::WelcomeStartButton, "WelcomeStartButton", "accent", "accent"},
    // Support prompt (always dark)
    {ColorRole::SupportBackground, "SupportBackground", "base", "darkBase"},
    {ColorRole::SupportText, "SupportText", "#e0e0e0", "softSurface"},
    {ColorRole::SupportMessageText, "SupportMessageText", "softText", "border"},
    {ColorRole::SupportHeading, "SupportHeading", "link", "darkLink"},
    {ColorRole::SupportCheckText, "SupportCheckText", "dimText", "dimText"},
    {ColorRole::SupportIndicator, "SupportIndicator", "raised", "text"},
    {ColorRole::SupportIndicatorBorder, "SupportIndicatorBorder", "strongBorder", "strongBorder"},
    {ColorRole::SupportIndicatorChecked, "SupportIndicatorChecked", "accent", "accent"},
    {ColorRole::SupportLaterButton, "SupportLaterButton", "raised", "text"},
    {ColorRole::SupportLaterText, "SupportLaterText", "lightText", "#dddddd"},
    {ColorRole::SupportLaterBorder, "SupportLaterBorder", "border", "darkBorder"},
    {ColorRole::SupportLaterHover, "SupportLaterHover", "border", "darkBorder"},
    {ColorRole::SupportGiveButton, "SupportGiveButton", "accent", "accent"},
    {ColorRole::SupportGiveText, "SupportGiveText", "brightText", "paper"},
    {ColorRole::SupportGiveHover, "SupportGiveHover", "#005999", "#005999"},
    // Help window (always dark, like its page)
    {ColorRole::HelpListBackground, "HelpListBackground", "deepBase", "#1a1a1a"},
    {ColorRole::HelpListBorder, "HelpListBorder", "raised", "text"},
    {ColorRole::HelpListText, "HelpListText", "softText", "border"},
    {ColorRole::HelpListHover, "HelpListHover", "card", "darkCard"},
    {ColorRole::HelpListSelected, "HelpListSelected", "accent", "accent"},
    {ColorRole::HelpListSelectedText, "HelpListSelectedText", "brightText", "paper"},
    {ColorRole::HelpPageBackground, "HelpPageBackground", "base", "darkBase"},
    // Slide builder
    {ColorRole::SlideBuilderBackground, "SlideBuilderBackground", "#1e1e2e", "paleBase"},
    {ColorRole::SlideBuilderText, "SlideBuilderText", "#cdd6f4", "text"},
    {ColorRole::SlideBuilderFieldBackground, "SlideBuilderFieldBackground", "#2a2a3c", "paper"},
    {ColorRole::SlideBuilderBorder, "SlideBuilderBorder", "#444466", "border"},
    {ColorRole::SlideBuilderPreviewBackground, "SlideBuilderPreviewBackground", "black", "strongText"},
    // Preaching calendar
    {ColorRole::CalendarBackground, "CalendarBackground", "base", "paleBase"},
    {ColorRole::CalendarText, "CalendarText", "text", "text"},
    {ColorRole::CalendarBase, "CalendarBase", "inputBase", "paper"},
    {ColorRole::CalendarBorder, "CalendarBorder", "border", "border"},
    {ColorRole::CalendarSelection, "CalendarSelection", "selection", "selection"},
    {ColorRole::CalendarGridBar, "CalendarGridBar", "base", "surface"},
    {ColorRole::CalendarGridBarText, "CalendarGridBarText", "brightText", "text"},
    {ColorRole::CalendarGridHover, "CalendarGridHover", "raised", "border"},
    {ColorRole::CalendarGridDays, "CalendarGridDays", "black", "paper"},
    {ColorRole::CalendarGridSelected, "CalendarGridSelected", "raised", "selection"},
    {ColorRole::CalendarGridDisabled, "CalendarGridDisabled", "mutedText", "secondaryText"},
    {ColorRole::CalendarWeekday, "CalendarWeekday", "success", "deepSuccess"},
    {ColorRole::CalendarMarker, "CalendarMarker", "#ef5350", "deepDanger"},
    {ColorRole::CalendarHeading, "CalendarHeading", "accent", "accent"},
    {ColorRole::CalendarPageChecked, "CalendarPageChecked", "accent", "accent"},
    {ColorRole::CalendarFilledText, "CalendarFilledText", "brightText", "paper"},
    {ColorRole::CalendarAddEvent, "CalendarAddEvent", "warning", "warning"},
    {ColorRole::CalendarAddEventText, "CalendarAddEventText", "deepBase", "#1a1a1a"},
    {ColorRole::CalendarAddEventHover, "CalendarAddEventHover", "#ffa726", "#ffa726"},
    {ColorRole::CalendarBulletin, "CalendarBulletin", "#00695c", "#00695c"},
    {ColorRole::CalendarBulletinHover, "CalendarBulletinHover", "#00897b", "#00897b"},
    {ColorRole::CalendarDayPlanner, "CalendarDayPlanner", "#1565c0", "#1565c0"},
    {ColorRole::CalendarDayPlannerHover, "CalendarDayPlannerHover", "#1976d2", "#1976d2"},
    {ColorRole::CalendarPrayer, "CalendarPrayer", "#6a1b9a", "#6a1b9a"},
    {ColorRole::CalendarPrayerHover, "CalendarPrayerHover", "#7b1fa2", "#7b1fa2"},
    // AI panel: local model server and memory display
    {ColorRole::AiServerOutput, "AiServerOutput", "dimText", "secondaryText"},
    {ColorRole::AiMemoryWarning, "AiMemoryWarning", "warning", "deepWarning"},
    {ColorRole::AiMemoryCritical, "AiMemoryCritical", "danger", "deepDanger"},
    // Sync status indicator
    {ColorRole::SyncDotOff, "SyncDotOff", "#9e9e9e", "#9e9e9e"},
    {ColorRole::SyncDotSyncing, "SyncDotSyncing", "#29b6f6", "#29b6f6"},
    {ColorRole::SyncDotSynced, "SyncDotSynced", "#66bb6a", "#66bb6a"},
    {ColorRole::SyncDotOffline, "SyncDotOffline", "#ffb74d", "#ffb74d"},
    {ColorRole::SyncDotProblem, "SyncDotProblem", "#ef5350", "#ef5350"},
    // Sync settings page
    {ColorRole::SyncAccent, "SyncAccent", "accent", "accent"},
    {ColorRole::SyncGroupBorder, "SyncGroupBorder", "border", "darkBorder"},
    {ColorRole::SyncTitle, "SyncTitle", "link", "accentPressed"},
    {ColorRole::SyncGroupTitle, "SyncGroupTitle", "dimText", "secondaryText"},
    {ColorRole::SyncPrimaryButtonText, "SyncPrimaryButtonText", "brightText", "paper"},
    {ColorRole::SyncPrimaryButtonHover, "SyncPrimaryButtonHover", "accentPressed", "accentPressed"},
    {ColorRole::SyncPrimaryButtonDisabled, "SyncPrimaryButtonDisabled", "strongBorder", "strongBorder"},
    {ColorRole::SyncPrimaryButtonDisabledText, "SyncPrimaryButtonDisabledText", "#999999", "faintText"},
    {ColorRole::SyncNoteText, "SyncNoteText", "mutedText", "secondaryText"},
    {ColorRole::SyncLink, "SyncLink", "#4fc3f7", "accentPressed"},
    {ColorRole::SyncErrorText, "SyncErrorText", "#e57373", "deepDanger"},
    {ColorRole::SyncOkText, "SyncOkText", "#81c784", "deepSuccess"},
    {ColorRole::SyncFieldBackground, "SyncFieldBackground", "deepPanel", "paper"},
    {ColorRole::SyncFieldText, "SyncFieldText", "paleText", "text"},
    {ColorRole::SyncFieldBorder, "SyncFieldBorder", "border", "border"},
    {ColorRole::SyncFieldDisabledText, "SyncFieldDisabledText", "disabledText", "faintText"},
    {ColorRole::SyncButtonBackground, "SyncButtonBackground", "raised", "paper"},
    {ColorRole::SyncButtonText, "SyncButtonText", "brightText", "text"},
    {ColorRole::SyncButtonHover, "SyncButtonHover", "accent", "hoverBase"},
    {ColorRole::SyncButtonDisabledText, "SyncButtonDisabledText", "disabledText", "dimText"},
    {ColorRole::SyncButtonDisabledBorder, "SyncButtonDisabledBorder", "strongBorder", "border"},
    {ColorRole::SyncBarBackground, "SyncBarBackground", "raised", "softSurface"},
    {ColorRole::SyncListBackground, "SyncListBackground", "deepPanel", "paper"},
    {ColorRole::SyncListText, "SyncListText", "lightText", "text"},
    {ColorRole::SyncListBorder, "SyncListBorder", "border", "border"},
    {ColorRole::SyncListSelected, "SyncListSelected", "selection", "#cce4f7"},
    {ColorRole::SyncListSelectedText, "SyncListSelectedText", "brightText", "strongText"},
    // The focus ring, one value in every theme
    {ColorRole::FocusRingOnDark, "FocusRingOnDark", "#4aa3ff", "#4aa3ff"},
    {ColorRole::FocusRingOnLight, "FocusRingOnLight", "#0062a3", "#0062a3"},
    {ColorRole::FocusRingOnAccent, "FocusRingOnAccent", "#ffffff", "#ffffff"},
    {ColorRole::FocusRingOnBright, "FocusRingOnBright", "#1a1a1a", "#1a1a1a"},
};

// Returns the colour text for one cell of kEntries. A value starting with '#' is a literal and
// comes back as it is; any other is looked up in the given theme's list. Examples:
// resolve("accent", kDarkColors, ...) gives "#007acc", and resolve("#6f6f6f", ...) gives
// "#6f6f6f". An unknown word is warned about and returned unchanged, so the style sheet receives
// the word itself rather than an empty value. `value` must not be null; an empty string matches no
// name and comes back empty after a warning.
QString resolve(const char* value, const NamedColor* colors, std::size_t count)
{
    // Only the first character is checked; what follows the '#' is not validated here.
    if (value[0] == '#')
        return QString::fromLatin1(value);
    // A linear scan of a few dozen names per cell; it runs only while resolved() builds its
    // tables, never on a call of color() or fill().
    for (std::size_t i = 0; i < count; ++i)
        if (qstrcmp(colors[i].name, value) == 0)
            return QString::fromLatin1(colors[i].value);
    // Reported while the tables are built, once for each bad cell, through whichever message
    // handler is installed at that moment.
    qWarning() << "Unknown colour name in the palette:" << value;
    return QString::fromLatin1(value);
}

// Each role's colour text for both themes, resolved once.
struct Resolved {
    // The dark theme's colour text: a literal, or a word that resolve() did not know.
    QString dark;
    // The light theme's colour text, resolved the same way from kLightColors.
    QString light;
};

// Two indexes over the same Resolved values: byRole serves color() with the enum's int value,
// byName serves fill() with the word found between braces. Both are filled in one loop, so a role
// reachable one way is reachable the other, unless two rows share a role or a name.
struct ResolvedTables {
    QHash<int, Resolved> byRole;
    QHash<QString, Resolved> byName;
};

// Builds the tables from kEntries on the first call and returns the same object ever after. A
// function-local static is initialised exactly once even if several threads reach it first at the
// same time, and nothing changes it afterwards, so readers take no lock. Because the build happens
// on the first call, code running during another file's static initialisation still gets complete
// tables.
const ResolvedTables& resolved()
{
    // The lambda runs only on the first call; its result initialises the static, and later calls
    // go straight to the return.
    static const ResolvedTables tables = [] {
        ResolvedTables t;
        // Each row is resolved for both themes at once, so a bad name in either column is warned
        // about here, on the first colour request, and not on every lookup.
        for (const Entry& e : kEntries) {
            const Resolved r{resolve(e.dark, kDarkColors, std::size(kDarkColors)),
                             resolve(e.light, kLightColors, std::size(kLightColors))};
            // QHash::insert replaces an existing value, so of two rows for one role the later
            // wins.
            t.byRole.insert(static_cast<int>(e.role), r);
            // The name is copied into a QString key so fill() can look up the captured text
            // directly.
            t.byName.insert(QString::fromLatin1(e.name), r);
        }
        return t;
    }();
    return tables;
}

// Takes the light text when Themes::isLight(theme) is true and the dark text otherwise, so any
// theme value that is not light gets the dark colours. color() and fill() both go through here, so
// they agree on which themes count as light.
QString pick(const Resolved& r, int theme)
{
    return Themes::isLight(theme) ? r.light : r.dark;
}

} // namespace

namespace Palette {

// Defined with the focus rules.
QString withFocusRules(const QString& sheet, int theme);

// Looks the role up by its int value and picks the theme's text. A role with no row in kEntries
// gives an empty QString, without the warning fill() gives for an unknown name.
QString color(ColorRole role, int theme)
{
    // Both calls to resolved() return the one static object, so the iterator and the end it is
    // compared with belong to the same hash.
    const auto r = resolved().byRole.constFind(static_cast<int>(role));
    return r != resolved().byRole.constEnd() ? pick(*r, theme) : QString();
}

// Copies the template, replacing each "{Name}" whose name is a row of kEntries with that role's
// colour for the theme. Example: "QLabel { color: {WindowText}; }" gives "QLabel { color: #d4d4d4;
// }" in the dark theme and "#333333" in its place in the light one. Ordinary rule blocks are
// untouched because the pattern allows only letters between the braces, while any brace pair
// holding only letters is taken as a placeholder. An unknown name is warned about and left in the
// output with its braces.
QString fill(const QString& styleTemplate, int theme)
{
    // Built on the first call and reused, so the pattern is not compiled again for each sheet.
    static const QRegularExpression placeholder(QStringLiteral("\\{([A-Za-z]+)\\}"));
    QString result;
    // The template's length as a first capacity; the result grows past it only where replacements
    // are longer than the placeholders they replace.
    result.reserve(styleTemplate.size());
    // Index just past the previous match: the start of the literal text not yet copied.
    qsizetype last = 0;
    // Matches come left to right without overlap, so each placeholder is seen once and `last` only
    // moves forward.
    QRegularExpressionMatchIterator it = placeholder.globalMatch(styleTemplate);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies the literal text between the previous placeholder and this one; a QStringView
        // slice avoids building a temporary string.
        result += QStringView(styleTemplate).mid(last, m.capturedStart() - last);
        // captured(1) is the name without its braces, the form the byName keys have; the lookup is
        // case-sensitive, so "{windowtext}" counts as unknown.
        const auto r = resolved().byName.constFind(m.captured(1));
        if (r != resolved().byName.constEnd()) {
            result += pick(*r, theme);
        } else {
            qWarning() << "Unknown colour role in style sheet:" << m.captured(1);
            // capturedView() is the whole match with its braces, so the sheet keeps the unresolved
            // placeholder where a colour was expected.
            result += m.capturedView();
        }
        // Moves past this placeholder whether it was replaced or kept.
        last = m.capturedEnd();
    }
    // The text after the last placeholder, or the whole template when there is none.
    result += QStringView(styleTemplate).mid(last);
    // Every filled sheet goes through withFocusRules with the same theme, so callers of fill() get
    // that step without asking for it.
    return withFocusRules(result, theme);
}

namespace {

// "A, B" with `part` after each selector: "A::part, B::part".
QString eachWith(const QString& selectors, const char* part)
{
    // Appends `part` to each comma-separated selector and joins them again with ", ". Example:
    // "QSpinBox, QDateEdit" with "::up-button" gives "QSpinBox::up-button, QDateEdit::up-button";
    // a part that starts with a space, such as " QAbstractItemView", makes a descendant selector
    // instead. Empty pieces between commas are dropped and each piece is trimmed, so "A,,B " gives
    // "A" and "B" each with the part; an empty `selectors` gives an empty string.
    QStringList out;
    for (const QString& selector : selectors.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << selector.trimmed() + QLatin1String(part);
    return out.join(QLatin1String(", "));
}

// Wraps a role name in braces, the form fill() replaces later. The name has to be letters only,
// like a row's name in kEntries, or fill() will not see it as a placeholder. Example:
// placeholder("Accent") is "{Accent}".
QString placeholder(const QString& role)
{
    return QLatin1Char('{') + role + QLatin1Char('}');
}

} // namespace

// Builds rules for the up and down buttons and arrows of each selector. Unlike the other builders
// it emits no placeholders: the only part that depends on the theme is the picture file taken from
// the resources, "spin-up-light.svg" or "spin-up-dark.svg" and the same for down. Each button is
// 16 px wide, with no border or background, pinned to the top or bottom right of the widget's
// border; each arrow is an 8 by 5 px picture. Example: "QSpinBox" in a light theme gets
// "QSpinBox::up-arrow { ... image: url(:/arrows/spin-up-light.svg); }".
QString spinArrows(const QString& selectors, int theme)
{
    // Pictures, not border triangles: Qt draws a zero-sized arrow with
    // borders as a plain bar, so up and down looked alike.
    const QLatin1String shade = Themes::isLight(theme) ? QLatin1String("light")
                                                       : QLatin1String("dark");
    // Shorthand for eachWith on the caller's selectors; it captures them by reference and is used
    // only inside this call.
    const auto with = [&selectors](const char* part) { return eachWith(selectors, part); };
    // The rules are joined with no separator, which a style sheet accepts because each one ends
    // with "}".
    return with("::up-button")
        + QLatin1String(" { subcontrol-origin: border; subcontrol-position: top right; "
                        "width: 16px; border: none; background: transparent; }")
        + with("::down-button")
        + QLatin1String(" { subcontrol-origin: border; subcontrol-position: bottom right; "
                        "width: 16px; border: none; background: transparent; }")
        + with("::up-arrow") + QLatin1String(" { width: 8px; height: 5px; image: url(:/arrows/spin-up-")
        + shade + QLatin1String(".svg); }") + with("::down-arrow")
        + QLatin1String(" { width: 8px; height: 5px; image: url(:/arrows/spin-down-") + shade
        + QLatin1String(".svg); }");
}

QString checkMarks(const QString& selectors, const QString& inkRole, const QString& fillRole,
                   const QString& checkedRole)
{
    // Styles the check indicator of each selector as a 12 px square with a 1 px border in the ink
    // role and the fill role behind it, its corners rounded by 2 px. When checked, 2 px of padding
    // and a background clipped to the content box paint the checked role only in a square inset
    // from the border. The roles come back as placeholders, so the result must go through fill()
    // before use. Example: inkRole "SettingsFieldBorder" yields "border: 1px solid
    // {SettingsFieldBorder}".
    return eachWith(selectors, "::indicator")
        + QLatin1String(" { width: 12px; height: 12px; border: 1px solid ") + placeholder(inkRole)
        + QLatin1String("; background-color: ") + placeholder(fillRole)
        + QLatin1String("; border-radius: 2px; }") + eachWith(selectors, "::indicator:checked")
        + QLatin1String(" { padding: 2px; background-clip: content; background-color: ")
        + placeholder(checkedRole) + QLatin1String("; }");
}

// Gives each selector three sets of rules: the combo box itself, the container frame around its
// list, which takes the background role with a 1 px border in the text role, and the list view,
// which takes the background, text and selection roles with no border of its own. All colours are
// placeholders for fill(). " QComboBoxPrivateContainer" and " QAbstractItemView" begin with a
// space, so eachWith makes them descendants of each selector, for example "QComboBox
// QAbstractItemView".
QString comboPopup(const QString& selectors, const QString& backgroundRole,
                   const QString& textRole, const QString& selectedRole,
                   const QString& selectedTextRole)
{
    // A plain list (not a menu drawn by the style), so the view's colours
    // are the ones painted; the frame around it takes the list's surface.
    return selectors + QLatin1String(" { combobox-popup: 0; }")
        + eachWith(selectors, " QComboBoxPrivateContainer") + QLatin1String(" { background-color: ")
        + placeholder(backgroundRole) + QLatin1String("; border: 1px solid ")
        + placeholder(textRole) + QLatin1String("; }")
        + eachWith(selectors, " QAbstractItemView") + QLatin1String(" { background-color: ")
        + placeholder(backgroundRole) + QLatin1String("; color: ") + placeholder(textRole)
        + QLatin1String("; border: none; selection-background-color: ")
        + placeholder(selectedRole) + QLatin1String("; selection-color: ")
        + placeholder(selectedTextRole) + QLatin1String("; }");
}

// Styles the calendar under each selector: the navigation bar and its tool buttons take the
// selected role with the selected text role, the calendar's menu and spin box take the background
// and text roles, and the day grid takes background, text and selection roles. The colours are
// placeholders again, resolved later by fill(). Each selector gets a descendant chain, for example
// "QDateEdit QCalendarWidget QToolButton".
QString datePopup(const QString& selectors, const QString& backgroundRole,
                  const QString& textRole, const QString& selectedRole,
                  const QString& selectedTextRole)
{
    // Each placeholder is built once here and reused in every rule that needs it.
    const QString background = placeholder(backgroundRole);
    const QString text = placeholder(textRole);
    const QString selected = placeholder(selectedRole);
    const QString selectedText = placeholder(selectedTextRole);
    // The weekday names are drawn on the view's alternate base: the days'
    // own surface, so the header is no band of the desktop's colour.
    return eachWith(selectors, " QCalendarWidget QWidget#qt_calendar_navigationbar")
        + QLatin1String(" { background-color: ") + selected + QLatin1String("; }")
        + eachWith(selectors, " QCalendarWidget QToolButton") + QLatin1String(" { background-color: ")
        + selected + QLatin1String("; color: ") + selectedText + QLatin1String("; border: none; }")
        + eachWith(selectors, " QCalendarWidget QMenu") + QLatin1String(", ")
        + eachWith(selectors, " QCalendarWidget QSpinBox") + QLatin1String(" { background-color: ")
        + background + QLatin1String("; color: ") + text + QLatin1String("; }")
        + eachWith(selectors, " QCalendarWidget QAbstractItemView")
        + QLatin1String(" { background-color: ") + background + QLatin1String("; color: ") + text
        + QLatin1String("; alternate-background-color: ") + background
        + QLatin1String("; selection-background-color: ") + selected
        + QLatin1String("; selection-color: ") + selectedText + QLatin1String("; }");
}

// QCalendarWidget draws Saturday and Sunday with its own weekend text format unless told
// otherwise; setting an empty QTextCharFormat for both removes it, so weekend days take the same
// colours from the style sheet as the rest of the grid. A null calendar is ignored.
void plainWeekends(QCalendarWidget* calendar)
{
    if (!calendar)
        return;
    // Only these two days are reset; a format set elsewhere for any other weekday is kept.
    for (Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
        calendar->setWeekdayTextFormat(day, QTextCharFormat());
}

} // namespace Palette
