/*
 * Builds the window's left sidebar: a scrolling rail of eight checkable tool buttons in one
 * exclusive group, beside a panel that stacks the Bible page (translation combo and book tree) at
 * index 0 and the AI page at index 1. Each rail press goes through onTabChanged, which either
 * switches the stack and reopens a collapsed panel (Bible, AI) or only emits a request signal for
 * the other buttons. The book tree gets its chapters on first expansion, and a chapter click emits
 * the translation, book and chapter numbers. fitRail sizes the buttons from the rail's height on
 * every resize, show and theme change. Everything starts with theme 1 sheets until applyTheme
 * runs.
 */
#include "scripture/librarysidebar.h"

#include "core/enteropens.h"
#include "core/logger.h"
#include "core/palette.h"
#include "scripture/biblemanager.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Tree items keep their book or chapter number here; testament groups hold a
// negative value so that they never count as a book.
constexpr int kNumberRole = Qt::UserRole;
// fillChapters returns at once for a negative number, so expanding either testament group never
// touches its children.
constexpr int kOldTestamentData = -1;
constexpr int kNewTestamentData = -2;
// Books are placed by their index in getAllBookNames: indexes 0 to 38 go under the Old Testament,
// index 39 on (book number 40 on) under the New.
constexpr int kOldTestamentBooks = 39;

// The rail's layout: margins above and below the buttons, and between them.
constexpr int kRailMarginTop = 12;
constexpr int kRailMarginBottom = 12;
constexpr int kRailSpacing = 12;
// The bounds buttonSizeFor clamps the button size to.
constexpr int kSmallestButton = 48;
constexpr int kLargestButton = 80;
constexpr int kButtonExtraHeight = 14; // the text under the icon
constexpr int kRailExtraWidth = 16;

// Until the first theme is applied.
const char* const kFlatButtonStyle =
    "QToolButton { background-color: {RailBackground}; border: none; border-radius: 8px;"
    " color: {FlatButtonText}; padding: 6px 2px 4px 2px; font-size: 10px; }"
    "QToolButton:hover { background-color: {FlatButtonHover}; color: {FlatButtonHoverText}; }"
    "QToolButton:checked { background-color: {FlatButtonChecked}; color: {FlatButtonCheckedText}; }";

// Set by applyTheme on the rail as a whole, with each button's own sheet cleared so these rules
// reach it.
const char* const kButtonStyle =
    "QToolButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 {RailButtonTop},"
    " stop:1 {RailButtonBottom}); border: 1px solid {RailButtonBorder};"
    " border-bottom: 3px solid {RailButtonShadow}; border-radius: 10px; padding: 4px;"
    " color: {RailButtonText}; font-size: 10px; }"
    "QToolButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
    " stop:0 {RailButtonHoverTop}, stop:1 {RailButtonHoverBottom}); border-color: {Accent};"
    " color: {RailButtonHoverText}; }"
    "QToolButton:checked { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
    " stop:0 {RailButtonCheckedTop}, stop:1 {RailButtonCheckedBottom});"
    " border: 1px solid {Accent}; color: {RailButtonCheckedText}; }";

const char* const kTreeStyle =
    "QTreeWidget { background-color: {TreeBackground}; color: {TreeText}; border: none; }"
    "QTreeWidget::item { padding: 5px; }";

const char* const kRailStyle =
    "QWidget#rail { background-color: {RailBackground}; border-right: 1px solid {RailBorder}; }";

const char* const kPanelStyle =
    "background-color: {SidebarPanelBackground}; color: {SidebarPanelText};";

// The "« Hide Panel" button keeps one style in every theme.
const char* const kHideButtonStyle =
    "QPushButton { background-color: {HidePanelBackground}; color: {HidePanelText}; border: none;"
    " font-size: 11px; }"
    "QPushButton:hover { background-color: {HidePanelHover}; color: {HidePanelHoverText}; }";

