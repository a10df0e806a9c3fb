/*
 * Shows one calendar day as a schedule table, a to-do list, a prayer list and a notes editor, and
 * keeps them saved in DayPlannerManager. Each edit calls scheduleSave, which restarts a
 * single-shot timer. When the timer fires, saveNow commits any open editor, gathers the widgets
 * into a DayPlan with collectPlan and stores it for the current date. loadPlan works the other
 * way, and it sets m_loading so that the change signals it fires start no save. flush runs before
 * the date changes and in the destructor, so pending edits are written to the day they were typed
 * on. Calendar cells come from PlannerCalendar, and event edits go to EventManager, after which
 * calendarChanged is emitted.
 */
#include "dayplannerview.h"

#include "core/fieldeditors.h"
#include "core/formkeys.h"
#include "core/palette.h"
#include "core/prompts.h"
#include "core/viewbound.h"
#include "core/viewtext.h"
#include "planning/caremanager.h"
#include "planning/eventdialog.h"
#include "planning/eventmanager.h"
#include "planning/plannercalendar.h"
#include "planning/plannertime.h"
#include "planning/planningbounds.h"
#include "planning/runrecorddialog.h"

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTextCursor>
#include <QTime>
#include <QVBoxLayout>

using namespace PlannerTime;

namespace {

// Column indexes of m_schedule, which is built with three columns in this order.
enum Column { TimeColumn = 0, CalendarColumn = 1, PlanColumn = 2 };

// Where a bounded item keeps the whole text it stands for.
constexpr int kStoredTextRole = Qt::UserRole + 40;
// Marks the last line of a list cut short.
constexpr int kMoreRole = Qt::UserRole + 41;

// An item the user edits in place (a "My Plan" cell, a to-do): it shows one
// bounded line, while its editor gets, and gives back, the whole text. A text
// too long for a line editor is shown cut, read-only, and kept as it is.
template<typename Item>
class FieldItem : public Item
{
public:
    using Item::Item;

    // Calls the base data(), not the override below, so it returns the whole text rather than the
    // bounded line.
    QString storedText() const { return Item::data(kStoredTextRole).toString(); }

    // Any role other than display, edit and the tooltip case goes to the base item,
    // kStoredTextRole included.
    QVariant data(int role) const override
    {
        if (role == Qt::DisplayRole)
            return ViewBound::line(storedText());
        if (role == Qt::EditRole)
            return storedText();
        if (role == Qt::ToolTipRole && storedText().size() > kMaxLineEditChars)
            return FieldEditors::tooLongText(storedText().size());
        return Item::data(role);
    }

