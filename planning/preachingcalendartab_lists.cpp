// The calendar's "Upcoming", "By Series", "Pastoral Care" and "Reading Plan"
// tabs.
#include "preachingcalendartab.h"

#include "core/palette.h"
#include "core/viewbound.h"
#include "planning/calendarlists.h"
#include "planning/planningbounds.h"
#include "planning/caremanager.h"
#include "planning/preachingcalendartab_p.h"
#include "planning/readingplanmanager.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace CalendarItems;
using namespace CalendarLists;

namespace {

// The chooser's first entry. It carries an empty string as item data, and onPlanComboChanged turns
// this text back into an empty plan name, which the manager treats as no plan.
const QString kNoPlan = QStringLiteral("None");

// A group line of a tree: "Name (count)", bold, and not a record of its own.
TreeRow groupRow(const QString& name, qsizetype count)
{
    TreeRow row;
    // The name is passed through ViewBound::line and the count is appended, so a series of 12
    // sermons named "Romans" reads "Romans (12)". The row gets no data of its own.
    row.text = QStringLiteral("%1 (%2)").arg(ViewBound::line(name), QString::number(count));
    row.group = true;
    return row;
}

// A disabled row with no data. It is the only row of a tree that has nothing to list.
TreeRow emptyTreeRow(const QString& text)
{
    TreeRow row;
    row.text = text;
    row.enabled = false;
    return row;
}

} // namespace

// Upcoming sermons and events as one flat list. Activation and the context menu go to the same
// handlers the prayer list uses.
QWidget* PreachingCalendarTab::buildUpcomingTab(QWidget* parent)
{
    m_upcomingList = new QListWidget(parent);
    m_upcomingList->setAccessibleName(QStringLiteral("Upcoming"));
    m_upcomingList->setObjectName(QStringLiteral("upcomingList"));
    // Every row is one line: a list of thousands is laid out without
    // measuring each (an emoji-led row costs a font fallback search).
    m_upcomingList->setUniformItemSizes(true);
    // With a custom policy, a right click emits customContextMenuRequested instead of showing a
    // default menu, and onListContextMenu handles it.
    m_upcomingList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_upcomingList, &QListWidget::itemActivated, this,
            &PreachingCalendarTab::onListItemActivated);
    connect(m_upcomingList, &QListWidget::customContextMenuRequested, this,
            &PreachingCalendarTab::onListContextMenu);
    return m_upcomingList;
}

// One column with its header hidden. Uniform row heights spare Qt from measuring every row, as in
// the upcoming list.
QWidget* PreachingCalendarTab::buildSeriesTab(QWidget* parent)
{
    m_seriesTree = new QTreeWidget(parent);
    m_seriesTree->setAccessibleName(QStringLiteral("Sermon Series"));
    m_seriesTree->setObjectName(QStringLiteral("seriesTree"));
    m_seriesTree->setHeaderHidden(true);
    m_seriesTree->setUniformRowHeights(true);
    connect(m_seriesTree, &QTreeWidget::itemActivated, this,
            &PreachingCalendarTab::onSeriesItemActivated);
    return m_seriesTree;
}