const char* const kChooserStyle =
    "QComboBox { background-color: {ChooserBackground}; color: {ChooserText};"
    " border: 1px solid {ChooserBorder}; padding: 5px; }";

// Turns a template into the sheet for one theme code; every sheet in this file goes through
// Palette::fill this way.
QString styled(const char* styleTemplate, int theme)
{
    return Palette::fill(QLatin1String(styleTemplate), theme);
}

// The popup rules are appended before filling, so one fill covers both the combo box and its
// drop-down list.
QString chooserStyle(int theme)
{
    return Palette::fill(QLatin1String(kChooserStyle)
                             + Palette::comboPopup(QStringLiteral("QComboBox"),
                                                   QStringLiteral("ChooserBackground"),
                                                   QStringLiteral("ChooserText"),
                                                   QStringLiteral("PopupSelected"),
                                                   QStringLiteral("PopupSelectedText")),
                         theme);
}

using IconPainter = QIcon (*)(const QColor&);

} // namespace

LibrarySidebar::LibrarySidebar(QWidget* parent)
    : QWidget(parent)
{
    Logger::setMilestone(QStringLiteral("LibrarySidebar: Init"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Logger::setMilestone(QStringLiteral("LibrarySidebar: Creating Buttons"));
    // Kept so applyTheme can skip repainting the icons when a theme leaves their colour unchanged.
    m_iconColor = QColor(Palette::color(ColorRole::RailIcon, 1));
    // The rail scrolls rather than make the window taller than the screen.
    m_railArea = new QScrollArea(this);
    m_railArea->setObjectName(QStringLiteral("railArea"));
    m_railArea->setFrameShape(QFrame::NoFrame);
    // Its buttons are the stops; it scrolls to the one that takes the focus.
    m_railArea->setFocusPolicy(Qt::NoFocus);
    m_railArea->setWidgetResizable(true);
    m_railArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_railArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_rail = new QWidget(m_railArea);
    m_rail->setObjectName(QStringLiteral("rail"));
    // A theme 1 background until applyTheme sets the full rail sheet.
    m_rail->setStyleSheet(Palette::fill(QStringLiteral("background-color: {RailBackground};"), 1));
    auto* railLayout = new QVBoxLayout(m_rail);
    railLayout->setContentsMargins(8, kRailMarginTop, 8, kRailMarginBottom);
    railLayout->setSpacing(kRailSpacing);
    m_buttonGroup = new QButtonGroup(this);
    m_buttonGroup->setExclusive(true);

    struct ButtonSpec {
        const char* text;
        const char* toolTip;
        IconPainter icon;
    };
    // Indexed by RailButton: the loop uses the same id for the group id, m_buttons and
    // m_iconPainters, so this order must match the enum.
    const ButtonSpec specs[RailButtonCount] = {
        {"Bible", "Bible Reader", &LibrarySidebar::makeBibleIcon},
        {"Library", "Library", &LibrarySidebar::makeLibraryIcon},
        {"Search", "Global Search", &LibrarySidebar::makeSearchIcon},
        {"Sermon", "Sermon Builder", &LibrarySidebar::makeSermonIcon},
        {"AI", "AI Helper", &LibrarySidebar::makeAiIcon},
        {"Settings", "Settings", &LibrarySidebar::makeSettingsIcon},
        {"Notes", "My Notes", &LibrarySidebar::makeNotesIcon},
        {"Calendar", "Calendar", &LibrarySidebar::makeCalendarIcon},
    };
    for (int id = 0; id < RailButtonCount; ++id) {
        auto* button = new QToolButton(m_rail);
        button->setIcon(specs[id].icon(m_iconColor));
        // Kept per button so applyTheme can redraw each icon in a new colour.
        m_iconPainters.append(specs[id].icon);
        button->setIconSize(QSize(26, 26));
        button->setText(QString::fromLatin1(specs[id].text));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setCheckable(true);
        button->setToolTip(QString::fromLatin1(specs[id].toolTip));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(styled(kFlatButtonStyle, 1));
        // The group id is the RailButton value, so idClicked hands onTabChanged the enum directly.
        m_buttonGroup->addButton(button, id);
        m_buttons.append(button);
        railLayout->addWidget(button);
    }
    // Keeps the buttons packed at the top when the rail is taller than they need.
    railLayout->addStretch();
    m_railArea->setWidget(m_rail);
    layout->addWidget(m_railArea);
    // The area is not yet visible here, so fitRail keeps no room for a scroll bar.
    fitRail();

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("panel"));
    auto* panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    auto* hideButton = new QPushButton(QStringLiteral("« Hide Panel"), m_panel);
    hideButton->setObjectName(QStringLiteral("hidePanelButton"));
    hideButton->setFixedHeight(30);
    hideButton->setStyleSheet(styled(kHideButtonStyle, 1));
    // The button only emits the request; the panel is hidden when a receiver calls setCollapsed.
    connect(hideButton, &QPushButton::clicked, this, &LibrarySidebar::collapseRequested);
    panelLayout->addWidget(hideButton);
    m_pages = new QStackedWidget(m_panel);
    m_pages->setObjectName(QStringLiteral("pages"));
    panelLayout->addWidget(m_pages);
    layout->addWidget(m_panel);

    Logger::setMilestone(QStringLiteral("LibrarySidebar: setupBibleTab"));
    // Bible first, then AI: onTabChanged and markShownPage rely on the Bible page being index 0
    // and the AI page index 1.
    setupBibleTab();
    Logger::setMilestone(QStringLiteral("LibrarySidebar: setupAiTab"));
    setupAiTab();

    Logger::setMilestone(QStringLiteral("LibrarySidebar: Connect Buttons"));
    connect(m_buttonGroup, &QButtonGroup::idClicked, this, &LibrarySidebar::onTabChanged);
    // setChecked does not emit idClicked, so the start page is shown by calling onTabChanged
    // directly.
    m_buttons[BibleButton]->setChecked(true);
    onTabChanged(BibleButton);
}

void LibrarySidebar::setupBibleTab()
{
    auto* page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("biblePage"));
    auto* pageLayout = new QVBoxLayout(page);

    m_bibleCombo = new QComboBox(page);
    m_bibleCombo->setAccessibleName(QStringLiteral("Translation"));
    m_bibleCombo->setObjectName(QStringLiteral("bibleCombo"));
    m_bibleCombo->setStyleSheet(chooserStyle(1));
    pageLayout->addWidget(m_bibleCombo);

    m_bookTree = new QTreeWidget(page);
    m_bookTree->setAccessibleName(QStringLiteral("Books"));
    m_bookTree->setObjectName(QStringLiteral("bookTree"));
    m_bookTree->setHeaderHidden(true);
    m_bookTree->setStyleSheet(styled(kTreeStyle, 1));
    pageLayout->addWidget(m_bookTree);

    connect(m_bookTree, &QTreeWidget::itemClicked, this, &LibrarySidebar::onTreeItemClicked);
    // Routes an index into the same handler a mouse click uses.
    EnterOpens::install(m_bookTree, [this](const QModelIndex& index) {
        onTreeItemClicked(m_bookTree->itemFromIndex(index), index.column());
    });
    // Forwarded as is; setBibleVersion blocks this so a programmatic change is not reported.
    connect(m_bibleCombo, &QComboBox::currentTextChanged, this,
            &LibrarySidebar::bibleVersionChanged);
    connect(m_bookTree, &QTreeWidget::itemExpanded, this, &LibrarySidebar::fillChapters);

    const QColor groupColor(Palette::color(ColorRole::TreeGroupText, 1));
    auto* oldTestament = new QTreeWidgetItem(m_bookTree, {QStringLiteral("Old Testament")});
    oldTestament->setData(0, kNumberRole, kOldTestamentData);
    oldTestament->setForeground(0, groupColor);
    auto* newTestament = new QTreeWidgetItem(m_bookTree, {QStringLiteral("New Testament")});
    newTestament->setData(0, kNumberRole, kNewTestamentData);
    newTestament->setForeground(0, groupColor);

    // Chapters are added on first expansion; until then an empty child gives
    // each book its expand arrow without loading any translation.
    const QStringList bookNames = BibleManager::getAllBookNames();
    for (int i = 0; i < bookNames.size(); ++i) {
        auto* book = new QTreeWidgetItem(i < kOldTestamentBooks ? oldTestament : newTestament,
                                         {bookNames[i]});
        // Numbered from 1, matching the Book::number that fillChapters compares against.
        book->setData(0, kNumberRole, i + 1);
        // The placeholder has empty text; fillChapters recognises an unfilled book by exactly one
        // child with empty text.
        new QTreeWidgetItem(book);
    }

    oldTestament->setExpanded(true);
    m_pages->addWidget(page);
}