    void setData(int role, const QVariant& value) override
    {
        // Display and edit writes both land in kStoredTextRole. This covers setText() from code
        // and a commit from the editor alike.
        if (role != Qt::DisplayRole && role != Qt::EditRole) {
            Item::setData(role, value);
            return;
        }
        const QString text = value.toString();
        // The isValid() check makes the first call store its text even when that text is empty, so
        // storedText() is backed by a real value from then on.
        if (text == storedText() && Item::data(kStoredTextRole).isValid())
            return;
        Item::setData(kStoredTextRole, text);
        // For example, a text one character longer than kMaxLineEditChars clears ItemIsEditable,
        // and a shorter text sets it again. The flags are written only when they would change.
        const bool editable = text.size() <= kMaxLineEditChars;
        if (editable != bool(Item::flags() & Qt::ItemIsEditable))
            Item::setFlags(editable ? Item::flags() | Qt::ItemIsEditable
                                    : Item::flags() & ~Qt::ItemIsEditable);
    }
};

using PlanCell = FieldItem<QTableWidgetItem>;
using TodoItem = FieldItem<QListWidgetItem>;

// The whole text of a bounded item (or the text of any other).
QString storedText(const QTableWidgetItem* item) { return item->data(Qt::EditRole).toString(); }
// Through the edit role, a FieldItem gives its whole text and a plain item gives its own text.
QString storedText(const QListWidgetItem* item) { return item->data(Qt::EditRole).toString(); }

// The item has no flags, so it cannot be selected, checked or edited. kMoreRole lets collectPlan
// and deleteTodo pass over it.
QListWidgetItem* moreItem(qint64 more, QListWidget* list)
{
    auto* item = new QListWidgetItem(ViewBound::moreRows(more), list);
    item->setFlags(Qt::NoItemFlags);
    item->setData(kMoreRole, true);
    return item;
}

QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("plannerSection"));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The editor a view has open for its current item, if any (these views set
// no index widgets of their own).
QWidget* openEditor(QAbstractItemView* view) { return view->indexWidget(view->currentIndex()); }

void setBold(QTableWidgetItem* item, bool bold)
{
    QFont font = item->font();
    font.setBold(bold);
    item->setFont(font);
}

// The item is only enabled, not checkable, so collectPlan's prayer loop skips it.
QListWidgetItem* titleItem(const QString& text, QListWidget* list)
{
    auto* item = new QListWidgetItem(text, list);
    QFont font = item->font();
    font.setBold(true);
    item->setFont(font);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

} // namespace

// A theme of -1 leaves the style sheet untouched.
DayPlannerView::DayPlannerView(QWidget* parent)
    : DayPlannerView(-1, parent)
{
}

DayPlannerView::DayPlannerView(int theme, QWidget* parent)
    : QWidget(parent)
{
    if (theme >= 0)
        applyTheme(theme);
    // Each scheduleSave restarts the timer, so a burst of edits is saved once, kSaveDelayMs after
    // the last one.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &DayPlannerView::saveNow);

    // The menu is built first because buildPage hands m_menu to the print button.
    m_menu = buildPrintMenu();
    buildPage();
    // This comes last because setDate reads and fills the widgets that buildPage creates.
    setDate(QDate::currentDate());
}

DayPlannerView::~DayPlannerView()
{
    // Closing the calendar tab right after typing must not lose the text.
    flush();
}

void DayPlannerView::buildPage()
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 6, 0, 0);

    auto* top = new QHBoxLayout;
    auto* previous = new QPushButton(QStringLiteral("\u25C0"), this);
    previous->setToolTip(QStringLiteral("Previous day"));
    previous->setFixedWidth(36);
    m_dateLabel = new QLabel(this);
    m_dateLabel->setObjectName(QStringLiteral("plannerDate"));
    m_dateLabel->setTextFormat(Qt::PlainText);
    auto* next = new QPushButton(QStringLiteral("\u25B6"), this);
    next->setToolTip(QStringLiteral("Next day"));
    next->setFixedWidth(36);
    auto* today = new QPushButton(QStringLiteral("Today"), this);
    auto* print = new QPushButton(QStringLiteral("\U0001F5A8 Print / PDF"), this);
    print->setObjectName(QStringLiteral("plannerPrintButton"));
    print->setMenu(m_menu);
    top->addWidget(previous);
    top->addWidget(m_dateLabel);
    top->addWidget(next);
    top->addSpacing(8);
    top->addWidget(today);
    top->addStretch();
    top->addWidget(print);
    page->addLayout(top);
    // Each button goes through setDate, which saves any pending edit before the date moves.
    connect(previous, &QPushButton::clicked, this, [this] { setDate(m_currentDate.addDays(-1)); });
    connect(next, &QPushButton::clicked, this, [this] { setDate(m_currentDate.addDays(1)); });
    connect(today, &QPushButton::clicked, this, [this] { setDate(QDate::currentDate()); });

    auto* split = new QSplitter(Qt::Horizontal, this);
    page->addWidget(split, 1);

    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 6, 0);
    leftLayout->addWidget(sectionTitle(QStringLiteral("Schedule"), left));
    m_schedule = new QTableWidget(kRowCount, 3, left);
    m_schedule->setAccessibleName(QStringLiteral("Schedule"));
    m_schedule->setObjectName(QStringLiteral("plannerSchedule"));
    m_schedule->setHorizontalHeaderLabels(
        {QStringLiteral("Time"), QStringLiteral("Calendar"), QStringLiteral("My Plan")});
    m_schedule->verticalHeader()->hide();
    m_schedule->setWordWrap(true);
    m_schedule->setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets typing on a selected "My Plan" cell start editing at once.
    m_schedule->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                | QAbstractItemView::AnyKeyPressed
                                | QAbstractItemView::SelectedClicked);
    m_schedule->horizontalHeader()->setSectionResizeMode(TimeColumn, QHeaderView::ResizeToContents);
    m_schedule->horizontalHeader()->setSectionResizeMode(CalendarColumn, QHeaderView::Stretch);
    m_schedule->horizontalHeader()->setSectionResizeMode(PlanColumn, QHeaderView::Stretch);
    m_schedule->setContextMenuPolicy(Qt::CustomContextMenu);
    // Row 0 is the all-day row and every other row is a time slot from slotMinute. The items are
    // made before itemChanged is connected below, so building the table schedules no save.
    for (int row = 0; row < kRowCount; ++row) {
        auto* time =
            new QTableWidgetItem(row == 0 ? QStringLiteral("All day") : timeLabel(slotMinute(row)));
        time->setFlags(Qt::ItemIsEnabled);
        setBold(time, isHourRow(row));
        m_schedule->setItem(row, TimeColumn, time);
        auto* calendar = new QTableWidgetItem;
        calendar->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_schedule->setItem(row, CalendarColumn, calendar);
        auto* plan = new PlanCell(QTableWidgetItem::UserType);
        plan->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        // Stores an empty text, so kStoredTextRole becomes valid (see setData) and the item is
        // marked editable.
        plan->setText(QString());
        m_schedule->setItem(row, PlanColumn, plan);
    }
    leftLayout->addWidget(m_schedule, 1);
    auto* hint = new QLabel(QStringLiteral("Type in \"My Plan\" to block out time. Double-click a "
                                           "calendar item to edit it; right-click a time to add "
                                           "an event."),
                            left);
    hint->setObjectName(QStringLiteral("plannerHint"));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    leftLayout->addWidget(hint);
    connect(m_schedule, &QTableWidget::itemChanged, this, &DayPlannerView::onScheduleItemChanged);
    connect(m_schedule, &QTableWidget::cellDoubleClicked, this,
            &DayPlannerView::onScheduleDoubleClicked);
    connect(m_schedule, &QTableWidget::customContextMenuRequested, this,
            &DayPlannerView::onScheduleContextMenu);

    auto* right = new QSplitter(Qt::Vertical, split);

    auto* todoPane = new QWidget(right);
    auto* todoLayout = new QVBoxLayout(todoPane);
    todoLayout->setContentsMargins(6, 0, 0, 6);
    todoLayout->addWidget(sectionTitle(QStringLiteral("To-Do"), todoPane));
    m_todoInput = new QLineEdit(todoPane);
    m_todoInput->setObjectName(QStringLiteral("plannerTodoInput"));
    m_todoInput->setPlaceholderText(QStringLiteral("Add a task and press Enter..."));
    todoLayout->addWidget(m_todoInput);
    m_todoList = new QListWidget(todoPane);
    m_todoList->setAccessibleName(QStringLiteral("To-Do List"));
    m_todoList->setObjectName(QStringLiteral("plannerTodos"));
    // No AnyKeyPressed trigger here. The Delete key is handled by the event filter installed next.
    m_todoList->setEditTriggers(QAbstractItemView::DoubleClicked
                                | QAbstractItemView::EditKeyPressed);
    m_todoList->installEventFilter(this);
    todoLayout->addWidget(m_todoList, 1);
    auto* todoButtons = new QHBoxLayout;
    auto* deleteButton = new QPushButton(QStringLiteral("Delete Task"), todoPane);
    auto* moveButton = new QPushButton(QStringLiteral("Move Unfinished to Next Day"), todoPane);
    moveButton->setToolTip(
        QStringLiteral("Moves every task not checked off to the next day's list"));
    todoButtons->addWidget(deleteButton);
    todoButtons->addWidget(moveButton);
    todoButtons->addStretch();
    todoLayout->addLayout(todoButtons);
    connect(m_todoInput, &QLineEdit::returnPressed, this, &DayPlannerView::addTodo);
    // loadPlan fires itemChanged while it refills the list; m_loading keeps that from scheduling a
    // save.
    connect(m_todoList, &QListWidget::itemChanged, this, [this] {
        if (!m_loading)
            scheduleSave();
    });
    connect(deleteButton, &QPushButton::clicked, this, &DayPlannerView::deleteTodo);
    connect(moveButton, &QPushButton::clicked, this, &DayPlannerView::moveUnfinishedToTomorrow);

    auto* prayerPane = new QWidget(right);
    auto* prayerLayout = new QVBoxLayout(prayerPane);
    prayerLayout->setContentsMargins(6, 0, 0, 6);
    prayerLayout->addWidget(sectionTitle(QStringLiteral("Prayer & Care"), prayerPane));
    m_prayerList = new QListWidget(prayerPane);
    m_prayerList->setAccessibleName(QStringLiteral("Prayer List"));
    m_prayerList->setObjectName(QStringLiteral("plannerPrayer"));
    m_prayerList->setToolTip(QStringLiteral("Check off prayer requests as you pray for them today. "
                                            "Add requests in the Pastoral Care tab."));
    prayerLayout->addWidget(m_prayerList, 1);
    connect(m_prayerList, &QListWidget::itemChanged, this, [this] {
        if (!m_loading)
            scheduleSave();
    });

    auto* notesPane = new QWidget(right);
    auto* notesLayout = new QVBoxLayout(notesPane);
    notesLayout->setContentsMargins(6, 0, 0, 0);
    notesLayout->addWidget(sectionTitle(QStringLiteral("Notes"), notesPane));
    m_notesEdit = new QPlainTextEdit(notesPane);
    m_notesEdit->setObjectName(QStringLiteral("plannerNotes"));
    FormKeys::formField(m_notesEdit);
    m_notesEdit->setPlaceholderText(
        QStringLiteral("Phone calls, reminders, thoughts for the day..."));
    notesLayout->addWidget(m_notesEdit, 1);
    m_notesNotice = new QLabel(notesPane);
    m_notesNotice->setObjectName(QStringLiteral("plannerNotesNotice"));
    m_notesNotice->setTextFormat(Qt::PlainText);
    m_notesNotice->setWordWrap(true);
    m_notesNotice->hide();
    notesLayout->addWidget(m_notesNotice);
    // setText in loadPlan also fires textChanged, which m_loading suppresses in the same way.
    connect(m_notesEdit, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading)
            scheduleSave();
    });

    // The three lists stacked on the right ask less than their own least
    // height, so the calendar fits a small laptop screen; they scroll.
    for (QWidget* list : {static_cast<QWidget*>(m_todoList), static_cast<QWidget*>(m_prayerList),
                          static_cast<QWidget*>(m_notesEdit)})
        list->setMinimumHeight(48);

    // As the splitter grows, the schedule side takes the larger share, 3 to 2.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
}