// A vertical splitter with prayer requests above and the care history by person below. Only the
// page keeps a top margin, so both halves line up inside the splitter.
QWidget* PreachingCalendarTab::buildCareTab(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 6, 0, 0);
    auto* split = new QSplitter(Qt::Vertical, page);
    layout->addWidget(split);

    auto* upper = new QWidget(split);
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Prayer Requests"), upper));
    row->addStretch();
    auto* addPrayerButton = new QPushButton(QStringLiteral("+ Add Prayer Request"), upper);
    addPrayerButton->setObjectName(QStringLiteral("addPrayerButton"));
    // The colours come from palette role names through filledButtonStyle, so this button looks the
    // same in both themes.
    addPrayerButton->setStyleSheet(
        filledButtonStyle(QStringLiteral("CalendarPrayer"), QStringLiteral("CalendarFilledText"),
                          QStringLiteral("6px 12px"), QStringLiteral("CalendarPrayerHover")));
    row->addWidget(addPrayerButton);
    upperLayout->addLayout(row);
    connect(addPrayerButton, &QPushButton::clicked, this,
            &PreachingCalendarTab::onAddPrayerClicked);
    // Shares its activation and context-menu handlers with the upcoming list.
    m_prayerList = new QListWidget(upper);
    m_prayerList->setAccessibleName(QStringLiteral("Prayer Requests"));
    m_prayerList->setObjectName(QStringLiteral("prayerList"));
    m_prayerList->setUniformItemSizes(true);
    m_prayerList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_prayerList, &QListWidget::itemActivated, this,
            &PreachingCalendarTab::onListItemActivated);
    connect(m_prayerList, &QListWidget::customContextMenuRequested, this,
            &PreachingCalendarTab::onListContextMenu);
    upperLayout->addWidget(m_prayerList, 1);

    auto* lower = new QWidget(split);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(new QLabel(QStringLiteral("Care History by Person"), lower));
    m_personTree = new QTreeWidget(lower);
    m_personTree->setAccessibleName(QStringLiteral("People"));
    m_personTree->setObjectName(QStringLiteral("personTree"));
    m_personTree->setHeaderHidden(true);
    m_personTree->setUniformRowHeights(true);
    connect(m_personTree, &QTreeWidget::itemActivated, this,
            &PreachingCalendarTab::onPersonTreeItemActivated);
    // Person rows are lazy, so expanding one makes its children through
    // CalendarTreeItem::makeChildren. Items that are not CalendarTreeItem fail the dynamic_cast
    // and are ignored.
    connect(m_personTree, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* item) {
        if (auto* line = dynamic_cast<CalendarTreeItem*>(item))
            line->makeChildren();
    });
    lowerLayout->addWidget(m_personTree, 1);
    return page;
}

QWidget* PreachingCalendarTab::buildReadingPlanTab(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 6, 0, 0);
    auto* row = new QHBoxLayout;
    m_planCombo = new QComboBox(page);
    m_planCombo->setObjectName(QStringLiteral("planCombo"));
    // Every later entry carries its own plan name as data.
    m_planCombo->addItem(kNoPlan, QString());
    for (const QString& name : ReadingPlanManager::instance()->availablePlans())
        m_planCombo->addItem(name, name);
    row->addWidget(m_planCombo, 1);
    auto* jump = new QPushButton(QStringLiteral("Go to Current Day"), page);
    jump->setObjectName(QStringLiteral("goToCurrentDayButton"));
    row->addWidget(jump);
    layout->addLayout(row);
    m_planStatusLabel = new QLabel(QStringLiteral("Choose a plan to begin."), page);
    m_planStatusLabel->setObjectName(QStringLiteral("planStatus"));
    m_planStatusLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(m_planStatusLabel);
    m_planDayList = new QListWidget(page);
    m_planDayList->setAccessibleName(QStringLiteral("Reading Plan Days"));
    m_planDayList->setObjectName(QStringLiteral("planDays"));
    layout->addWidget(m_planDayList, 1);

    // The stored plan is shown before the chooser is listened to, so building
    // the tab stores nothing.
    selectStoredPlan();
    connect(m_planCombo, &QComboBox::currentTextChanged, this,
            &PreachingCalendarTab::onPlanComboChanged);
    // itemChanged also fires while populatePlanDays creates or ticks items; onPlanDayChanged skips
    // those through m_populatingPlanDays.
    connect(jump, &QPushButton::clicked, this, &PreachingCalendarTab::onJumpToTodayClicked);
    connect(m_planDayList, &QListWidget::itemChanged, this,
            &PreachingCalendarTab::onPlanDayChanged);
    connect(m_planDayList, &QListWidget::itemActivated, this,
            &PreachingCalendarTab::onPlanDayActivated);
    return page;
}

