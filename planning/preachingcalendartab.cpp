#include "preachingcalendartab.h"

#include "core/palette.h"
#include "core/viewbound.h"
#include "planning/calendarlists.h"
#include "planning/caremanager.h"
#include "planning/planningbounds.h"
#include "planning/dayplannerview.h"
#include "planning/preachingcalendartab_p.h"
#include "planning/readingplanmanager.h"
#include "planning/serviceplanmanager.h"
#include "sermon/sermonlibrary.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTabWidget>
#include <QTextCharFormat>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace CalendarLists;

namespace CalendarItems {

namespace {

// Dates with a sermon or an event.
QTextCharFormat markerFormat(int theme)
{
    QTextCharFormat marker;
    // Bold and in the theme's marker colour. applyTheme rebuilds this format so that marked dates
    // follow a theme change.
    marker.setFontWeight(700);
    marker.setForeground(QColor(Palette::color(ColorRole::CalendarMarker, theme)));
    return marker;
}

const QFont& boldFont()
{
    // Made once on first use and shared by every item that returns it for its font role.
    static const QFont bold = [] {
        QFont font;
        font.setBold(true);
        return font;
    }();
    return bold;
}

} // namespace

// The text is the line's: the item keeps no copy of its own to make.
CalendarListItem::CalendarListItem(const ListLine& line)
    : QListWidgetItem(nullptr, QListWidgetItem::UserType)
    , m_line(line)
{
    // Starts from the item's default flags. A line may drop enabled or selectable, and a ticking
    // line adds the check box.
    Qt::ItemFlags itemFlags = flags();
    if (!line.enabled)
        itemFlags &= ~Qt::ItemIsEnabled;
    if (!line.selectable)
        itemFlags &= ~Qt::ItemIsSelectable;
    if (line.tick)
        itemFlags |= Qt::ItemIsUserCheckable;
    setFlags(itemFlags);
    // The check state is set only for ticking lines, so other lines show no box at all.
    if (line.tick)
        setCheckState(line.ticked ? Qt::Checked : Qt::Unchecked);
}

QVariant CalendarListItem::data(int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        // Text set on the item afterwards, for example by an edit, wins. The line's text is only
        // the fallback.
        const QVariant set = QListWidgetItem::data(role);
        return set.isValid() ? set : QVariant(m_line.text);
    }
    // Gives the kind when one is set, and otherwise the day when it is 0 or more. A line with
    // neither falls through to the item's own data.
    case PreachingCalendarTab::KindRole:
        if (!m_line.kind.isEmpty())
            return m_line.kind;
        if (m_line.day >= 0)
            return m_line.day;
        break;
    case PreachingCalendarTab::ReferenceRole:
        if (!m_line.reference.isEmpty())
            return m_line.reference;
        break;
    case Qt::FontRole:
        // Every look but Plain is bold. Only Header lines also take the line's foreground colour.
        if (m_line.look != ListLine::Plain)
            return boldFont();
        break;
    case Qt::ForegroundRole:
        if (m_line.look == ListLine::Header)
            return m_line.foreground;
        break;
    default:
        break;
    }
    return QListWidgetItem::data(role);
}

bool CalendarListItem::shows(const ListLine& line) const
{
    // True when the item already shows the line, so that showLines can keep it. Every field that
    // data() or the flags depend on must match. The foreground counts only for headers, the one
    // look that uses it. The tick compares the item's current check state, so a box the user
    // toggled counts as a difference.
    const ListLine& mine = m_line;
    return mine.text == line.text && mine.kind == line.kind && mine.reference == line.reference
        && mine.look == line.look && mine.enabled == line.enabled
        && mine.selectable == line.selectable && mine.tick == line.tick && mine.day == line.day
        && (mine.look != ListLine::Header || mine.foreground == line.foreground)
        && (!line.tick || checkState() == (line.ticked ? Qt::Checked : Qt::Unchecked));
}

CalendarTreeItem::CalendarTreeItem(const TreeRow& row)
    : QTreeWidgetItem(QStringList{row.text}, QTreeWidgetItem::UserType)
    , m_first(row.first)
    , m_second(row.second)
    , m_group(row.group)
{
    // Group rows are drawn bold by data() and cannot be selected.
    Qt::ItemFlags itemFlags = flags();
    if (row.group)
        itemFlags &= ~Qt::ItemIsSelectable;
    if (!row.enabled)
        itemFlags &= ~Qt::ItemIsEnabled;
    setFlags(itemFlags);
    // A lazy row with children keeps them pending and shows only the expand arrow until
    // makeChildren builds them. A lazy row without children is built like any other row.
    if (row.lazy && !row.children.isEmpty()) {
        m_lazy = true;
        m_pending = row.children;
        setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        return;
    }
    for (const TreeRow& child : row.children)
        addChild(new CalendarTreeItem(child));
}