void DayPlannerView::setDate(const QDate& date)
{
    // Runs before m_currentDate moves, so a pending save goes to the day that was on screen.
    flush();
    // An invalid date falls back to today.
    m_currentDate = date.isValid() ? date : QDate::currentDate();
    loadPlan();

    const bool today = m_currentDate == QDate::currentDate();
    const QTime now = QTime::currentTime();
    // Today scrolls to the current time and any other day to 8:00. At 13:40, for example, minutes
    // is 820 and the top row is the one before rowForMinutes(820), clamped at 0.
    const int minutes = today ? now.hour() * 60 + now.minute() : 8 * 60;
    const int top = std::max(0, rowForMinutes(minutes) - 1);
    m_schedule->scrollToItem(m_schedule->item(top, TimeColumn), QAbstractItemView::PositionAtTop);

    emit dateChanged(m_currentDate);
}

void DayPlannerView::flush()
{
    commitOpenEditors();
    if (m_saveTimer.isActive())
        saveNow();
}

// The prayer list is refilled after the flush because it clears itself and reads its ticks from
// the store. Refilling first would drop ticks that were not yet saved.
void DayPlannerView::refreshCalendarItems()
{
    fillCalendarColumn();
    flush();
    fillPrayerList();
}

// With a save pending, the page's own edits are written over the store and only the calendar and
// prayer parts are refreshed. Otherwise every part is read again from the store.
void DayPlannerView::reloadPlan()
{
    commitOpenEditors();
    if (m_saveTimer.isActive())
        refreshCalendarItems();
    else
        loadPlan();
}

