// The formatting toolbar and Format menu, the painted icons and the theme.
#include "sermonbuilder.h"

#include "core/palette.h"
#include "core/prompts.h"
#include "scripture/biblereader.h"
#include "sermon/manuscriptedit.h"
#include "sermon/slidebuilder.h"
#include "sermon/toolbaricons.h"
#include "sermon/toolbarrows.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextList>
#include <QToolBar>

namespace {

// Tab bar of the inner tabs (manuscript, slides, sheets); the braced names are filled in by
// Palette::fill with the theme code, as every sheet here is, before it reaches setStyleSheet.
const char* const kInnerTabsStyle =
    "QTabWidget::pane { border: none; }"
    "QTabBar::tab { background: {SermonTab}; color: {SermonTabText}; padding: 10px 20px; }"
    "QTabBar::tab:selected { background: {SermonSelectedTab}; color: {SermonSelectedTabText}; "
    "border-bottom: 2px solid {SermonSelectedTabBorder}; }";
// Base sheet for both tool bar rows; styleToolBarRows adds the upper-row or lower-row tail to it,
// so any change here shows in both rows.
const char* const kToolBarStyle =
    "QToolBar { background: {SermonToolBar}; border: 1px solid {SermonToolBarBorder}; "
    "spacing: 10px; padding: 5px; }"
    // A checked button keeps the icon's ink readable in either theme.
    "QToolButton:checked { background: {SermonCheckedButton}; "
    "border: 1px solid {SermonToolBarBorder}; border-radius: 3px; }";
// Wrapped, the two rows make one bar, each row a little tighter, so that the
// second costs the page little height. A tool bar pads every side alike; the
// line where the rows meet is drawn in the bar's own colour so that both
// rows keep the same inset.
const char* const kUpperRowStyle = "QToolBar { padding: 3px; border-bottom: none; }";
const char* const kLowerRowStyle = "QToolBar { padding: 3px; border-top-color: {SermonToolBar}; }";
// The card and its metadata fields (the title edit styles itself).
const char* const kCardStyle =
    "QWidget#metadataCard { background: {SermonCard}; border-radius: 4px; "
    "border: 1px solid {SermonCardBorder}; }"
    "QWidget#metadataCard QLabel { color: {SermonFieldText}; }"
    "QLineEdit#subjectEdit, QLineEdit#passageEdit, QLineEdit#seriesEdit, QDateEdit#dateEdit, "
    "QSpinBox#partSpin { background: {SermonFieldBackground}; color: {SermonFieldText}; "
    "border: 1px solid {SermonFieldBorder}; padding: 4px; border-radius: 4px; font-size: 13px; }";
// The title sits on the card's own background with no border, so it reads as part of the card.
const char* const kTitleStyle =
    "QLineEdit { background: {SermonCard}; color: {SermonTitleText}; border: none; "
    "font-size: 24px; font-weight: bold; }";
// Padding keeps the text well inside the page border; the background and text colours here match
// the surface that applyTheme passes to the editor.
const char* const kManuscriptStyle =
    "QTextEdit { background: {ManuscriptBackground}; color: {ManuscriptText}; "
    "border: 1px solid {ManuscriptBorder}; padding: 50px; font-size: 14pt; line-height: 1.5; }";

// The lists the builder's fields drop down, in the theme's pop-up colours.
QString popupLists(int code)
{
    // The pop-up sheet is filled with the theme code here, so callers can append it to an already
    // filled sheet without filling twice.
    return Palette::fill(
        Palette::comboPopup(QStringLiteral("QComboBox"), QStringLiteral("InputBackground"),
                            QStringLiteral("InputText"), QStringLiteral("PopupSelected"),
                            QStringLiteral("PopupSelectedText")),
        code);
}

// The action is owned by parent. A checkable action flips its checked state before triggered
// fires, so the handlers below read the new state from isChecked().
QAction* formatAction(QObject* parent, const QString& text, const QString& toolTip,
                      const char* name, bool checkable)
{
    auto* action = new QAction(text, parent);
    action->setObjectName(QLatin1String(name));
    action->setToolTip(toolTip);
    action->setCheckable(checkable);
    return action;
}

} // namespace