void CalendarTreeItem::makeChildren()
{
    // Nothing is pending when the row was never lazy or its children were already made, so a
    // repeat call adds nothing.
    if (m_pending.isEmpty())
        return;
    QList<QTreeWidgetItem*> items;
    items.reserve(m_pending.size());
    for (const TreeRow& child : std::as_const(m_pending))
        items.append(new CalendarTreeItem(child));
    // Once the list is cleared, shows() compares the built children, while m_lazy still records
    // that the row was lazy.
    m_pending.clear();
    addChildren(items);
}

QVariant CalendarTreeItem::data(int column, int role) const
{
    // The two references are given in column 0 under UserRole and UserRole + 1. An empty one falls
    // back to the item's stored data.
    if (column == 0) {
        if (role == Qt::UserRole && !m_first.isEmpty())
            return m_first;
        if (role == Qt::UserRole + 1 && !m_second.isEmpty())
            return m_second;
        if (role == Qt::FontRole && m_group)
            return boldFont();
    }
    return QTreeWidgetItem::data(column, role);
}

bool CalendarTreeItem::shows(const TreeRow& row) const
{
    // A row that switched between lazy and eager never matches. While children are still pending
    // they are compared as values; once built, each child item is compared in turn, recursively.
    if (m_lazy != (row.lazy && !row.children.isEmpty()))
        return false;
    if (!m_pending.isEmpty()) {
        return m_group == row.group && bool(flags() & Qt::ItemIsEnabled) == row.enabled
            && m_first == row.first && m_second == row.second && text(0) == row.text
            && m_pending == row.children;
    }
    if (m_group != row.group || bool(flags() & Qt::ItemIsEnabled) != row.enabled
        || m_first != row.first || m_second != row.second || childCount() != row.children.size()
        || text(0) != row.text)
        return false;
    for (int i = 0; i < childCount(); ++i) {
        // A child of another item type counts as a difference.
        const auto* shown = dynamic_cast<const CalendarTreeItem*>(child(i));
        if (!shown || !shown->shows(row.children.at(i)))
            return false;
    }
    return true;
}

// Sets only text, kind and reference; every other field keeps ListLine's defaults.
ListLine recordLine(const QString& text, const QString& kind, const QString& reference)
{
    ListLine line;
    line.text = text;
    line.kind = kind;
    line.reference = reference;
    return line;
}

ListLine sermonLine(const SermonRecord& sermon)
{
    // A sermon line refers to its sermon by file path.
    return recordLine(sermonItemText(sermon), QStringLiteral("sermon"), sermon.filePath);
}

ListLine eventLine(const CalendarEvent& event)
{
    // An event line refers to its event by id.
    return recordLine(eventItemText(event), QStringLiteral("event"), event.id);
}

// A disabled line with no kind or reference, used for the empty-day note and for the count of
// lines left out.
ListLine placeholderLine(const QString& text)
{
    ListLine line;
    line.text = text;
    line.enabled = false;
    return line;
}

ListLine moreLine(qint64 more) { return placeholderLine(ViewBound::moreRows(more)); }

// The tree's version of moreLine: a disabled row with the same count text.
TreeRow moreRow(qint64 more)
{
    TreeRow row;
    row.text = ViewBound::moreRows(more);
    row.enabled = false;
    return row;
}


// Palette::fill replaces the role names in braces. It always gets theme 1 here, so these buttons
// keep the same colours whatever the tab's theme is.
QString filledButtonStyle(const QString& background, const QString& text, const QString& padding,
                          const QString& hover)
{
    return Palette::fill(QStringLiteral("QPushButton { background-color: {%1}; color: {%2}; "
                                        "border: none; padding: %3; border-radius: 4px; "
                                        "font-weight: bold; } QPushButton:hover { "
                                        "background-color: {%4}; }")
                             .arg(background, text, padding, hover),
                         1);
}

bool showLines(QListWidget* list, const QList<ListLine>& lines)
{
    // Compares item by item and stops at the first difference. When every line is already shown,
    // the list is left alone and false is returned, so the selection and scroll position survive a
    // refresh that changed nothing.
    bool same = list->count() == lines.size();
    for (int i = 0; same && i < lines.size(); ++i) {
        const auto* shown = dynamic_cast<const CalendarListItem*>(list->item(i));
        same = shown && shown->shows(lines.at(i));
    }
    if (same)
        return false;
    // Any difference rebuilds the whole list rather than patching single rows.
    list->clear();
    {
        // The rows go in unannounced and the emptied view is then reset once:
        // a model signal for each of thousands of rows costs more than the
        // rows themselves.
        const QSignalBlocker quiet(list->model());
        for (const ListLine& line : lines)
            list->addItem(new CalendarListItem(line));
    }
    list->reset();
    return true;
}

