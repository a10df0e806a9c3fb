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
    // AI chat panel: its widgets, then the chat's own HTML (the same in both
    // themes, since the chat keeps one look)
    AiStatusOnline,
    AiStatusStopped,
    AiStatusStarting,
    AiStatusRunning,
    AiStatusText,
    AiStatusStartingText,
    AiStatusLabelText,
    AiRamText,
    AiContextIdle,
    AiContextActive,
    AiChatBackground,
    AiChatText,
    AiChatBorder,
    AiInputBackground,
    AiInputText,
    AiInputBorder,
    AiSendButton,
    AiSendButtonText,
    AiSendButtonHover,
    AiCopyButtonBackground,
    AiCopyButtonText,
    AiCopyButtonBorder,
    AiCopyButtonHover,
    AiClearButtonBackground,
    AiClearButtonText,
    AiClearButtonBorder,
    AiClearButtonHover,
    AiChatReady,
    AiChatNoteText,
    AiChatNoteBackground,
    AiChatError,
    AiChatExampleTitle,
    AiChatExample,
    AiChatWarningBackground,
    AiChatWarningBorder,
    AiChatWarningText,
    AiChatMuted,
    AiChatErrorBoxBackground,
    AiChatErrorBoxBorder,
    AiChatTransferNote,
    AiChatLink,
    AiChatReplyText,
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
    // Day planner
    PlannerBackground,       // grid, lists and edits
    PlannerText,
    PlannerBorder,           // borders and grid lines
    PlannerSelection,        // selection and button hover
    PlannerHeader,           // header sections and buttons
    PlannerSectionTitle,
    PlannerHint,
    // Bulletin builder
    BulletinBackground,
    BulletinText,
    BulletinInputBackground,
    BulletinBorder,
    BulletinSelected,
    // Preaching calendar
    CalendarBackground,
    CalendarText,
    CalendarBase,            // lists, trees and the plan chooser
    CalendarBorder,
    CalendarSelection,
    CalendarGridBar,         // month grid: navigation bar, tool buttons, menus
    CalendarGridBarText,     // and their text, the selected day's text
    CalendarGridHover,
    CalendarGridDays,        // day-grid background
    CalendarGridSelected,
    CalendarGridDisabled,
    CalendarWeekday,         // every day number, weekends included
    CalendarMarker,          // dates with a sermon or an event
    CalendarHeading,         // the "Calendar" title and the Upcoming date headers
    CalendarPageChecked,     // the checked page button
    CalendarFilledText,      // text of the filled buttons but "+ Add Event"
    CalendarAddEvent,
    CalendarAddEventText,
    CalendarAddEventHover,
    CalendarBulletin,
    CalendarBulletinHover,
    CalendarDayPlanner,
    CalendarDayPlannerHover,
    CalendarPrayer,
    CalendarPrayerHover,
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