void LibrarySidebar::setupAiTab()
{
    // The AI page comes from the window (setAiPage); until then an empty
    // page holds its place in the stack.
    m_aiPage = new QWidget(m_pages);
    m_pages->addWidget(m_aiPage);
}

void LibrarySidebar::setAiPage(QWidget* page)
{
    // Handing over the current page again would delete it below, so it is ignored, as is null.
    if (!page || page == m_aiPage)
        return;
    const int index = m_pages->indexOf(m_aiPage);
    const bool current = m_pages->currentWidget() == m_aiPage;
    m_pages->insertWidget(index, page);
    m_pages->removeWidget(m_aiPage);
    delete m_aiPage;
    m_aiPage = page;
    m_aiPageGiven = true;
    if (current)
        m_pages->setCurrentWidget(page);
}

QWidget* LibrarySidebar::aiPage() const { return m_aiPage; }

void LibrarySidebar::fillChapters(QTreeWidgetItem* item)
{
    const int bookNumber = item->data(0, kNumberRole).toInt();
    if (bookNumber < 0)
        return;
    // Skips books already filled (their children carry chapter text) and books with no
    // placeholder.
    if (item->childCount() != 1 || !item->child(0)->text(0).isEmpty())
        return;

    // A book is filled once, from the translation chosen at that moment.
    delete item->takeChild(0);
    const BibleTranslation* translation =
        BibleManager::instance()->getTranslation(m_bibleCombo->currentText());
    if (!translation)
        return;
    // Stops at the first book whose number matches; a translation without that book adds nothing.
    for (const Book& book : translation->books) {
        if (book.number != bookNumber)
            continue;
        for (const Chapter& chapter : book.chapters) {
            auto* entry = new QTreeWidgetItem(item, {QStringLiteral("Chapter %1").arg(chapter.number)});
            entry->setData(0, kNumberRole, chapter.number);
        }
        break;
    }
}