bool showRows(QTreeWidget* tree, const QList<TreeRow>& rows)
{
    // The same check for the tree. Lazy rows are compared without building their children.
    bool same = tree->topLevelItemCount() == rows.size();
    for (int i = 0; same && i < rows.size(); ++i) {
        const auto* shown = dynamic_cast<const CalendarTreeItem*>(tree->topLevelItem(i));
        same = shown && shown->shows(rows.at(i));
    }
    if (same)
        return false;
    // All the new items are made before the old ones are cleared, then added in one call.
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const TreeRow& row : rows)
        items.append(new CalendarTreeItem(row));
    tree->clear();
    tree->addTopLevelItems(items);
    return true;
}

} // namespace CalendarItems

using namespace CalendarItems;

namespace {

// The bulletin button shows Add or Edit, depending on whether the selected date has a plan.
const QString kAddBulletin = QStringLiteral("\U0001F4CB Add Bulletin");
const QString kEditBulletin = QStringLiteral("\U0001F4CB Edit Bulletin");
// Room above and below the weekday names in the month grid's header row.
constexpr int kHeaderRowPadding = 6;

// Sets a style sheet that differs from the widget's own. Setting one
// restyles the widget and everything in it, which costs about as much as
// building them: the sheets are given before the children are made, and a
// theme that stays costs nothing.
void setSheet(QWidget* widget, const QString& sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

// Fills the palette role names in braces for the given theme.
QString fill(const char* sheet, int theme) { return Palette::fill(QLatin1String(sheet), theme); }

QString pageSheet(int theme)
{
    return fill("background-color: {CalendarBackground}; color: {CalendarText};", theme);
}

QString dateLabelSheet(int theme)
{
    return fill("font-weight: bold; font-size: 14px; color: {CalendarText};", theme);
}

QString pageButtonSheet(int theme)
{
    return fill("QPushButton { background-color: {CalendarBase}; color: {CalendarText}; border: "
                "1px solid {CalendarBorder}; padding: 6px 14px; }QPushButton:checked { "
                "background-color: {CalendarPageChecked}; color: {CalendarFilledText}; "
                "border-color: {CalendarPageChecked}; }",
                theme);
}

// One sheet for the list tabs and all they hold (lists, trees, the plan
// chooser and its status line): one restyling instead of one for each.
QString listTabsSheet(int theme)
{
    // The check-mark and combo-popup texts still hold role names in braces, so each one is passed
    // through Palette::fill as well.
    return fill("QListWidget { background-color: {CalendarBase}; color: {CalendarText}; border: "
                "1px solid {CalendarBorder}; font-size: 13px; }QListWidget::item { padding: 8px; "
                "border-bottom: 1px solid {CalendarBorder}; }QListWidget::item:selected { "
                "background-color: {CalendarSelection}; color: {CalendarText}; }",
                theme)
        + Palette::fill(Palette::checkMarks(
                            QStringLiteral("QListWidget"), QStringLiteral("CalendarText"),
                            QStringLiteral("CalendarBase"), QStringLiteral("CalendarPageChecked")),
                        theme)
        + fill("QTreeWidget { background-color: {CalendarBase}; color: {CalendarText}; border: "
               "1px solid {CalendarBorder}; font-size: 13px; }QTreeWidget::item { padding: 6px; "
               "}QTreeWidget::item:selected { background-color: {CalendarSelection}; color: "
               "{CalendarText}; }",
               theme)
        // Narrow enough that all five tabs read whole beside the month grid.
        + fill("QTabWidget::pane { border: 1px solid {CalendarBorder}; }"
               "QTabBar::tab { background-color: {CalendarBackground}; color: {CalendarText}; "
               "padding: 5px 5px; font-size: 12px; border: 1px solid {CalendarBorder}; "
               "border-bottom: none; }"
               "QTabBar::tab:selected { background-color: {CalendarBase}; "
               "border-bottom: 2px solid {CalendarHeading}; }",
               theme)
        // The plan page's button, also where the window has no sheet.
        + fill("QPushButton { background-color: {CalendarBase}; color: {CalendarText}; border: "
               "1px solid {CalendarBorder}; padding: 6px 14px; }",
               theme)
        + fill("QComboBox#planCombo { background-color: {CalendarBase}; color: {CalendarText}; "
               "border: 1px solid {CalendarBorder}; padding: 5px; }",
               theme)
        + Palette::fill(Palette::comboPopup(
                            QStringLiteral("QComboBox#planCombo"), QStringLiteral("CalendarBase"),
                            QStringLiteral("CalendarText"), QStringLiteral("PopupSelected"),
                            QStringLiteral("PopupSelectedText")),
                        theme)
        + fill("QLabel#planStatus { color: {CalendarText}; font-size: 12px; padding: 4px 0; }",
               theme);
}

} // namespace

PreachingCalendarTab::PreachingCalendarTab(QWidget* parent)
    : QWidget(parent)
{
    // The page paints its own background: in a window without a style sheet
    // of its own, the page and its heading are dark all the same.
    setAttribute(Qt::WA_StyledBackground, true);
    // Set before any child exists, so only the page itself is styled here.
    setSheet(this, pageSheet(m_theme));
    // The menu must exist first, because the print submenu below is added to it.
    buildMenu();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Calendar"), this);
    title->setObjectName(QStringLiteral("calendarTitle"));
    // The heading colour always comes from theme 1, and applyTheme does not set it again.
    title->setStyleSheet(Palette::fill(
        QStringLiteral("font-size: 22px; font-weight: bold; color: {CalendarHeading};"), 1));
    header->addWidget(title);
    header->addSpacing(16);
    m_monthButton = new QPushButton(QStringLiteral("Month"), this);
    m_monthButton->setObjectName(QStringLiteral("monthButton"));
    setSheet(m_monthButton, pageButtonSheet(m_theme));
    m_monthButton->setCheckable(true);
    m_monthButton->setChecked(true);
    m_dayPlannerButton = new QPushButton(QStringLiteral("Day Planner"), this);
    m_dayPlannerButton->setObjectName(QStringLiteral("dayPlannerButton"));
    setSheet(m_dayPlannerButton, pageButtonSheet(m_theme));
    m_dayPlannerButton->setCheckable(true);
    // The exclusive group keeps exactly one of Month and Day Planner checked. showMonth and
    // showDayPlanner check the right button themselves when the page changes by other routes.
    auto* pageButtons = new QButtonGroup(this);
    pageButtons->setExclusive(true);
    pageButtons->addButton(m_monthButton);
    pageButtons->addButton(m_dayPlannerButton);
    header->addWidget(m_monthButton);
    header->addWidget(m_dayPlannerButton);
    header->addStretch();
    auto* addEventButton = new QPushButton(QStringLiteral("+ Add Event"), this);
    addEventButton->setObjectName(QStringLiteral("addEventButton"));
    addEventButton->setStyleSheet(filledButtonStyle(
        QStringLiteral("CalendarAddEvent"), QStringLiteral("CalendarAddEventText"),
        QStringLiteral("8px 16px"), QStringLiteral("CalendarAddEventHover")));
    header->addWidget(addEventButton);
    outer->addLayout(header);
    connect(m_monthButton, &QPushButton::clicked, this, &PreachingCalendarTab::showMonth);
    // The planner opens on the date selected in the grid.
    connect(m_dayPlannerButton, &QPushButton::clicked, this,
            [this] { showDayPlanner(m_calendar->selectedDate()); });
    connect(addEventButton, &QPushButton::clicked, this, &PreachingCalendarTab::onAddEventClicked);

    // The pages are made inside the stack: moving a built page into it
    // would restyle all it holds.
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("calendarPages"));
    // This also creates m_calendar, which the button lambdas above read when clicked.
    QWidget* monthPage = buildMonthPage();