// Builds the first row with the font box, the size box and five action groups, and a hidden second
// row that wrapToolBar fills when the page is too narrow. The actions are created here, so this
// must run before buildFormatMenu and before any theme or char-format update touches them.
void SermonBuilder::buildToolBar()
{
    m_formatToolBar = new QToolBar;
    m_formatToolBar->setObjectName(QStringLiteral("formatToolBar"));
    m_formatToolBar->setIconSize(QSize(20, 20));
    m_formatToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);

    m_fontCombo = new QFontComboBox(m_formatToolBar);
    m_fontCombo->setObjectName(QStringLiteral("fontCombo"));
    m_fontCombo->setAccessibleName(QStringLiteral("Font"));
    // Each font picked in the box is merged into the selection as a family only; the size stays as
    // it was.
    connect(m_fontCombo, &QFontComboBox::currentFontChanged, this, &SermonBuilder::onFontChanged);
    m_fontSizeSpin = new QDoubleSpinBox(m_formatToolBar);
    m_fontSizeSpin->setObjectName(QStringLiteral("fontSizeSpin"));
    m_fontSizeSpin->setAccessibleName(QStringLiteral("Font Size"));
    m_fontSizeSpin->setRange(1, 100);
    m_fontSizeSpin->setDecimals(1);
    // The initial value is set before valueChanged is connected, so 14 is never merged into the
    // text while building.
    m_fontSizeSpin->setValue(14);
    connect(m_fontSizeSpin, &QDoubleSpinBox::valueChanged, this, &SermonBuilder::onFontSizeChanged);
    // Font names can be long; the box never takes the room of the buttons.
    m_fontCombo->setMaximumWidth(kMaxFontBoxWidth);
    // With a minimum of 12 characters and a maximum width, the box neither collapses to a sliver
    // nor grows to the longest family name.
    m_fontCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_fontCombo->setMinimumContentsLength(12);
    m_formatToolBar->addWidget(m_fontCombo);
    m_formatToolBar->addWidget(m_fontSizeSpin);

    m_boldAction = formatAction(this, QStringLiteral("Bold"), QStringLiteral("Bold"), "boldAction", true);
    m_boldAction->setShortcut(QKeySequence::Bold);
    m_italicAction =
        formatAction(this, QStringLiteral("Italic"), QStringLiteral("Italic"), "italicAction", true);
    m_italicAction->setShortcut(QKeySequence::Italic);
    m_underlineAction = formatAction(this, QStringLiteral("Underline"), QStringLiteral("Underline"),
                                     "underlineAction", true);
    m_underlineAction->setShortcut(QKeySequence::Underline);
    m_strikeAction = formatAction(this, QStringLiteral("Strikethrough"),
                                  QStringLiteral("Strikethrough"), "strikeAction", true);
    // Not checkable: each press opens a colour prompt rather than toggling a state.
    m_textColorAction = formatAction(this, QStringLiteral("Text Color..."), QStringLiteral("Text Color"),
                                     "textColorAction", false);
    m_highlightAction = formatAction(this, QStringLiteral("Highlight Color..."),
                                     QStringLiteral("Highlight"), "highlightAction", false);
    m_alignLeftAction = formatAction(this, QStringLiteral("Align Left"), QStringLiteral("Align Left"),
                                     "alignLeftAction", true);
    m_alignCenterAction = formatAction(this, QStringLiteral("Align Center"),
                                       QStringLiteral("Align Center"), "alignCenterAction", true);
    m_alignRightAction = formatAction(this, QStringLiteral("Align Right"),
                                      QStringLiteral("Align Right"), "alignRightAction", true);
    m_justifyAction =
        formatAction(this, QStringLiteral("Justify"), QStringLiteral("Justify"), "justifyAction", true);
    // The list actions are not checkable either; each press makes a new list.
    m_bulletListAction = formatAction(this, QStringLiteral("Bullet List"),
                                      QStringLiteral("Bullet List"), "bulletListAction", false);
    m_numberedListAction = formatAction(this, QStringLiteral("Numbered List"),
                                        QStringLiteral("Numbered List"), "numberedListAction", false);
    m_biblePaneAction = formatAction(this, QStringLiteral("Show Bible Pane"),
                                     QStringLiteral("View Bible"), "biblePaneAction", true);
    // Checked before toggled is connected, so this starting state runs no handler and emits no
    // context request.
    m_biblePaneAction->setChecked(true);

    connect(m_boldAction, &QAction::triggered, this, &SermonBuilder::onBold);
    connect(m_italicAction, &QAction::triggered, this, &SermonBuilder::onItalic);
    connect(m_underlineAction, &QAction::triggered, this, &SermonBuilder::onUnderline);
    connect(m_strikeAction, &QAction::triggered, this, &SermonBuilder::onStrikethrough);
    connect(m_textColorAction, &QAction::triggered, this, &SermonBuilder::onTextColor);
    connect(m_highlightAction, &QAction::triggered, this, &SermonBuilder::onBgColor);
    connect(m_alignLeftAction, &QAction::triggered, this, &SermonBuilder::onAlignLeft);
    connect(m_alignCenterAction, &QAction::triggered, this, &SermonBuilder::onAlignCenter);
    connect(m_alignRightAction, &QAction::triggered, this, &SermonBuilder::onAlignRight);
    connect(m_justifyAction, &QAction::triggered, this, &SermonBuilder::onAlignJustify);
    connect(m_bulletListAction, &QAction::triggered, this, &SermonBuilder::onBullets);
    connect(m_numberedListAction, &QAction::triggered, this, &SermonBuilder::onNumberedList);
    // Toggled rather than triggered, so a programmatic setChecked also shows or hides the pane.
    connect(m_biblePaneAction, &QAction::toggled, this, &SermonBuilder::onToggleBiblePane);

    // Each group starts with its separator, so that whole groups can move to
    // the second row; "Show Bible Pane" stays the last action either way.
    const QList<QList<QAction*>> groups = {
        {m_boldAction, m_italicAction, m_underlineAction, m_strikeAction},
        {m_textColorAction, m_highlightAction},
        {m_alignLeftAction, m_alignCenterAction, m_alignRightAction, m_justifyAction},
        {m_bulletListAction, m_numberedListAction},
        {m_biblePaneAction},
    };
    // Each stored group holds its separator first. The font box and size spin go in before any
    // group, so the bar's actions 0 and 1 are their widget actions, which wrapToolBar keeps on the
    // first row.
    for (const QList<QAction*>& group : groups) {
        auto* separator = new QAction(this);
        separator->setSeparator(true);
        m_toolBarGroups.append(QList<QAction*>{separator} + group);
        m_formatToolBar->addActions(m_toolBarGroups.last());
    }

    // The second row copies the first row's icon size and button style, so buttons that move
    // between rows look the same.
    m_formatToolBarRow2 = new QToolBar;
    m_formatToolBarRow2->setObjectName(QStringLiteral("formatToolBarRow2"));
    m_formatToolBarRow2->setIconSize(m_formatToolBar->iconSize());
    m_formatToolBarRow2->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_formatToolBarRow2->hide();
}