// Merges sermons and events through upcomingEntries and groups them under one disabled header per
// date. Consecutive entries with the same date share a header. A header is compared against the
// previous entry only, so the entries are expected to arrive date by date.
void PreachingCalendarTab::populateUpcoming(const QList<SermonRecord>& sermons,
                                            const QList<CalendarEvent>& events)
{
    const QDate today = QDate::currentDate();
    const QList<UpcomingEntry> entries = upcomingEntries(sermons, events, today);
    const QBrush headerColor(QColor(Palette::color(ColorRole::CalendarHeading, m_theme)));
    QList<ListLine> lines;
    // kMaxPlanningRows records a date and kMaxPlanningListRows in all, each
    // cut list closed by how many more there are.
    QDate previous;
    int shown = 0;
    int shownOfDate = 0;
    qint64 moreOfDate = 0;
    // Ends the date just listed. A "more" line is added only when some of its entries were
    // dropped, and then the count is reset for the next date.
    const auto closeDate = [&lines, &moreOfDate] {
        if (moreOfDate > 0)
            lines.append(moreLine(moreOfDate));
        moreOfDate = 0;
    };
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const UpcomingEntry& entry = entries.at(i);
        // The previous date is closed first, so its "more" line sits under its own entries and not
        // under the new header.
        if (entry.date != previous) {
            closeDate();
            // Once the overall cap is reached, no new header is started. This entry and every
            // later one are counted in a single closing line. With 50 entries and the cap reached
            // at index 40, the line reads "… and 10 more".
            if (shown >= kMaxPlanningListRows) {
                lines.append(moreLine(entries.size() - i));
                break;
            }
            // Headers stand for no record. They are disabled and unselectable and drawn in the
            // heading colour of the current theme.
            ListLine header;
            header.text = upcomingHeader(entry.date, today);
            header.look = ListLine::Header;
            header.foreground = headerColor;
            header.enabled = false;
            header.selectable = false;
            lines.append(std::move(header));
            previous = entry.date;
            shownOfDate = 0;
        }
        // Suppose kMaxPlanningRows were 3 and one date had five entries. Three lines would be
        // shown and the date would close with "… and 2 more". Entries of the current date that
        // arrive after the overall cap is hit are counted here in the same way.
        if (shownOfDate >= kMaxPlanningRows || shown >= kMaxPlanningListRows) {
            ++moreOfDate;
            continue;
        }
        if (entry.isSermon) {
            lines.append(sermonLine(sermons.at(entry.index)));
            // The sermon's text is folded onto one line, because the list uses uniform item sizes
            // and a taller row would be drawn cut off.
            lines.last().text = oneLine(lines.last().text);
        } else {
            const CalendarEvent& event = events.at(entry.index);
            lines.append(recordLine(eventRowText(event), QStringLiteral("event"), event.id));
        }
        ++shown;
        ++shownOfDate;
    }
    // Closes the last date, which the loop never reaches a following header for. After the break
    // this appends nothing, because moreOfDate was already reset.
    closeDate();
    if (lines.isEmpty())
        lines.append(placeholderLine(QStringLiteral("Nothing coming up yet.")));
    // The list is refilled only if these lines differ from the ones it already shows.
    showLines(m_upcomingList, lines);
}

void PreachingCalendarTab::populateSeriesTree(const QList<SermonRecord>& sermons)
{
    QList<TreeRow> rows;
    const QList<SeriesGroup> groups = seriesGroups(sermons);
    for (const SeriesGroup& group : groups) {
        // Each pass adds one row per group, so rows.size() is the number of groups shown and the
        // rest are counted. If the cap were 500 with 520 series, the last row would read "… and 20
        // more".
        if (rows.size() >= kMaxPlanningListRows) {
            rows.append(moreRow(groups.size() - rows.size()));
            break;
        }
        TreeRow series = groupRow(group.name, group.sermons.size());
        // A series shows at most kMaxPlanningRows sermons. One extra slot is reserved for its
        // "more" row.
        const int shown = int(qMin<qsizetype>(group.sermons.size(), kMaxPlanningRows));
        series.children.reserve(shown + 1);
        for (int i = 0; i < shown; ++i) {
            const SermonRecord& sermon = group.sermons.at(i);
            // The fields in order are: text, the sermon's file path under Qt::UserRole, no second
            // value, not a group, enabled, not lazy, and no children.
            series.children.append(
                {seriesEntryText(sermon), sermon.filePath, QString(), false, true, false, {}});
        }
        if (group.sermons.size() > shown)
            series.children.append(moreRow(group.sermons.size() - shown));
        rows.append(std::move(series));
    }
    if (rows.isEmpty())
        rows.append(emptyTreeRow(QStringLiteral("No sermons assigned to a series yet.")));
    // The tree is expanded only when it was refilled. An unchanged refresh therefore keeps
    // whatever the user collapsed.
    if (showRows(m_seriesTree, rows))
        m_seriesTree->expandAll();
}