    m_printMenu = m_calendarMenu->addMenu(QStringLiteral("Print Day Planner"));
    // The print entries belong to the day planner. The submenu is filled the first time it opens,
    // and dayPlanner() builds the planner at that point if it does not exist yet.
    connect(m_printMenu, &QMenu::aboutToShow, this, [this] {
        if (m_printMenu->isEmpty())
            m_printMenu->addActions(dayPlanner()->printMenu()->actions());
    });

    m_pages->addWidget(monthPage);
    m_plannerStandIn = new QWidget(m_pages);
    m_pages->addWidget(m_plannerStandIn);
    // Whatever shows the planner's page builds the planner first.
    connect(m_pages, &QStackedWidget::currentChanged, this, [this](int index) {
        if (m_pages->widget(index) == m_plannerStandIn)
            buildDayPlanner();
    });
    outer->addWidget(m_pages, 1);

    // applyTheme styles the grid and the markers for the current theme, then refresh fills every
    // view from the stores.
    applyTheme(m_theme);
    refresh();
}

// Builds the planner on the first call, so every caller gets a view that exists.
DayPlannerView* PreachingCalendarTab::dayPlanner()
{
    if (!m_dayPlanner)
        buildDayPlanner();
    return m_dayPlanner;
}

void PreachingCalendarTab::buildDayPlanner()
{
    // Runs once; later calls from dayPlanner() or from a page change return at once.
    if (m_dayPlanner)
        return;
    // Made in the page stack and in the tab's theme, so that nothing is
    // restyled once the day is loaded.
    m_dayPlanner = new DayPlannerView(m_theme, m_pages);
    // A change made in the planner refreshes the whole tab.
    connect(m_dayPlanner, &DayPlannerView::calendarChanged, this, &PreachingCalendarTab::refresh);
    // The planner's date is copied into the grid with the grid's signals blocked. The month's day
    // list is therefore not rebuilt for each day the planner steps through.
    connect(m_dayPlanner, &DayPlannerView::dateChanged, this, [this](const QDate& date) {
        const QSignalBlocker block(m_calendar);
        m_calendar->setSelectedDate(date);
    });
    connect(m_dayPlanner, &DayPlannerView::openSermonRequested, this,
            &PreachingCalendarTab::openSermonRequested);
    connect(m_dayPlanner, &DayPlannerView::openBulletinRequested, this,
            &PreachingCalendarTab::openBulletinRequested);

    // The planner takes the stand-in's place, and its page when that shows.
    const QSignalBlocker block(m_pages);
    m_pages->insertWidget(m_pages->indexOf(m_plannerStandIn), m_dayPlanner);
    const bool shown = m_pages->currentWidget() == m_plannerStandIn;
    delete m_plannerStandIn;
    m_plannerStandIn = nullptr;
    if (shown)
        m_pages->setCurrentWidget(m_dayPlanner);
}