void LibrarySidebar::onTreeItemClicked(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(column);
    // Only chapter entries lie two levels deep and carry a number.
    if (!item || !item->parent() || !item->parent()->parent())
        return;
    // The empty placeholder under an unexpanded book is also two levels deep but carries no
    // number, so it stops here.
    const QVariant chapter = item->data(0, kNumberRole);
    if (!chapter.isValid())
        return;
    // Reports the combo's current translation, which may differ from the one the chapters were
    // filled from.
    emit chapterSelected(m_bibleCombo->currentText(), item->parent()->data(0, kNumberRole).toInt(),
                         chapter.toInt());
}

void LibrarySidebar::onTabChanged(int index)
{
    // Out-of-range ids, including NoRailButton, do nothing.
    if (index < 0 || index >= m_buttons.size())
        return;
    // Checked here because this is also called directly (constructor, openAiTab), not only from
    // group clicks.
    m_buttons[index]->setChecked(true);
    m_railArea->ensureWidgetVisible(m_buttons[index], 0, 0);

    switch (index) {
    case BibleButton:
    case AiButton:
        // Emitted before the switch so a receiver's setAiPage puts the real page at index 1 before
        // it shows.
        if (index == AiButton && !m_aiPageGiven)
            emit aiPageNeeded();
        m_pages->setCurrentIndex(index == BibleButton ? 0 : 1);
        // Only the panel pages reopen a collapsed panel; the other buttons leave it as it is.
        if (m_collapsed)
            setCollapsed(false);
        break;
    case LibraryButton:
        emit libraryRequested();
        break;
    case SearchButton:
        // An empty query opens search with nothing filled in.
        emit searchTabRequested(QString());
        break;
    case SermonButton:
        emit sermonBuilderRequested();
        break;
    case SettingsButton:
        emit settingsRequested();
        break;
    case NotesButton:
        emit notesRequested();
        break;
    case CalendarButton:
        emit calendarRequested();
        break;
    default:
        break;
    }
}