// prayerOrder gives indices into stored in display order, and only the first kMaxPlanningListRows
// of them get lines.
void PreachingCalendarTab::populatePrayerList(const QList<PrayerRequest>& stored)
{
    QList<ListLine> lines;
    const std::vector<qsizetype> order = prayerOrder(stored);
    // At most the cap plus one slot for the closing "more" line.
    lines.reserve(qsizetype(std::min<size_t>(order.size(), kMaxPlanningListRows + 1)));
    for (const qsizetype i : order) {
        if (lines.size() >= kMaxPlanningListRows) {
            // This runs when the cap is reached, so every index past the cap is counted. With 1200
            // requests and a cap of 1000, the list ends with "… and 200 more".
            lines.append(moreLine(qsizetype(order.size()) - kMaxPlanningListRows));
            break;
        }
        const PrayerRequest& request = stored.at(i);
        lines.append(recordLine(prayerRowText(request), QStringLiteral("prayer"), request.id));
    }
    if (lines.isEmpty())
        lines.append(placeholderLine(QStringLiteral("No prayer requests logged yet.")));
    showLines(m_prayerList, lines);
}

void PreachingCalendarTab::populatePersonHistory(const QList<CalendarEvent>& events,
                                                 const QList<PrayerRequest>& requests)
{
    QList<TreeRow> rows;
    // Not const, so each entry's strings can be moved into the rows instead of copied. history is
    // local and is not read again after this loop.
    QList<PersonHistory> history = careHistory(events, requests);
    for (PersonHistory& person : history) {
        if (rows.size() >= kMaxPlanningListRows) {
            rows.append(moreRow(history.size() - rows.size()));
            break;
        }
        TreeRow group = groupRow(person.person, person.entries.size());
        // A person's lines are made when the person is expanded.
        group.lazy = true;
        // As with series, a person shows at most kMaxPlanningRows entries, plus one "more" row
        // when there are others.
        const int shown = int(qMin<qsizetype>(person.entries.size(), kMaxPlanningRows));
        group.children.reserve(shown + 1);
        for (int i = 0; i < shown; ++i) {
            CareEntry& entry = person.entries[i];
            // The entry's kind goes under Qt::UserRole and its id under Qt::UserRole + 1 of the
            // child row.
            group.children.append({std::move(entry.text), std::move(entry.kind),
                                   std::move(entry.id), false, true, false, {}});
        }
        if (person.entries.size() > shown)
            group.children.append(moreRow(person.entries.size() - shown));
        rows.append(std::move(group));
    }
    if (rows.isEmpty())
        rows.append(emptyTreeRow(
            QStringLiteral("No visits, meetings, or prayer requests tied to a person yet.")));
    // Unlike the series tree, nothing is expanded here. People stay collapsed, so their lines are
    // only made when opened.
    showRows(m_personTree, rows);
}