void PreachingCalendarTab::buildMenu()
{
    // Each entry calls the same slots as the page's buttons. The tab owns the menu, and menus()
    // hands it out.
    m_calendarMenu = new QMenu(QStringLiteral("Calendar"), this);
    connect(m_calendarMenu->addAction(QStringLiteral("Add Event...")), &QAction::triggered, this,
            &PreachingCalendarTab::onAddEventClicked);
    connect(m_calendarMenu->addAction(QStringLiteral("Add Prayer Request...")), &QAction::triggered,
            this, &PreachingCalendarTab::onAddPrayerClicked);
    connect(m_calendarMenu->addAction(QStringLiteral("Add or Edit Bulletin")), &QAction::triggered,
            this, &PreachingCalendarTab::onBulletinButtonClicked);
    m_calendarMenu->addSeparator();
    connect(m_calendarMenu->addAction(QStringLiteral("Month View")), &QAction::triggered, this,
            &PreachingCalendarTab::showMonth);
    connect(m_calendarMenu->addAction(QStringLiteral("Day Planner")), &QAction::triggered, this,
            [this] { showDayPlanner(m_calendar->selectedDate()); });
    connect(m_calendarMenu->addAction(QStringLiteral("Go to Today")), &QAction::triggered, this,
            &PreachingCalendarTab::onJumpToTodayClicked);
}