void SermonBuilder::wrapToolBar()
{
    // The width the rows may use is the page's width less its layout margins; the page must
    // already have a layout.
    const QMargins margins = m_manuscriptPage->layout()->contentsMargins();
    const int available = m_manuscriptPage->width() - margins.left() - margins.right();
    const QList<QAction*> lead = {m_formatToolBar->actions().value(0),
                                  m_formatToolBar->actions().value(1)};
    // The previous split goes back in so the wrapper can start from it; a split equal to the group
    // count means every group stays on the first row.
    m_toolBarSplit = ToolBarRows::wrap(m_formatToolBar, m_formatToolBarRow2, lead, m_toolBarGroups,
                                       available, m_toolBarSplit);
    // Restyle only after a theme exists and only when the wrapped state changed. With 5 groups and
    // a split of 3, the bar is wrapped; if the rows were last styled unwrapped, the joining sheets
    // are applied now.
    if (m_themeApplied && m_toolBarRowsJoined != (m_toolBarSplit < int(m_toolBarGroups.size())))
        styleToolBarRows(m_themeCode);
}

// The upper-row tail goes on only when wrapped, so a single row keeps its full border. The second
// row always gets its tail. The wrapped state is recorded so wrapToolBar can tell when to call
// here again.
void SermonBuilder::styleToolBarRows(int code)
{
    const bool wrapped = m_toolBarSplit < int(m_toolBarGroups.size());
    m_toolBarRowsJoined = wrapped;
    const QString lists = popupLists(code);
    const QString bar = QString::fromLatin1(kToolBarStyle);
    m_formatToolBar->setStyleSheet(
        Palette::fill(wrapped ? bar + QLatin1String(kUpperRowStyle) : bar, code) + lists);
    m_formatToolBarRow2->setStyleSheet(Palette::fill(bar + QLatin1String(kLowerRowStyle), code)
                                       + lists);
}

