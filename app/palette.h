#pragma once

#include <QColor>
#include <QString>

// The program's colours by role, one table for the dark and light themes.
// Widgets ask for a role (or fill a style-sheet template whose "{Role}"
// placeholders name roles) instead of writing colour literals.
enum class ColorRole {
    // Window frame
    WindowBackground,
    WindowText,
    MenuBarBackground,
    MenuBarText,
    MenuBarSelected,
    MenuBackground,
    MenuText,
    MenuBorder,
    MenuSelectedText,
    TabBackground,
    TabText,
    TabBorder,
    SelectedTabText,
    SplitterHandle,
    ButtonBackground,
    ButtonText,
    ButtonBorder,
    ButtonHover,
    InputBackground,
    InputText,
    InputBorder,
    ScrollHandle,
    ToolTipBackground,
    ToolTipText,
    ToolTipBorder,
    Accent,              // selection, focus and progress blue
    CornerButtonText,
    CornerButtonHover,
    CornerButtonHoverText,
    ProgressBackground,
    ProgressBorder,
    ProgressText,
    // Bible page and reader
    PageBackground,
    PageText,
    PageLink,
    VerseNumber,
    PageRule,
    SearchMark,          // search hits and the default highlight
    SearchMarkText,
    ReaderPanelBackground,
    ReaderPanelBorder,
    ReaderStripBackground,
    ReaderStripBorder,
    ReaderStripText,
    ReaderSideHeaderBorder,
    ReaderSideTabBackground,
    ReaderSideTabText,
    ReaderSideTabSelected,
    ReaderSideTabSelectedText,
    StopButton,
    StopButtonHover,
    CloseButtonText,
    CloseButtonHover,
    WarningStripBackground,
    WarningStripText,
    PreviewBackground,
    PreviewText,
    PreviewBorder,
    PreviewTitle,
    // Library sidebar
    RailBackground,
    RailBorder,
    RailIcon,
    RailButtonTop,
    RailButtonBottom,
    RailButtonBorder,
    RailButtonShadow,
    RailButtonText,
    RailButtonHoverTop,
    RailButtonHoverBottom,
    RailButtonHoverText,
    RailButtonCheckedTop,
    RailButtonCheckedBottom,
    RailButtonCheckedText,
    SidebarPanelBackground,
    SidebarPanelText,
    TreeBackground,
    TreeText,
    TreeGroupText,
    HidePanelBackground,  // the "« Hide Panel" button keeps its own style
    HidePanelText,
    HidePanelHover,
    HidePanelHoverText,
    ChooserBackground,    // the translation chooser keeps its own style
    ChooserText,
    ChooserBorder,
    ChooserSelection,
    // Shared
    MutedText,
    AboutText,
    AboutLink,
    SyncOff,
    // Sermon editor (least form)
    EditorBackground,
    EditorText,
    // Study panels: word study, commentary and dictionary
    StudyPageBackground,
    StudyPageText,
    StudyLink,               // Strong's links, lemma, commentary verse numbers
    StudyLexiconBackground,
    StudyLexiconBorder,
    StudyRedLetter,
    StudyChooserBackground,
    StudyChooserBorder,
    DictionaryFieldBackground,
    DictionaryFieldText,
    DictionaryFieldBorder,
    DictionaryViewBackground,
    DictionaryViewText,
    DictionaryLink,          // reference links in a definition, both themes
};

namespace Palette {

// The colour text of a role for a theme code (2 light, anything else dark).
QString color(ColorRole role, int theme);
QColor qcolor(ColorRole role, int theme);

// Replaces every "{RoleName}" of the template with that role's colour.
// Unknown names are left as they are (and logged).
QString fill(const QString& styleTemplate, int theme);

// The role's name as used in templates ("PageBackground").
QString roleName(ColorRole role);

} // namespace Palette