QWidget* PreachingCalendarTab::buildMonthPage()
{
    // Made inside the page stack directly, for the reason given in the constructor.
    auto* split = new QSplitter(Qt::Horizontal, m_pages);

    m_calendar = new QCalendarWidget(split);
    m_calendar->setObjectName(QStringLiteral("calendarGrid"));
    m_calendar->setGridVisible(true);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // A single click shows the date's records and turns to the This Date tab, and a double click
    // opens the planner on that date. A click also changes the selection, so the day list is built
    // twice, and the second showLines finds nothing changed.
    connect(m_calendar, &QCalendarWidget::clicked, this, &PreachingCalendarTab::onDateClicked);
    connect(m_calendar, &QCalendarWidget::activated, this, &PreachingCalendarTab::showDayPlanner);
    connect(m_calendar, &QCalendarWidget::selectionChanged, this,
            [this] { showSermonsForDate(m_calendar->selectedDate()); });

    auto* pane = new QWidget(split);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(10, 0, 0, 0);
    auto* dateRow = new QHBoxLayout;
    m_dateLabel = new QLabel(QStringLiteral("Select a date to see what's scheduled"), pane);
    m_dateLabel->setObjectName(QStringLiteral("calendarDateLabel"));
    m_dateLabel->setTextFormat(Qt::PlainText);
    // A long date wraps rather than widen the window.
    m_dateLabel->setWordWrap(true);
    setSheet(m_dateLabel, dateLabelSheet(m_theme));
    dateRow->addWidget(m_dateLabel, 1);
    m_bulletinButton = new QPushButton(kAddBulletin, pane);
    m_bulletinButton->setObjectName(QStringLiteral("bulletinButton"));
    m_bulletinButton->setStyleSheet(
        filledButtonStyle(QStringLiteral("CalendarBulletin"), QStringLiteral("CalendarFilledText"),
                          QStringLiteral("6px 12px"), QStringLiteral("CalendarBulletinHover")));
    dateRow->addWidget(m_bulletinButton);
    auto* dayPlannerPaneButton = new QPushButton(QStringLiteral("\U0001F5D3 Day Planner"), pane);
    dayPlannerPaneButton->setObjectName(QStringLiteral("dayPlannerPaneButton"));
    dayPlannerPaneButton->setToolTip(QStringLiteral(
        "Plan this day: schedule, to-dos, prayer list and notes (or double-click the date)"));
    dayPlannerPaneButton->setStyleSheet(filledButtonStyle(
        QStringLiteral("CalendarDayPlanner"), QStringLiteral("CalendarFilledText"),
        QStringLiteral("6px 12px"), QStringLiteral("CalendarDayPlannerHover")));
    dateRow->addWidget(dayPlannerPaneButton);
    paneLayout->addLayout(dateRow);
    connect(m_bulletinButton, &QPushButton::clicked, this,
            &PreachingCalendarTab::onBulletinButtonClicked);
    connect(dayPlannerPaneButton, &QPushButton::clicked, this,
            [this] { showDayPlanner(m_calendar->selectedDate()); });

    m_listTabs = new QTabWidget(pane);
    m_listTabs->setObjectName(QStringLiteral("calendarListTabs"));
    setSheet(m_listTabs, listTabsSheet(m_theme));
    // The pages are made where the tabs keep them (their page stack), so
    // adding them moves nothing: a widget moved under a style sheet is
    // restyled with all it holds.
    QWidget* tabPages =
        m_listTabs->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // When no page stack is found among the tab widget's direct children, the tab widget itself is
    // the parent and addTab reparents the pages.
    if (!tabPages)
        tabPages = m_listTabs;
    m_dayList = new QListWidget(tabPages);
    m_dayList->setAccessibleName(QStringLiteral("Events of the Day"));
    m_dayList->setObjectName(QStringLiteral("dayList"));
    // Right-clicks go to onListContextMenu, and activation (double click or Enter) goes to
    // onListItemActivated.
    m_dayList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_dayList, &QListWidget::itemActivated, this,
            &PreachingCalendarTab::onListItemActivated);
    connect(m_dayList, &QListWidget::customContextMenuRequested, this,
            &PreachingCalendarTab::onListContextMenu);
    // This Date is tab 0, which onDateClicked selects.
    m_listTabs->addTab(m_dayList, QStringLiteral("This Date"));
    m_listTabs->addTab(buildUpcomingTab(tabPages), QStringLiteral("Upcoming"));
    m_listTabs->addTab(buildSeriesTab(tabPages), QStringLiteral("By Series"));
    m_listTabs->addTab(buildCareTab(tabPages), QStringLiteral("Pastoral Care"));
    m_listTabs->addTab(buildReadingPlanTab(tabPages), QStringLiteral("Reading Plan"));
    paneLayout->addWidget(m_listTabs, 1);

    // The grid gets three parts of the width and the lists two.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    return split;
}

QList<QMenu*> PreachingCalendarTab::menus() { return {m_calendarMenu}; }

void PreachingCalendarTab::refresh()
{
    // Generating a reading plan parses the Bible text, which lets other
    // events run: do it before the records are read, so that every view
    // below shows the records of one moment.
    const QString plan = ReadingPlanManager::instance()->activePlan();
    if (!plan.isEmpty()) {
        // planDays can let other events run, and one of them may delete this tab. The guarded
        // pointer detects that, and the method stops before touching any member.
        QPointer<PreachingCalendarTab> self(this);
        ReadingPlanManager::instance()->planDays(plan);
        if (!self)
            return;
    }

    // Sermons and events are read once here and passed to every view below.
    const QList<SermonRecord> sermons = SermonLibrary::instance()->allSermons();
    const QList<CalendarEvent> events = EventManager::instance()->allEvents();
    // The planner's own lists are filled afresh whenever its page is shown
    // (showDayPlanner sets its day), so while the month shows they need no
    // rebuilding; what was typed there is stored all the same.
    if (m_dayPlanner && m_pages->currentWidget() == m_dayPlanner)
        m_dayPlanner->refreshCalendarItems();
    else
        flushDayPlanner();
    rebuildMarkers(sermons, events);
    populateSeriesTree(sermons);
    populateUpcoming(sermons, events);
    const QList<PrayerRequest> requests = CareManager::instance()->allRequests();
    populatePrayerList(requests);
    populatePersonHistory(events, requests);
    selectStoredPlan();
    populatePlanDays();
    // Uses the lists read above instead of reading the stores again.
    showSermonsForDate(m_calendar->selectedDate(), sermons, events);
}