void DayPlannerView::scheduleSave() { m_saveTimer.start(); }

// The editor is committed first so that text still in an open editor is part of the plan. The
// timer is stopped so the same plan is not saved twice.
void DayPlannerView::saveNow()
{
    commitOpenEditors();
    m_saveTimer.stop();
    DayPlannerManager::instance()->setPlan(isoDate(), collectPlan());
}

void DayPlannerView::commitOpenEditors()
{
    // The views commit an editor when their delegate says so; this is what
    // the delegate says when the editor loses focus.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(m_schedule),
                                    static_cast<QAbstractItemView*>(m_todoList)}) {
        if (QWidget* editor = openEditor(view))
            emit view->itemDelegate()->commitData(editor);
    }
}

// Closes the editors without committing them, so no editor left open writes its old text into the
// items that loadPlan refills.
void DayPlannerView::closeOpenEditors()
{
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(m_schedule),
                                    static_cast<QAbstractItemView*>(m_todoList)}) {
        if (QWidget* editor = openEditor(view))
            emit view->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void DayPlannerView::loadPlan()
{
    // Every caller has committed open editors; what they show is stored.
    closeOpenEditors();
    m_loading = true;
    // The to-do row and the notes selection are kept only when the same day is reloaded.
    const bool sameDay = m_loadedDate == m_currentDate;
    const int todoRow = m_todoList->currentRow();
    // Positions, not the cursor: a cursor follows the document when its text
    // is replaced.
    const int notesAnchor = m_notesEdit->textCursor().anchor();
    const int notesPosition = m_notesEdit->textCursor().position();

    QString label = QLocale::system().toString(m_currentDate, QStringLiteral("dddd, MMMM d, yyyy"));
    if (m_currentDate == QDate::currentDate())
        label += QStringLiteral("  (Today)");
    m_dateLabel->setText(label);

    const DayPlan plan = DayPlannerManager::instance()->plan(isoDate());
    // A slot missing from the plan sets an empty text.
    for (int row = 0; row < kRowCount; ++row)
        m_schedule->item(row, PlanColumn)->setText(plan.timeSlots.value(slotKey(row)));
    fillCalendarColumn();

    // kMaxPlanningRows to-dos are shown; the rest stay stored, in order,
    // after them.
    m_todoList->clear();
    // For example, kMaxPlanningRows + 3 to-dos show kMaxPlanningRows items, and the three after
    // them go to m_hiddenTodos and a "more" line.
    const int shownTodos = int(qMin<qsizetype>(plan.todos.size(), kMaxPlanningRows));
    m_hiddenTodos = plan.todos.mid(shownTodos);
    for (int i = 0; i < shownTodos; ++i) {
        const PlannerTodo& todo = plan.todos.at(i);
        auto* item = new TodoItem(nullptr, QListWidgetItem::UserType);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
        item->setText(todo.text);
        item->setCheckState(todo.done ? Qt::Checked : Qt::Unchecked);
        // A new to-do has an empty id here until it has been stored once.
        item->setData(Qt::UserRole, todo.id);
        m_todoList->addItem(item);
    }
    if (!m_hiddenTodos.isEmpty())
        moreItem(m_hiddenTodos.size(), m_todoList);
    // The old row is restored only if it still exists.
    if (sameDay && todoRow >= 0 && todoRow < m_todoList->count())
        m_todoList->setCurrentRow(todoRow);

    // Notes past what the editor takes are shown cut and read-only, and
    // kept as stored.
    const bool notesCut = plan.notes.size() > kMaxPlannerFieldChars;
    m_notesNotice->setVisible(notesCut);
    m_notesNotice->setText(notesCut ? FieldEditors::tooLongText(plan.notes.size()) : QString());
    // Setting the text also clears the undo history, which must not carry
    // another day's notes over.
    if (!sameDay || FieldEditors::text(m_notesEdit) != plan.notes) {
        FieldEditors::setText(m_notesEdit, plan.notes);
        if (sameDay) {
            QTextCursor cursor = m_notesEdit->textCursor();
            // characterCount() counts the final paragraph separator, hence the -1. The old
            // positions are clamped in case the notes got shorter.
            const int end = m_notesEdit->document()->characterCount() - 1;
            cursor.setPosition(std::min(notesAnchor, end));
            cursor.setPosition(std::min(notesPosition, end), QTextCursor::KeepAnchor);
            m_notesEdit->setTextCursor(cursor);
        }
    }
    fillPrayerList();
    m_loadedDate = m_currentDate;
    m_loading = false;
}

DayPlan DayPlannerView::collectPlan() const
{
    DayPlan plan;
    for (int row = 0; row < kRowCount; ++row) {
        // Uses the whole stored text, not the bounded line the cell shows.
        const QString text = storedText(m_schedule->item(row, PlanColumn));
        if (!text.trimmed().isEmpty())
            plan.timeSlots.insert(slotKey(row), text);
    }
    for (int i = 0; i < m_todoList->count(); ++i) {
        const QListWidgetItem* item = m_todoList->item(i);
        const QString text = storedText(item);
        // Skips the "more" line. A to-do whose text was edited to blank is dropped on save.
        if (item->data(kMoreRole).toBool() || text.trimmed().isEmpty())
            continue;
        PlannerTodo todo;
        todo.id = item->data(Qt::UserRole).toString();
        todo.text = text;
        todo.done = item->checkState() == Qt::Checked;
        plan.todos.append(todo);
    }
    // Hidden to-dos go back after the shown ones, in the order loadPlan took them out.
    plan.todos.append(m_hiddenTodos);
    plan.notes = FieldEditors::text(m_notesEdit);
    // The list shows open requests only: a tick for one answered or deleted
    // since, or one made on another computer for a request not here yet,
    // stays stored. Only rows on screen change their own tick.
    plan.prayedFor = DayPlannerManager::instance()->plan(isoDate()).prayedFor;
    // Only the request rows are checkable; title, "more" and "Seeing today" rows are skipped.
    for (int i = 0; i < m_prayerList->count(); ++i) {
        const QListWidgetItem* item = m_prayerList->item(i);
        if (!(item->flags() & Qt::ItemIsUserCheckable))
            continue;
        const QString id = item->data(Qt::UserRole).toString();
        if (item->checkState() == Qt::Checked)
            plan.prayedFor.insert(id);
        else
            plan.prayedFor.remove(id);
    }
    return plan;
}

void DayPlannerView::fillCalendarColumn()
{
    // The previous value is restored at the end, so a call from inside loadPlan leaves m_loading
    // true.
    const bool wasLoading = m_loading;
    m_loading = true;
    // A cell shows kMaxPlannerCellLines lines, each one bounded line, then
    // how many more; its menu offers what the cell shows.
    QList<QStringList> texts(kRowCount);
    QList<QStringList> refs(kRowCount);
    QList<QStringList> tips(kRowCount);
    QList<qint64> more(kRowCount, 0);
    // Once a row holds kMaxPlannerCellLines lines, each further item only adds to that row's
    // "more" count.
    for (const CalendarItem& item : PlannerCalendar::itemsFor(m_currentDate)) {
        if (texts[item.row].size() >= kMaxPlannerCellLines) {
            ++more[item.row];
            continue;
        }
        const QString line = ViewBound::line(item.text);
        texts[item.row] << line;
        refs[item.row] << item.ref;
        // Only items with a detail add a tooltip entry, with the detail cut to the tooltip limit.
        if (!item.detail.isEmpty())
            tips[item.row] << line + QStringLiteral(": ")
                    + ViewBound::cut(item.detail, ViewBound::kToolTipChars);
    }
    for (int row = 0; row < kRowCount; ++row) {
        QTableWidgetItem* cell = m_schedule->item(row, CalendarColumn);
        QString text = texts[row].join(QLatin1Char('\n'));
        if (more[row] > 0)
            text += QLatin1Char('\n') + ViewBound::moreRows(more[row]);
        cell->setText(text);
        // refs and lines share indexes. showRowMenu pairs each ref with its line, so items past
        // the line limit get no menu entry.
        cell->setData(RefsRole, refs[row]);
        cell->setData(LinesRole, texts[row]);
        cell->setToolTip(ViewBound::toolTip(tips[row].join(QStringLiteral("\n\n"))));
        // A row with calendar items is shown in bold.
        setBold(cell, !texts[row].isEmpty());
    }
    m_schedule->resizeRowsToContents();
    m_loading = wasLoading;
}

void DayPlannerView::fillPrayerList()
{
    const bool wasLoading = m_loading;
    m_loading = true;
    // The ticks are read from the store, so any pending save must be written before this runs (see
    // refreshCalendarItems).
    const DayPlan plan = DayPlannerManager::instance()->plan(isoDate());
    m_prayerList->clear();

    const QList<PrayerRequest> open =
        PlannerCalendar::openRequests(CareManager::instance()->allRequests());
    titleItem(open.isEmpty() ? QStringLiteral("No open prayer requests")
                             : QStringLiteral("Pray for today"),
              m_prayerList);
    const int shownOpen = int(qMin<qsizetype>(open.size(), kMaxPlanningRows));
    for (int i = 0; i < shownOpen; ++i) {
        const PrayerRequest& request = open.at(i);
        auto* item = new QListWidgetItem(
            QStringLiteral("%1: %2").arg(ViewBound::line(request.person),
                                         ViewBound::line(request.request)),
            m_prayerList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // A tick shows when the day's stored prayedFor set holds the request's id.
        item->setCheckState(plan.prayedFor.contains(request.id) ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, request.id);
        item->setToolTip(ViewBound::toolTip(request.notes));
    }
    if (open.size() > shownOpen)
        moreItem(open.size() - shownOpen, m_prayerList);

    qsizetype seeingTotal = 0;
    // Returns at most kMaxPlanningRows lines and reports the full count through seeingTotal, which
    // sizes the "more" line.
    const QStringList seeing = PlannerCalendar::seeingTodayLines(
        isoDate(), EventManager::instance()->allEvents(), kMaxPlanningRows, &seeingTotal);
    if (!seeing.isEmpty()) {
        titleItem(QStringLiteral("Seeing today"), m_prayerList);
        for (const QString& line : seeing) {
            // These rows are only enabled, so they cannot be checked and collectPlan ignores them.
            auto* item = new QListWidgetItem(ViewBound::line(line), m_prayerList);
            item->setFlags(Qt::ItemIsEnabled);
        }
        if (seeingTotal > seeing.size())
            moreItem(seeingTotal - seeing.size(), m_prayerList);
    }
    m_loading = wasLoading;
}

void DayPlannerView::addTodo()
{
    // A text of white space alone adds nothing.
    const QString text = m_todoInput->text().trimmed();
    if (text.isEmpty())
        return;
    // After every stored task, those not shown included.
    commitOpenEditors();
    // The plan is stored directly below, so a pending timed save is not needed.
    m_saveTimer.stop();
    DayPlan plan = collectPlan();
    PlannerTodo todo;
    todo.text = text;
    // The to-do starts with an empty id and setPlan gives it one. loadPlan then shows it with that
    // id, or counts it as hidden when the shown rows are full.
    plan.todos.append(todo);
    m_todoInput->clear();
    DayPlannerManager::instance()->setPlan(isoDate(), plan);
    loadPlan();
}

void DayPlannerView::deleteTodo()
{
    const int row = m_todoList->currentRow();
    // The "more" line cannot be deleted. A save is scheduled in every case.
    if (row >= 0 && !m_todoList->item(row)->data(kMoreRole).toBool())
        delete m_todoList->takeItem(row);
    scheduleSave();
}

void DayPlannerView::moveUnfinishedToTomorrow()
{
    // Saves first so that the store holds exactly what is on screen.
    saveNow();
    DayPlannerManager* store = DayPlannerManager::instance();
    const QDate nextDay = m_currentDate.addDays(1);
    const QString nextIso = nextDay.toString(Qt::ISODate);
    DayPlan today = store->plan(isoDate());
    DayPlan next = store->plan(nextIso);

    // Done to-dos stay. Each unfinished one is copied with its text only, so it is not done and
    // gets a new id when stored. For example, today [A done, B, C] becomes [A], and B and C are
    // appended after the next day's own to-dos.
    QList<PlannerTodo> kept;
    int moved = 0;
    for (const PlannerTodo& todo : today.todos) {
        if (todo.done) {
            kept.append(todo);
            continue;
        }
        PlannerTodo copy;
        copy.text = todo.text;
        next.todos.append(copy);
        ++moved;
    }

    // When nothing is unfinished, neither day is changed.
    if (moved == 0) {
        Prompts::information(this, QStringLiteral("Move Unfinished Tasks"),
                             QStringLiteral("Every task on this day is already checked off."));
        return;
    }
    today.todos = kept;
    // Both days are written in one change.
    store->setPlans({{isoDate(), today}, {nextIso, next}});
    loadPlan();
    Prompts::information(
        this, QStringLiteral("Move Unfinished Tasks"),
        QStringLiteral("Moved %1 task(s) to %2.")
            .arg(QString::number(moved),
                 QLocale::system().toString(nextDay, QStringLiteral("dddd, MMMM d"))));
}

void DayPlannerView::onScheduleItemChanged(QTableWidgetItem* item)
{
    // Only the "My Plan" column saves. fillCalendarColumn sets m_loading while it writes the
    // calendar column.
    if (m_loading || item->column() != PlanColumn)
        return;
    m_schedule->resizeRowToContents(item->row());
    scheduleSave();
}

void DayPlannerView::onScheduleDoubleClicked(int row, int column)
{
    if (column != CalendarColumn)
        return;
    QTableWidgetItem* cell = m_schedule->item(row, CalendarColumn);
    const QStringList refs = cell->data(RefsRole).toStringList();
    // One item opens straight away, several open the row menu at the cell centre, and none does
    // nothing.
    if (refs.size() == 1) {
        editCalendarRef(refs.first());
    } else if (refs.size() > 1) {
        const QPoint centre = m_schedule->visualItemRect(cell).center();
        showRowMenu(row, m_schedule->viewport()->mapToGlobal(centre));
    }
}

void DayPlannerView::onScheduleContextMenu(const QPoint& pos)
{
    // rowAt() gives -1 below the last row.
    const int row = m_schedule->rowAt(pos.y());
    if (row < 0)
        return;
    showRowMenu(row, m_schedule->viewport()->mapToGlobal(pos));
}

void DayPlannerView::showRowMenu(int row, const QPoint& globalPos)
{
    const QTableWidgetItem* cell = m_schedule->item(row, CalendarColumn);
    const QStringList refs = cell->data(RefsRole).toStringList();
    const QStringList lines = cell->data(LinesRole).toStringList();

    QMenu menu(this);
    for (int i = 0; i < refs.size(); ++i) {
        // Refs are "kind:rest". Events get "Edit" and every other kind gets "Open".
        const bool event = refs.at(i).startsWith(QLatin1String("event:"));
        QAction* action = menu.addAction(
            QStringLiteral("%1 \"%2\"...")
                .arg(event ? QStringLiteral("Edit") : QStringLiteral("Open"),
                     ViewText::literal(lines.value(i))));
        action->setData(refs.at(i));
    }
    if (!refs.isEmpty())
        menu.addSeparator();
    QAction* add = menu.addAction(
        row == 0 ? QStringLiteral("Add Event This Day...")
                 : QStringLiteral("Add Event at %1...").arg(timeLabel(slotMinute(row))));
    QAction* clear = nullptr;
    // "Clear" is offered only when the row has stored plan text.
    if (!storedText(m_schedule->item(row, PlanColumn)).isEmpty())
        clear = menu.addAction(QStringLiteral("Clear My Plan for This Time"));

    // menu.exec() runs a nested event loop during which the view can be deleted; the QPointer
    // detects that.
    QPointer<DayPlannerView> self(this);
    QAction* chosen = menu.exec(globalPos);
    if (!self || !chosen)
        return;
    if (chosen == add)
        addEventAt(row);
    else if (chosen == clear)
        m_schedule->item(row, PlanColumn)->setText(QString());
    else
        editCalendarRef(chosen->data().toString());
}

void DayPlannerView::editCalendarRef(const QString& ref)
{
    // A ref without a colon is ignored. For "event:abc", kind is "event" and rest is "abc".
    const int colon = ref.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return;
    const QString kind = ref.left(colon);
    const QString rest = ref.mid(colon + 1);
    if (kind == QLatin1String("sermon")) {
        emit openSermonRequested(rest);
    } else if (kind == QLatin1String("bulletin")) {
        emit openBulletinRequested(rest);
    } else if (kind == QLatin1String("event")) {
        EventManager* events = EventManager::instance();
        // An event removed elsewhere (by sync, say) is never stored again.
        const CalendarEvent event = events->event(rest);
        // An event with an empty id is taken as gone, and the column is refilled to drop it.
        if (event.id.isEmpty()) {
            fillCalendarColumn();
            return;
        }
        CalendarEvent edited;
        // When runRecordDialog returns false, nothing is stored.
        if (!runRecordDialog(new EventDialog(this, event, QDate::currentDate()), this, &edited))
            return;
        // Checked again because the event may have been removed while the dialog was open.
        if (events->event(rest).id.isEmpty()) {
            fillCalendarColumn();
            return;
        }
        events->addOrUpdateEvent(edited);
        refreshCalendarItems();
        emit calendarChanged();
    }
}

void DayPlannerView::addEventAt(int row)
{
    CalendarEvent event;
    event.date = isoDate();
    // Row 0 is the all-day row, so the event gets no time.
    if (row > 0)
        event.time = storedEventTime(slotMinute(row));
    CalendarEvent created;
    if (!runRecordDialog(new EventDialog(this, event, m_currentDate), this, &created))
        return;
    // A blank title is refused after the dialog closes, and nothing is stored.
    if (created.title.trimmed().isEmpty()) {
        Prompts::information(this, QStringLiteral("Title Required"),
                             QStringLiteral("Please give the event a title."));
        return;
    }
    EventManager::instance()->addOrUpdateEvent(created);
    refreshCalendarItems();
    emit calendarChanged();
}

bool DayPlannerView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_todoList && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        deleteTodo();
        // Returning true stops the list from handling the key as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DayPlannerView::applyTheme(int theme)
{
    // The sheet is built once. Palette::fill replaces the {Name} placeholders with the given
    // theme's colours.
    static const QString sheet = QStringLiteral(
        "QLabel#plannerDate { font-size: 16px; font-weight: bold; color: {PlannerText}; padding: 0 6px; }"
        "QLabel#plannerSection { font-size: 13px; font-weight: bold; color: {PlannerSectionTitle}; "
        "padding: 4px 0 2px 0; }"
        "QLabel#plannerHint { color: {PlannerHint}; font-size: 11px; }"
        "QTableWidget, QListWidget, QPlainTextEdit, QLineEdit { background-color: {PlannerBackground}; "
        "color: {PlannerText}; border: 1px solid {PlannerBorder}; font-size: 13px; }"
        "QTableWidget { gridline-color: {PlannerBorder}; }"
        "QTableWidget::item:selected, QListWidget::item:selected { background-color: "
        "{PlannerSelection}; color: {PlannerText}; }"
        "QHeaderView::section { background-color: {PlannerHeader}; color: {PlannerText}; border: none; "
        "border-right: 1px solid {PlannerBorder}; padding: 4px; }"
        "QListWidget::item { padding: 4px; }"
        "QPushButton { background-color: {PlannerHeader}; color: {PlannerText}; border: 1px solid "
        "{PlannerBorder}; padding: 5px 10px; border-radius: 3px; }"
        "QPushButton:hover { background-color: {PlannerSelection}; }")
        + Palette::checkMarks(QStringLiteral("QListWidget"), QStringLiteral("PlannerText"),
                              QStringLiteral("PlannerBackground"), QStringLiteral("Accent"));
    // A sheet set again restyles every part for nothing.
    const QString filled = Palette::fill(sheet, theme);
    if (styleSheet() != filled)
        setStyleSheet(filled);
}
