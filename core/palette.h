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
    PopupSelected,
    PopupSelectedText,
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
    HidePanelBackground, // the "« Hide Panel" button keeps one style in every theme
    HidePanelText,
    HidePanelHover,
    HidePanelHoverText,
    ChooserBackground, // the translation chooser
    ChooserText,
    ChooserBorder,
    ChooserSelection,
    // Shared
    MutedText,
    RecoveryNoteText,
    RecoverySelected, // the chosen row of the recovery list
    RecoverySelectedText,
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
    SermonFieldBackground,   // the metadata fields: light fields in the light theme
    SermonFieldText,
    SermonFieldBorder,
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
    AiSendButtonDisabled,
    AiSendButtonDisabledText,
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
    // Settings tab
    SettingsBackground,
    SettingsText,
    SettingsTitle,
    SettingsGroupBorder, // the groups and plain fields keep the dark look in both themes
    SettingsGroupText,
    SettingsFieldBackground,
    SettingsFieldText,
    SettingsFieldBorder,
    SettingsCheckText,
    SettingsHintText,
    SettingsHardwareText,
    SettingsVersionText,
    SettingsRecommendText,
    SettingsWarningText,  // the warning label as the theme shows it
    SettingsCriticalText, // the advice's own warnings, both themes
    SettingsSlowText,
    SettingsBetaText,
    SettingsComboBackground, // local model and provider boxes
    SettingsComboText,
    SettingsComboBorder,
    SettingsModelBackground,
    SettingsModelText,
    SettingsModelBorder,
    SettingsKeyBackground,
    SettingsKeyText,
    SettingsKeyBorder,
    SettingsKeyLink,
    SettingsFetchBackground, // "Fetch Available Models", both themes
    SettingsFetchText,
    SettingsFetchHover,
    SettingsRecommendButton, // "Set Recommended Settings", both themes
    SettingsRecommendButtonText,
    SettingsRecommendButtonHoverText,
    SettingsGetModelsBackground,
    SettingsGetModelsText,
    SettingsGetModelsBorder,
    SettingsGetModelsHover,
    SettingsUpdateBackground,
    SettingsUpdateText,
    SettingsUpdateBorder,
    SettingsUpdateHover,
    SettingsSaveBackground,
    SettingsSaveText,
    SettingsSaveHover,
    SettingsPaneBorder,
    SettingsPageTab,
    SettingsPageTabText,
    SettingsPageTabSelected,
    SettingsPageTabSelectedText,
    SettingsPageTabHover,
    SettingsOfferFast, // the model offer's ratings
    SettingsOfferStandard,
    // Global search
    SearchTitle,
    SearchStatusText,
    SearchChooserBackground,
    SearchChooserText,
    SearchChooserBorder,
    SearchFieldBackground,
    SearchFieldText,
    SearchFieldBorder,
    SearchListBackground,
    SearchListBorder,
    SearchListText,
    SearchItemBorder,
    SearchItemHover,
    SearchItemSelected,
    SearchItemSelectedBorder,
    SearchTooltipBackground,
    SearchTooltipText,
    SearchTooltipBorder,
    SearchTooltipTitle,
    // My Notes
    NotesBackground,
    NotesText,
    NotesFieldBackground,
    NotesBorder,
    NotesListBackground,
    NotesSelected,
    NotesTitle,
    NotesCountText,
    // My Library (one dark look in every theme)
    LibraryAddButton,
    LibraryAddButtonHover,
    LibraryButtonText,
    LibraryTitle,
    LibrarySubtitle,
    LibraryBackground, // the page behind the list
    LibraryListBackground,
    LibraryListBorder,
    LibraryListText,
    LibraryItemBorder,
    LibraryItemHover,
    LibraryItemSelected,
    LibraryItemSelectedBorder,
    LibraryRefreshButton,
    LibraryRefreshButtonHover,
    LibraryRefreshButtonBorder,
    LibraryIconPage, // the drawn document icons, when the icon theme has none
    LibraryIconPdf,
    LibraryIconEpub,
    // Document reader (one dark look in every theme)
    DocumentToolbarBackground,
    DocumentToolbarBorder,
    DocumentTitleText,
    DocumentButton,
    DocumentButtonHover,
    DocumentButtonText,
    DocumentPageLabel,
    DocumentContentsBackground,
    DocumentContentsBorder,
    DocumentContentsHeading,
    DocumentContentsText,
    DocumentContentsSeparator,
    DocumentContentsHover,
    DocumentTextBackground,
    DocumentText,
    DocumentPageBackground,
    DocumentBottomButton,
    DocumentBottomButtonBorder,
    // Bug reporter (follows the saved theme: dark or light)
    BugReporterBackground,
    BugReporterText,
    BugReporterFieldBackground,
    BugReporterFieldText,
    BugReporterFieldBorder,
    BugReporterScreenshotButton,
    BugReporterScreenshotButtonText,
    BugReporterNoteText,
    BugReporterCaptured,
    BugReporterSubmit,
    BugReporterSubmitText,
    BugReporterDisabledButton,
    BugReporterDisabledButtonText,
    // Welcome video (always black)
    WelcomeBackground,
    WelcomeText,
    WelcomeButton,
    WelcomeButtonText,
    WelcomeButtonHover,
    WelcomeSliderHandle,
    WelcomeControlBar,
    WelcomeStartButton,
    // Support prompt (always dark)
    SupportBackground,
    SupportText,
    SupportMessageText,
    SupportHeading,
    SupportCheckText,
    SupportIndicator,
    SupportIndicatorBorder,
    SupportIndicatorChecked,
    SupportLaterButton,
    SupportLaterText,
    SupportLaterBorder,
    SupportLaterHover,
    SupportGiveButton,
    SupportGiveText,
    SupportGiveHover,
    // Help window (always dark, like its page)
    HelpListBackground,
    HelpListBorder,
    HelpListText,
    HelpListHover,
    HelpListSelected,
    HelpListSelectedText,
    HelpPageBackground,
    // Slide builder (its own reading of the theme: 1 dark, anything else light)
    SlideBuilderBackground,
    SlideBuilderText,
    SlideBuilderFieldBackground,
    SlideBuilderBorder,
    SlideBuilderPreviewBackground, // behind the slide preview, both themes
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
    // AI panel: local model server and memory display (one look in every theme)
    AiServerOutput,   // the server's output echoed while it starts
    AiMemoryWarning,  // memory above 70 %, the low-memory notice, CPU fallback
    AiMemoryCritical, // memory above 90 %
    // Sync status indicator: the dot by status (the same in both themes)
    SyncDotOff,
    SyncDotSyncing,
    SyncDotSynced,
    SyncDotOffline,
    SyncDotProblem,
    // Sync settings page: its fixed look, then the parts that follow the theme
    SyncAccent, // titles, primary buttons, borders of secondary buttons, the storage bar
    SyncGroupBorder,
    SyncTitle, // the page's headings
    SyncGroupTitle,
    SyncPrimaryButtonText,
    SyncPrimaryButtonHover,
    SyncPrimaryButtonDisabled,
    SyncPrimaryButtonDisabledText,
    SyncNoteText,
    SyncLink,
    SyncErrorText,
    SyncOkText,
    SyncFieldBackground,
    SyncFieldText,
    SyncFieldBorder,
    SyncFieldDisabledText,
    SyncButtonBackground,
    SyncButtonText,
    SyncButtonHover,
    SyncButtonDisabledText,
    SyncButtonDisabledBorder,
    SyncBarBackground,
    SyncListBackground,
    SyncListText,
    SyncListBorder,
    SyncListSelected,
    SyncListSelectedText,
    // The focus ring: one colour in every theme; Palette::focusRing picks
    // the one that reads on a control's fill and border.
    FocusRingOnDark,
    FocusRingOnLight,
    FocusRingOnAccent,
    FocusRingOnBright,
};