// A planner not built yet holds nothing to store, and reads its day when
// it is built.
void PreachingCalendarTab::flushDayPlanner()
{
    if (m_dayPlanner)
        m_dayPlanner->flush();
}

void PreachingCalendarTab::reloadDayPlanner()
{
    // Nothing to reload while the planner is not built.
    if (m_dayPlanner)
        m_dayPlanner->reloadPlan();
}

void PreachingCalendarTab::hideEvent(QHideEvent* event)
{
    // Leaving the tab stores what was typed in the planner.
    flushDayPlanner();
    QWidget::hideEvent(event);
}

void PreachingCalendarTab::rebuildMarkers(const QList<SermonRecord>& sermons,
                                          const QList<CalendarEvent>& events)
{
    // Dates that do not parse are skipped. The list is sorted and made unique so that it can be
    // merged with m_markedDates, which is stored in the same order.
    QList<QDate> wanted;
    wanted.reserve(sermons.size() + events.size());
    for (const SermonRecord& sermon : sermons)
        if (const QDate date = recordDate(sermon.date); date.isValid())
            wanted.append(date);
    for (const CalendarEvent& event : events)
        if (const QDate date = recordDate(event.date); date.isValid())
            wanted.append(date);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());

    // Only the dates that change are touched: the grid repaints on every
    // format it is given. Both lists are in order, so one pass over them
    // finds the dates marked no more and those marked anew.
    const QTextCharFormat marker = markerFormat(m_theme);
    auto had = m_markedDates.cbegin();
    auto want = wanted.cbegin();
    while (had != m_markedDates.cend() || want != wanted.cend()) {
        // For example, with {1, 3} marked and {3, 5} wanted, 1 is cleared, 3 matches and is left
        // alone, and 5 is marked. The loop ends when both lists are used up.
        if (want == wanted.cend() || (had != m_markedDates.cend() && *had < *want)) {
            m_calendar->setDateTextFormat(*had++, QTextCharFormat());
        } else if (had == m_markedDates.cend() || *want < *had) {
            m_calendar->setDateTextFormat(*want++, marker);
        } else {
            ++had;
            ++want;
        }
    }
    // Kept for the next call and for applyTheme, which marks these dates again.
    m_markedDates = wanted;
}

void PreachingCalendarTab::onDateClicked(const QDate& date)
{
    // Turns the lists to This Date so that the clicked day's records are in view.
    showSermonsForDate(date);
    m_listTabs->setCurrentIndex(0);
}

void PreachingCalendarTab::showSermonsForDate(const QDate& date)
{
    // Reads the stores afresh; refresh uses the other overload so that all views share one read.
    showSermonsForDate(date, SermonLibrary::instance()->allSermons(),
                       EventManager::instance()->allEvents());
}

void PreachingCalendarTab::showSermonsForDate(const QDate& date, const QList<SermonRecord>& sermons,
                                              const QList<CalendarEvent>& events)
{
    m_dateLabel->setText(longDate(date));
    QList<ListLine> lines;
    // A day shows kMaxPlanningRows records at most, then how many more.
    qint64 more = 0;
    // A line is made only when it fits, so lines beyond kMaxPlanningRows only add to the count.
    // With a cap of N and N + 2 records, N lines are made and more ends at 2.
    const auto add = [&lines, &more](auto make) {
        if (lines.size() < kMaxPlanningRows)
            lines.append(make());
        else
            ++more;
    };
    // Records match by exact date text against the ISO form of the date.
    const QString iso = isoText(date);
    for (const SermonRecord& sermon : sermons)
        if (sermon.date == iso)
            add([&sermon] { return sermonLine(sermon); });
    for (const CalendarEvent& event : events)
        if (event.date == iso)
            add([&event] { return eventLine(event); });

    // Every plan of the date is listed, so a second one stays reachable; the
    // button opens the first.
    ServicePlanManager* plans = ServicePlanManager::instance();
    const QStringList planIds = plans->planIdsForDate(iso);
    for (const QString& id : planIds)
        add([plans, &id] {
            // Each bulletin line refers to its plan by id.
            return recordLine(bulletinItemText(plans->plan(id)), QStringLiteral("bulletin"), id);
        });
    // The button text depends on whether the date has any plan, not on how many lines fit.
    m_bulletinButton->setText(planIds.isEmpty() ? kAddBulletin : kEditBulletin);
    // The count line is added after the cap and is not counted against it.
    if (more > 0)
        lines.append(moreLine(more));

    // An empty day shows one disabled note instead of an empty list.
    if (lines.isEmpty())
        lines.append(placeholderLine(QStringLiteral("Nothing scheduled for this date.")));
    showLines(m_dayList, lines);
}