// An empty stored plan selects index 0, "None". A stored name that is no longer offered makes
// findText return -1, and the chooser is left as it is. The blocker keeps setCurrentIndex from
// reaching onPlanComboChanged, so the file is not rewritten.
void PreachingCalendarTab::selectStoredPlan()
{
    const QString plan = ReadingPlanManager::instance()->activePlan();
    const int index =
        plan.isEmpty() ? 0 : m_planCombo->findText(plan, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        return;
    const QSignalBlocker block(m_planCombo);
    m_planCombo->setCurrentIndex(index);
}

void PreachingCalendarTab::populatePlanDays()
{
    ReadingPlanManager* plans = ReadingPlanManager::instance();
    const QString plan = plans->activePlan();
    QList<ReadingDay> days;
    if (!plan.isEmpty()) {
        // May parse the Bible text, which lets other events run.
        QPointer<PreachingCalendarTab> self(this);
        days = plans->planDays(plan);
        if (!self)
            return;
    }

    // Raised across the whole rebuild, so itemChanged signals from items being created or ticked
    // are ignored by onPlanDayChanged.
    m_populatingPlanDays = true;
    if (plan.isEmpty()) {
        m_planDayList->clear();
        m_planStatusLabel->setText(QStringLiteral("Choose a plan to begin."));
        m_populatingPlanDays = false;
        return;
    }
    // The first unread day. When every day is read it equals days.size(), so no row is bold.
    const int current = plans->currentDayIndex(plan);
    int completed = 0;
    QList<ListLine> lines;
    lines.reserve(days.size());
    for (int i = 0; i < days.size(); ++i) {
        const bool done = plans->isDayCompleted(plan, i);
        completed += done ? 1 : 0;
        // The current day is bold; it is never a completed one.
        ListLine day;
        day.text = readingDayText(i, days.at(i));
        day.look = i == current ? ListLine::Bold : ListLine::Plain;
        day.tick = true;
        day.ticked = done;
        // The day number goes under Qt::UserRole, where onPlanDayChanged and onPlanDayActivated
        // read it back.
        day.day = i;
        lines.append(std::move(day));
    }
    showLines(m_planDayList, lines);
    // For example, a 365-day plan with 10 days ticked passes 10, 365 and the current day's index.
    m_planStatusLabel->setText(readingStatus(plan, completed, int(days.size()), current));
    m_populatingPlanDays = false;
}

void PreachingCalendarTab::onPlanComboChanged(const QString& text)
{
    // Stores the choice, which rewrites the progress file, and then rebuilds the day list for the
    // new plan.
    ReadingPlanManager::instance()->setActivePlan(text == kNoPlan ? QString() : text);
    populatePlanDays();
}

void PreachingCalendarTab::onPlanDayChanged(QListWidgetItem* item)
{
    ReadingPlanManager* plans = ReadingPlanManager::instance();
    if (m_populatingPlanDays || plans->activePlan().isEmpty())
        return;
    // The row's day number is marked read when the box is checked and unmarked otherwise. The file
    // is rewritten either way.
    plans->setDayCompleted(plans->activePlan(), item->data(Qt::UserRole).toInt(),
                           item->checkState() == Qt::Checked);
    // The list is rebuilt once the tick has been handled: the item that
    // changed must outlive its own signal.
    QTimer::singleShot(0, this, [this] { populatePlanDays(); });
}

void PreachingCalendarTab::onPlanDayActivated(QListWidgetItem* item)
{
    ReadingPlanManager* plans = ReadingPlanManager::instance();
    const QString plan = plans->activePlan();
    // Opens the first chapter of the chosen day as a (book number, chapter number) pair.
    if (!item || plan.isEmpty())
        return;
    const int index = item->data(Qt::UserRole).toInt();
    // Served from the manager's cache once generated. It is empty when no text can be read, and
    // the range check then rejects every index.
    const QList<ReadingDay> days = plans->planDays(plan);
    // A day can hold no chapters when a plan has fewer chapters than days; such a day opens
    // nothing.
    if (index < 0 || index >= days.size() || days.at(index).chapters.isEmpty())
        return;
    const QPair<int, int> first = days.at(index).chapters.first();
    emit openBiblePassageRequested(first.first, first.second);
}

void PreachingCalendarTab::onJumpToTodayClicked()
{
    ReadingPlanManager* plans = ReadingPlanManager::instance();
    const QString plan = plans->activePlan();
    if (plan.isEmpty())
        return;
    const int current = plans->currentDayIndex(plan);
    // current equals the row count when every day is read, or the list may be empty. In both cases
    // nothing is selected.
    if (current < 0 || current >= m_planDayList->count())
        return;
    m_planDayList->setCurrentRow(current);
    m_planDayList->scrollToItem(m_planDayList->item(current));
}