void LibrarySidebar::populateBibles(const QStringList& names)
{
    m_bibleCombo->clear();
    m_bibleCombo->addItems(names);
}

void LibrarySidebar::setBibleVersion(const QString& name)
{
    {
        // Blocks bibleVersionChanged; a name not in the list leaves the selection as it was.
        const QSignalBlocker blocker(m_bibleCombo);
        const int index = m_bibleCombo->findText(name);
        if (index >= 0)
            m_bibleCombo->setCurrentIndex(index);
    }
}

QString LibrarySidebar::bibleVersion() const { return m_bibleCombo->currentText(); }

void LibrarySidebar::triggerSearch(const QString& text)
{
    emit searchTabRequested(text);
}

void LibrarySidebar::setCollapsed(bool collapse)
{
    m_collapsed = collapse;
    m_panel->setVisible(!collapse);
}

bool LibrarySidebar::isCollapsed() const { return m_collapsed; }

void LibrarySidebar::openAiTab()
{
    onTabChanged(AiButton);
}

void LibrarySidebar::markShownPage(RailButton button)
{
    // NoRailButton with the panel shown maps to the panel page's button; with the panel hidden it
    // falls through and clears every button.
    if (button == NoRailButton && !m_collapsed)
        button = m_pages->currentIndex() == 1 ? AiButton : BibleButton;
    if (button >= 0 && button < m_buttons.size()) {
        m_buttons[button]->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; none is checked only
    // with the rule lifted for a moment.
    m_buttonGroup->setExclusive(false);
    for (QToolButton* railButton : std::as_const(m_buttons))
        railButton->setChecked(false);
    m_buttonGroup->setExclusive(true);
}

LibrarySidebar::RailButton LibrarySidebar::checkedButton() const
{
    const int id = m_buttonGroup->checkedId();
    // Any id outside 0 to 7, including the group's -1 for none checked, is reported as
    // NoRailButton.
    return id >= 0 && id < RailButtonCount ? static_cast<RailButton>(id) : NoRailButton;
}

void LibrarySidebar::applyTheme(int code)
{
    // Restyling and repainting the rail is costly; the same theme twice
    // changes nothing.
    if (m_themed && code == m_theme)
        return;
    m_themed = true;
    m_theme = code;
    // One sheet for the rail and its buttons: parsed once, not per button.
    m_rail->setStyleSheet(styled(kRailStyle, code) + styled(kButtonStyle, code));
    // Each button's flat sheet would override the rail's rules, so it is cleared.
    for (QToolButton* button : std::as_const(m_buttons))
        button->setStyleSheet(QString());
    fitRail(); // the label font may have changed
    const QColor iconColor(Palette::color(ColorRole::RailIcon, code));
    // Icon painting is costly; redrawn only when the theme changes the icon colour.
    if (iconColor != m_iconColor) {
        m_iconColor = iconColor;
        for (int i = 0; i < m_buttons.size(); ++i)
            m_buttons[i]->setIcon(m_iconPainters[i](iconColor));
    }
    m_panel->setStyleSheet(styled(kPanelStyle, code));
    m_bibleCombo->setStyleSheet(chooserStyle(code));
    m_bookTree->setStyleSheet(styled(kTreeStyle, code));
    const QColor groupColor(Palette::color(ColorRole::TreeGroupText, code));
    // The group colour is item data, not reached by the sheet, so it is set on each top-level
    // item.
    for (int i = 0; i < m_bookTree->topLevelItemCount(); ++i)
        m_bookTree->topLevelItem(i)->setForeground(0, groupColor);
}

// Example: height 800 gives 800 - 24 - 84 = 692, 692 / 8 = 86, minus 14 is 72; height 400 gives 36
// - 14 = 22, clamped to 48; height 1200 gives 122, clamped to 80.
int LibrarySidebar::buttonSizeFor(int railHeight)
{
    const int spaceForButtons =
        railHeight - kRailMarginTop - kRailMarginBottom - (RailButtonCount - 1) * kRailSpacing;
    const int s = spaceForButtons / RailButtonCount - kButtonExtraHeight;
    return std::clamp(s, kSmallestButton, kLargestButton);
}

void LibrarySidebar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitRail();
}

