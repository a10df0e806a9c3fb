#pragma once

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
    Accent, // selection, focus and progress blue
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
    VerseNumberLink,
    PageRule,
    SearchMark,       // search hits
    DefaultHighlight, // the colour "Highlight" stores with a verse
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
    FlatButtonText, // the rail buttons until the first theme
    FlatButtonHover,
    FlatButtonHoverText,
    FlatButtonChecked,
    FlatButtonCheckedText,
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
    HidePanelBackground, // the "« Hide Panel" button keeps its own style
    HidePanelText,
    HidePanelHover,
    HidePanelHoverText,
    ChooserBackground, // the translation chooser keeps its own style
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
    // Event and prayer-request dialogs (one fixed dark look in every theme)
    RecordDialogBackground,
    RecordDialogText,
    RecordDialogFieldBackground,
    RecordDialogFieldText,
    RecordDialogFieldBorder,
    RecordDialogButton,
    RecordDialogButtonText,
    RecordDialogButtonHover,
    // Sermon Builder
    SermonTab,
    SermonTabText,
    SermonSelectedTab,
    SermonSelectedTabText,
    SermonSelectedTabBorder,
    SermonToolBar,
    SermonToolBarBorder,
    SermonCard,
    SermonCardBorder,
    SermonTitleText,
    ManuscriptBackground,
    ManuscriptText,
    ManuscriptBorder,
    SermonFieldBackground,   // the metadata fields keep one look in both themes
    SermonFieldText,
    SermonIconInk,
    SermonTextColorSwatch,
    SermonHighlightSwatch,
    SermonHighlightInk,
    SermonCheckedButton,
    // Preparation sheet
    PrepBackground,
    PrepText,
    PrepHeading,
    PrepOutlineText,
    PrepOutlineBorder,
    PrepFieldBackground,
    PrepFieldText,
    PrepFieldBorder,
    PrepCaption,
    PrepGroupBorder,
    PrepButton,
    PrepButtonHover,
    PrepButtonText,
    // Slide builder (least form)
    SlidesBackground,
    SlidesText,
    // Sermon library dialog (always dark)
    SermonLibraryBackground,
    SermonLibraryText,
    SermonLibrarySearchBackground,
    SermonLibrarySearchText,
    SermonLibrarySearchBorder,
    SermonLibraryCountText,
    SermonLibraryListBackground,
    SermonLibraryListText,
    SermonLibraryListBorder,
    SermonLibraryListSelected,
    SermonLibraryButtonBackground,
    SermonLibraryButtonHover,
    SermonLibraryButtonText,
    SermonLibraryButtonBorder,
    SermonLibraryRemoveText,
    SermonLibraryOpenBackground,
    SermonLibraryOpenHover,
};

namespace Palette {

// The colour text of a role for a theme code (2 light, anything else dark),
// as CSS takes it.
QString color(ColorRole role, int theme);

// Replaces every "{RoleName}" of the template with that role's colour.
// Unknown names are left as they are (and logged).
QString fill(const QString& styleTemplate, int theme);

// The role's name as used in templates ("PageBackground").
QString roleName(ColorRole role);

} // namespace Palette