#include <QColor>
#include <QList>

class QCalendarWidget;
class QWidget;

namespace Palette {

// The colour text of a role for a theme code (2 light, anything else dark),
// as CSS takes it.
QString color(ColorRole role, int theme);

// Replaces every "{RoleName}" of the template with that role's colour.
// Unknown names are left as they are (and logged).
// A sheet made of rules that styles a focusable control (by its class,
// "QLineEdit" or "QLineEdit#title") without a ":focus" rule of its own gets
// one: a border in the colour focusRing picks for the control's fill and
// border (a tab bar's on its current tab). The padding gives the ring's
// width back, so focus changes colours, never sizes; a control with too
// little padding carries the ring's width as padding when unfocused. A
// control without a fill of its own is taken to sit on the sheet's general
// surface (its "QWidget", "*" or dialog rule), else the theme's window.
// Bare declarations and HTML are filled as they stand.
QString fill(const QString& styleTemplate, int theme);

// A focus ring: its colour and border width in pixels.
struct FocusRing {
    QColor color;
    int width = 2;
};

// The ring of a control filled with `fill` (a gradient's stops, or one
// colour) whose border `border` (its colours) the ring replaces: the first
// of FocusRingOnDark, FocusRingOnLight, FocusRingOnAccent and
// FocusRingOnBright reading at least 3:1 against every fill colour and every
// border colour, 2 px wide; where none reads against both, of those reading
// 3:1 against the fill the one reading best against the border, 3 px wide.
FocusRing focusRing(const QList<QColor>& fill, const QList<QColor>& border = {});

// Whether a style sheet in effect on `control` (its own, an ancestor's or
// the application's) has a ":focus" rule that names it: then the sheet
// draws its focus, and the style adds no ring of its own.
bool sheetDrawsFocus(const QWidget* control);

// The ink of a field's hint (its placeholder) drawn on `base` by a field
// whose text is `text`: the text moved toward the base in 5 % steps (5 % to
// 50 %), the furthest still reading 4.5:1 on the base; where no step reads,
// the neutral ink (black on a base lighter than relative luminance 0.18,
// else white) moved the same way, or the neutral ink itself. Never the text
// colour.
QColor hintInk(const QColor& text, const QColor& base);

// Sets the hint ink of every line, text and plain-text edit and editable
// combo box as it is polished or restyled, for the rest of the run (once;
// later calls do nothing).
void installHintInk();

// Style-sheet rules that draw the up and down arrows of the spin boxes the
// selectors name ("QSpinBox, QSpinBox#partSpin") in the input text colour
// of the theme a sheet is filled for (System Default's sheets take the
// dark colours, and so do their arrows; where the window sets no sheet, the
// style draws its own). Unlike the templates here, the rules are complete
// for that theme: append them to a filled sheet.
QString spinArrows(const QString& selectors, int theme);

// A style-sheet template that draws the check boxes of the widgets (and of
// the items of the views) the selectors name ("QCheckBox, QListView"): a box
// edged in the colour of `inkRole` on `fillRole`, filled with `checkedRole`
// when checked; fill it like any other template.
QString checkMarks(const QString& selectors, const QString& inkRole, const QString& fillRole,
                   const QString& checkedRole);

// A style-sheet template that paints the pop-up list of the combo boxes the
// selectors name ("QComboBox, QComboBox#plan") in the page's list colours:
// the list and its frame on `backgroundRole` in `textRole`, the current
// item `selectedRole` with `selectedTextRole`. Without it the pop-up keeps
// the desktop's surface but inherits the box's text colour, which need not
// read on it. Fill it like any other template.
QString comboPopup(const QString& selectors, const QString& backgroundRole,
                   const QString& textRole, const QString& selectedRole,
                   const QString& selectedTextRole);

// A style-sheet template that paints the calendar that drops down from the
// date edits the selectors name ("QDateEdit"): days and weekday names on
// `backgroundRole` in `textRole`, the month bar and the chosen day
// `selectedRole` with `selectedTextRole`. Fill it like any other template.
QString datePopup(const QString& selectors, const QString& backgroundRole,
                  const QString& textRole, const QString& selectedRole,
                  const QString& selectedTextRole);

// Draws a calendar's weekends like its other days: the widget's own red
// reads on no surface of ours.
void plainWeekends(QCalendarWidget* calendar);

} // namespace Palette