int LibrarySidebar::widestLabel() const
{
    int widest = 0;
    for (QToolButton* button : m_buttons) {
        // Polishing first applies the style sheet, so the size below counts its padding, border
        // and font.
        button->ensurePolished();
        QStyleOptionToolButton option;
        option.initFrom(button);
        option.text = button->text();
        // Text-only, so the icon does not count toward the width.
        option.toolButtonStyle = Qt::ToolButtonTextOnly;
        const QSize text(button->fontMetrics().horizontalAdvance(button->text()),
                         button->fontMetrics().height());
        widest = std::max(widest, button->style()
                                      ->sizeFromContents(QStyle::CT_ToolButton, &option, text,
                                                         button)
                                      .width());
    }
    return widest;
}

void LibrarySidebar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fitRail();
}

void LibrarySidebar::fitRail()
{
    // The buttons follow the height the rail is given and never ask for
    // more: below the smallest size the rail scrolls, so the window's least
    // height does not grow with its current one.
    const int s = buttonSizeFor(m_railArea->height());
    // Example: s = 72 gives 39-pixel icons.
    const int icon = static_cast<int>(0.55 * s);
    // Never narrower than the widest label with the padding and border the
    // style sheet in effect gives a button, so each label reads whole; at
    // short heights the buttons are a little wider than tall icons need.
    const int width = std::max(s, widestLabel());
    for (QToolButton* button : std::as_const(m_buttons)) {
        button->setFixedSize(width, s + kButtonExtraHeight);
        button->setIconSize(QSize(icon, icon));
    }
    // At the smallest size this is 24 + 84 + 8 × 62 = 604, so a rail area lower than that scrolls.
    const int needed = kRailMarginTop + kRailMarginBottom + (RailButtonCount - 1) * kRailSpacing
        + RailButtonCount * (s + kButtonExtraHeight);
    // Until the rail is shown its height means nothing: no room is kept for
    // a scroll bar the first layout would then count into the sidebar.
    const bool scrolls = m_railArea->isVisible() && needed > m_railArea->height();
    // The scroll bar's width is added to the area, so it does not eat into the rail's width.
    const int scrollBar = scrolls ? m_railArea->verticalScrollBar()->sizeHint().width() : 0;
    // The extra 16 is the rail layout's left and right margins of 8.
    m_rail->setFixedWidth(width + kRailExtraWidth);
    m_railArea->setFixedWidth(width + kRailExtraWidth + scrollBar);
}