// The menu holds the same action objects as the tool bar, so checked states and shortcuts are
// shared; the Bible pane toggle is left out of the menu.
void SermonBuilder::buildFormatMenu()
{
    m_formatMenu = new QMenu(QStringLiteral("Format"), this);
    m_formatMenu->addActions({m_boldAction, m_italicAction, m_underlineAction, m_strikeAction});
    m_formatMenu->addSeparator();
    m_formatMenu->addActions({m_textColorAction, m_highlightAction});
    m_formatMenu->addSeparator();
    m_formatMenu->addActions(
        {m_alignLeftAction, m_alignCenterAction, m_alignRightAction, m_justifyAction});
    m_formatMenu->addSeparator();
    m_formatMenu->addActions({m_bulletListAction, m_numberedListAction});
}

// Every character handler builds a format with the one property it changes. A merge sets only the
// properties present, so making text bold leaves its italic, size and colour alone.
void SermonBuilder::mergeFormat(const QTextCharFormat& format)
{
    // The selection, or what is typed next when nothing is selected.
    m_manuscriptEdit->applyFormat(
        [this, &format] { m_manuscriptEdit->mergeCurrentCharFormat(format); });
}

void SermonBuilder::onBold()
{
    QTextCharFormat format;
    // The new checked state decides the weight: checked gives Bold (700), unchecked gives Normal
    // (400), which also unbolds any other heavy weight in the selection.
    format.setFontWeight(m_boldAction->isChecked() ? QFont::Bold : QFont::Normal);
    mergeFormat(format);
}

void SermonBuilder::onItalic()
{
    QTextCharFormat format;
    format.setFontItalic(m_italicAction->isChecked());
    mergeFormat(format);
}

void SermonBuilder::onUnderline()
{
    QTextCharFormat format;
    format.setFontUnderline(m_underlineAction->isChecked());
    mergeFormat(format);
}

void SermonBuilder::onStrikethrough()
{
    QTextCharFormat format;
    format.setFontStrikeOut(m_strikeAction->isChecked());
    mergeFormat(format);
}

void SermonBuilder::onFontChanged(const QFont& font)
{
    QTextCharFormat format;
    // Only the family goes into the format, as a one-item list.
    format.setFontFamilies(QStringList{font.family()});
    mergeFormat(format);
}

void SermonBuilder::onFontSizeChanged(double size)
{
    QTextCharFormat format;
    format.setFontPointSize(size);
    mergeFormat(format);
}

void SermonBuilder::onTextColor()
{
    // The prompt opens on the current text colour; an invalid colour back means no choice was
    // made, and the text is left unchanged.
    const QColor color =
        Prompts::getColor(this, QStringLiteral("Text Color"), m_manuscriptEdit->textColor());
    if (!color.isValid())
        return;
    QTextCharFormat format;
    format.setForeground(QBrush(color));
    mergeFormat(format);
}