void PreachingCalendarTab::showDayPlanner(const QDate& date)
{
    // Builds the planner if needed and sets its day before the page changes, so currentChanged
    // finds it already built.
    dayPlanner()->setDate(date);
    m_pages->setCurrentWidget(m_dayPlanner);
    // Checked here too, because the grid's double click and the menu reach this without pressing
    // the button.
    m_dayPlannerButton->setChecked(true);
}

void PreachingCalendarTab::showMonth()
{
    // Stores what was typed in the planner before the month reads the records.
    flushDayPlanner();
    // A planner not built yet would open on today.
    m_calendar->setSelectedDate(m_dayPlanner ? m_dayPlanner->date() : QDate::currentDate());
    // Page 0 is the month page.
    m_pages->setCurrentIndex(0);
    m_monthButton->setChecked(true);
    // Brings the month's views up to date with whatever the planner changed.
    refresh();
}

void PreachingCalendarTab::styleCalendarGreen()
{
    // The grid's sheet is rebuilt for the tab's theme, and setSheet skips it when the theme has
    // not changed.
    setSheet(
        m_calendar,
        Palette::fill(
            QStringLiteral(
                "QCalendarWidget QWidget#qt_calendar_navigationbar { background-color: "
                "{CalendarGridBar}; }"
                "QCalendarWidget QToolButton { color: {CalendarGridBarText}; background-color: "
                "{CalendarGridBar}; icon-size: 16px; }"
                "QCalendarWidget QToolButton:hover { background-color: {CalendarGridHover}; }"
                "QCalendarWidget QMenu { background-color: {CalendarGridBar}; color: "
                "{CalendarGridBarText}; }"
                "QCalendarWidget QSpinBox { background-color: {CalendarGridBar}; color: "
                "{CalendarGridBarText}; selection-background-color: {CalendarGridHover}; }"
                "QCalendarWidget QAbstractItemView:enabled { background-color: {CalendarGridDays}; "
                "selection-background-color: {CalendarGridSelected}; selection-color: "
                "{CalendarGridBarText}; }"
                "QCalendarWidget QAbstractItemView:disabled { color: {CalendarGridDisabled}; }"),
            m_theme));
    // The weekday names sit on the grid's own day background (the widget
    // would take the palette's alternate base, white in every theme) and
    // take one line of text, not a seventh of the grid.
    QTextCharFormat header = m_calendar->headerTextFormat();
    header.setBackground(QColor(Palette::color(ColorRole::CalendarGridDays, m_theme)));
    header.setForeground(QColor(Palette::color(ColorRole::CalendarWeekday, m_theme)));
    m_calendar->setHeaderTextFormat(header);
    // The inner table is looked up by Qt's internal object name. If it is not found, the header
    // row keeps its default height. For example, a font 16 pixels high gives a header row of 22
    // pixels.
    if (auto* grid =
            m_calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"))) {
        QHeaderView* rows = grid->verticalHeader();
        if (rows->count() > 0) {
            rows->setSectionResizeMode(0, QHeaderView::Fixed);
            rows->resizeSection(0, grid->fontMetrics().height() + kHeaderRowPadding);
        }
    }

    // Weekends are drawn like the other days.
    const QColor weekday(Palette::color(ColorRole::CalendarWeekday, m_theme));
    // Qt::Monday is 1 and Qt::Sunday is 7, so all seven days take the weekday colour, replacing
    // the widget's usual red for weekends.
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
        QTextCharFormat format = m_calendar->weekdayTextFormat(Qt::DayOfWeek(day));
        format.setForeground(weekday);
        m_calendar->setWeekdayTextFormat(Qt::DayOfWeek(day), format);
    }
}

void PreachingCalendarTab::applyTheme(int theme)
{
    // Stored first, because styleCalendarGreen and the sheet functions below read it.
    m_theme = theme;
    styleCalendarGreen();
    const QTextCharFormat marker = markerFormat(theme);
    // Dates that are already marked take the new marker colour. rebuildMarkers compares only
    // dates, so it would not restyle them.
    for (const QDate& date : std::as_const(m_markedDates))
        m_calendar->setDateTextFormat(date, marker);
    setSheet(this, pageSheet(theme));
    setSheet(m_dateLabel, dateLabelSheet(theme));
    setSheet(m_listTabs, listTabsSheet(theme));
    // A planner that is not built yet gets m_theme when it is made.
    if (m_dayPlanner)
        m_dayPlanner->applyTheme(theme);
    setSheet(m_monthButton, pageButtonSheet(theme));
    setSheet(m_dayPlannerButton, pageButtonSheet(theme));
}