void SermonBuilder::onBgColor()
{
    // Same as the text colour, but it starts from and sets the character background.
    const QColor color = Prompts::getColor(this, QStringLiteral("Highlight Color"),
                                           m_manuscriptEdit->textBackgroundColor());
    if (!color.isValid())
        return;
    QTextCharFormat format;
    format.setBackground(QBrush(color));
    mergeFormat(format);
}

// Alignment is a paragraph property, so it is applied through applyFormat like the character
// formats but changes whole paragraphs.
void SermonBuilder::alignMeasured(Qt::Alignment alignment)
{
    m_manuscriptEdit->applyFormat(
        [this, alignment] { m_manuscriptEdit->setAlignment(alignment); });
}

void SermonBuilder::listMeasured(QTextListFormat::Style style)
{
    // textCursor() is a copy, but createList acts on the shared document, turning the cursor's
    // paragraph into a new list of the given style.
    m_manuscriptEdit->applyFormat(
        [this, style] { m_manuscriptEdit->textCursor().createList(style); });
}

void SermonBuilder::onAlignLeft()
{
    // Absolute: left stays left in right-to-left text.
    alignMeasured(Qt::AlignLeft | Qt::AlignAbsolute);
    // A checkable button toggles on its own; pressing an already checked Left would uncheck it.
    // Re-reading the alignment leaves exactly the button that matches checked.
    updateAlignmentButtons();
}

void SermonBuilder::onAlignCenter()
{
    // Centre and justify have no left or right side, so they need no absolute flag.
    alignMeasured(Qt::AlignHCenter);
    updateAlignmentButtons();
}

void SermonBuilder::onAlignRight()
{
    alignMeasured(Qt::AlignRight | Qt::AlignAbsolute);
    updateAlignmentButtons();
}

void SermonBuilder::onAlignJustify()
{
    alignMeasured(Qt::AlignJustify);
    updateAlignmentButtons();
}

void SermonBuilder::onBullets()
{
    listMeasured(QTextListFormat::ListDisc);
}

void SermonBuilder::onNumberedList()
{
    listMeasured(QTextListFormat::ListDecimal);
}

// Shows a character format in the controls; the font box and size spin are blocked, and the
// actions' setChecked emits toggled, not triggered, so the bold and other handlers do not run.
void SermonBuilder::updateCharFormat(const QTextCharFormat& format)
{
    {
        // Showing the format must not feed back into the text.
        const QSignalBlocker fontBlocker(m_fontCombo);
        const QSignalBlocker sizeBlocker(m_fontSizeSpin);
        m_fontCombo->setCurrentFont(format.font());
        // The size falls back in order: the format's point size, then the font's fractional and
        // whole point sizes. If none is positive (for example, a font sized in pixels gives 0 and
        // then -1), the spin keeps its current value.
        double size = format.fontPointSize();
        if (size <= 0)
            size = format.font().pointSizeF();
        if (size <= 0)
            size = format.font().pointSize();
        if (size <= 0)
            size = m_fontSizeSpin->value();
        m_fontSizeSpin->setValue(size);
    }
    // Only a weight of exactly 700 shows as bold.
    m_boldAction->setChecked(format.fontWeight() == QFont::Bold);
    m_italicAction->setChecked(format.fontItalic());
    m_underlineAction->setChecked(format.fontUnderline());
    m_strikeAction->setChecked(format.fontStrikeOut());
}

// Each button tests its own bit. Right set as AlignRight|AlignAbsolute checks only the right
// button. The absolute bit is separate from the left bit, so an absolute left still checks Left.
void SermonBuilder::updateAlignmentButtons()
{
    const Qt::Alignment alignment = m_manuscriptEdit->alignment();
    m_alignLeftAction->setChecked(alignment & Qt::AlignLeft);
    m_alignCenterAction->setChecked(alignment & Qt::AlignHCenter);
    m_alignRightAction->setChecked(alignment & Qt::AlignRight);
    m_justifyAction->setChecked(alignment & Qt::AlignJustify);
}

// The icons are painted in the theme's ink, so they must be repainted whenever the theme changes;
// applyTheme does this on every new code. The highlight swatch takes its own ink colour rather
// than the shared one.
void SermonBuilder::updateToolbarIcons()
{
    using namespace ToolbarIcons;
    const QColor ink = QColor(Palette::color(ColorRole::SermonIconInk, m_themeCode));
    m_boldAction->setIcon(glyph(QStringLiteral("B"), ink, true, false, false, false));
    m_italicAction->setIcon(glyph(QStringLiteral("I"), ink, false, true, false, false));
    m_underlineAction->setIcon(glyph(QStringLiteral("U"), ink, false, false, true, false));
    m_strikeAction->setIcon(glyph(QStringLiteral("S"), ink, false, false, false, true));
    m_textColorAction->setIcon(
        colorSwatch(QColor(Palette::color(ColorRole::SermonTextColorSwatch, m_themeCode)), false, ink));
    m_highlightAction->setIcon(
        colorSwatch(QColor(Palette::color(ColorRole::SermonHighlightSwatch, m_themeCode)), true,
                    QColor(Palette::color(ColorRole::SermonHighlightInk, m_themeCode))));
    m_alignLeftAction->setIcon(align(Qt::AlignLeft, ink));
    m_alignCenterAction->setIcon(align(Qt::AlignHCenter, ink));
    m_alignRightAction->setIcon(align(Qt::AlignRight, ink));
    m_justifyAction->setIcon(align(Qt::AlignJustify, ink));
    m_bulletListAction->setIcon(list(false, ink));
    m_numberedListAction->setIcon(list(true, ink));
    m_biblePaneAction->setIcon(book(ink));
}

void SermonBuilder::applyTheme(int code)
{
    // Restyling the editor, its sheets and panes is costly: the window passes
    // the same theme more than once while it starts.
    if (m_themeApplied && code == m_themeCode)
        return;
    // Set before the rows are styled: from now on wrapToolBar may restyle the rows itself when
    // they wrap or join.
    m_themeApplied = true;
    m_themeCode = code;
    m_manuscriptEdit->setPictureTheme(code);
    // Fills a sheet for this theme code; used for the sheets that need no extra tails.
    auto style = [code](const char* sheet) { return Palette::fill(QString::fromLatin1(sheet), code); };
    // The lists and the calendar the builder's fields drop down take the
    // theme's pop-up colours as the window's do; under System Default the
    // window sets none, and the desktop's selection need not read.
    const QString lists = popupLists(code);
    m_innerTabs->setStyleSheet(style(kInnerTabsStyle));
    styleToolBarRows(code);
    // The card sheet and the date pop-up sheet are filled together, and the part spin's arrows are
    // appended already filled for the same code.
    m_metadataCard->setStyleSheet(
        Palette::fill(QLatin1String(kCardStyle)
                          + Palette::datePopup(
                              QStringLiteral("QDateEdit#dateEdit"),
                              QStringLiteral("InputBackground"), QStringLiteral("InputText"),
                              QStringLiteral("PopupSelected"), QStringLiteral("PopupSelectedText")),
                      code)
        + Palette::spinArrows(QStringLiteral("QSpinBox#partSpin"), code));
    // The choosers row is found by the object name buildBiblePane gives it; if it is absent,
    // nothing is styled.
    if (auto* choosers = m_biblePane->findChild<QWidget*>(QStringLiteral("paneChoosers")))
        choosers->setStyleSheet(lists);
    m_titleEdit->setStyleSheet(style(kTitleStyle));
    m_manuscriptEdit->setStyleSheet(style(kManuscriptStyle));
    // The editor's surface gets the same background and text colours as its style sheet.
    m_manuscriptEdit->setSurface({QColor(Palette::color(ColorRole::ManuscriptBackground, code)),
                                  QColor(Palette::color(ColorRole::ManuscriptText, code))});

    updateToolbarIcons();

    // Every sheet, shown as a tab or hidden.
    for (SermonPrep* prep : findChildren<SermonPrep*>())
        prep->applyTheme(code);
    // The slide editor and the pane reader exist apart from the tabs, so they are themed here
    // directly.
    m_slideEditor->applyTheme(code);
    m_paneReader->applyTheme(code);
}
