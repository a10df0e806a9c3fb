// The calendar's "Upcoming", "By Series", "Pastoral Care" and "Reading Plan"
// tabs.
#include "preachingcalendartab.h"

#include "app/palette.h"
#include "planning/calendarlists.h"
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

const QString kNoPlan = QStringLiteral("None");

// A group line of a tree: bold, and not a record of its own.
QTreeWidgetItem* groupItem(const QString& name, qsizetype count)
{
    auto* item =
        new QTreeWidgetItem(QStringList{QStringLiteral("%1 (%2)").arg(name, QString::number(count))});
    QFont font = item->font(0);
    font.setBold(true);
    item->setFont(0, font);
    item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
    return item;
}

QTreeWidgetItem* emptyTreeItem(const QString& text)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    return item;
}

} // namespace

QWidget* PreachingCalendarTab::buildUpcomingTab()
{
    m_upcomingList = new QListWidget(this);
    m_upcomingList->setObjectName(QStringLiteral("upcomingList"));
    m_upcomingList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_upcomingList, &QListWidget::itemActivated, this,
            &PreachingCalendarTab::onListItemActivated);
    connect(m_upcomingList, &QListWidget::customContextMenuRequested, this,
            &PreachingCalendarTab::onListContextMenu);
    return m_upcomingList;
}

QWidget* PreachingCalendarTab::buildSeriesTab()
{
    m_seriesTree = new QTreeWidget(this);
    m_seriesTree->setObjectName(QStringLiteral("seriesTree"));
    m_seriesTree->setHeaderHidden(true);
    connect(m_seriesTree, &QTreeWidget::itemActivated, this,
            &PreachingCalendarTab::onSeriesItemActivated);
    return m_seriesTree;
}

QWidget* PreachingCalendarTab::buildCareTab()
{
    auto* page = new QWidget(this);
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
    m_addPrayerButton = new QPushButton(QStringLiteral("+ Add Prayer Request"), upper);
    m_addPrayerButton->setObjectName(QStringLiteral("addPrayerButton"));
    m_addPrayerButton->setStyleSheet(Palette::fill(
        QStringLiteral("QPushButton { background-color: {CalendarPrayer}; color: "
                       "{CalendarFilledText}; border: none; padding: 6px 12px; border-radius: "
                       "4px; font-weight: bold; } QPushButton:hover { background-color: "
                       "{CalendarPrayerHover}; }"),
        1));
    row->addWidget(m_addPrayerButton);
    upperLayout->addLayout(row);
    connect(m_addPrayerButton, &QPushButton::clicked, this,
            &PreachingCalendarTab::onAddPrayerClicked);
    m_prayerList = new QListWidget(upper);
    m_prayerList->setObjectName(QStringLiteral("prayerList"));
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
    m_personTree->setObjectName(QStringLiteral("personTree"));
    m_personTree->setHeaderHidden(true);
    connect(m_personTree, &QTreeWidget::itemActivated, this,
            &PreachingCalendarTab::onPersonTreeItemActivated);
    lowerLayout->addWidget(m_personTree, 1);
    return page;
}

QWidget* PreachingCalendarTab::buildReadingPlanTab()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 6, 0, 0);
    auto* row = new QHBoxLayout;
    m_planCombo = new QComboBox(page);
    m_planCombo->setObjectName(QStringLiteral("planCombo"));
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
    m_planDayList->setObjectName(QStringLiteral("planDays"));
    layout->addWidget(m_planDayList, 1);

    // The stored plan is shown before the chooser is listened to, so building
    // the tab stores nothing.
    selectStoredPlan();
    connect(m_planCombo, &QComboBox::currentTextChanged, this,
            &PreachingCalendarTab::onPlanComboChanged);
    connect(jump, &QPushButton::clicked, this, &PreachingCalendarTab::onJumpToTodayClicked);
    connect(m_planDayList, &QListWidget::itemChanged, this,
            &PreachingCalendarTab::onPlanDayChanged);
    connect(m_planDayList, &QListWidget::itemActivated, this,
            &PreachingCalendarTab::onPlanDayActivated);
    return page;
}

void PreachingCalendarTab::populateUpcoming(const QList<SermonRecord>& sermons,
                                            const QList<CalendarEvent>& events)
{
    m_upcomingList->clear();
    const QDate today = QDate::currentDate();
    const QList<UpcomingEntry> entries = upcomingEntries(sermons, events, today);
    const QColor headerColor(Palette::color(ColorRole::CalendarHeading, m_theme));
    QDate previous;
    for (const UpcomingEntry& entry : entries) {
        if (entry.date != previous) {
            auto* header = new QListWidgetItem(upcomingHeader(entry.date, today));
            QFont font = header->font();
            font.setBold(true);
            header->setFont(font);
            header->setForeground(headerColor);
            header->setFlags(header->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
            m_upcomingList->addItem(header);
            previous = entry.date;
        }
        m_upcomingList->addItem(entry.isSermon ? makeSermonItem(sermons.at(entry.index))
                                               : makeEventItem(events.at(entry.index)));
    }
    if (entries.isEmpty())
        m_upcomingList->addItem(makePlaceholder(QStringLiteral("Nothing coming up yet.")));
}

void PreachingCalendarTab::populateSeriesTree(const QList<SermonRecord>& sermons)
{
    m_seriesTree->clear();
    QList<QTreeWidgetItem*> top;
    for (const SeriesGroup& group : seriesGroups(sermons)) {
        QTreeWidgetItem* series = groupItem(group.name, group.sermons.size());
        for (const SermonRecord& sermon : group.sermons) {
            auto* child = new QTreeWidgetItem(series, QStringList{seriesEntryText(sermon)});
            child->setData(0, Qt::UserRole, sermon.filePath);
        }
        top.append(series);
    }
    if (top.isEmpty()) {
        m_seriesTree->addTopLevelItem(emptyTreeItem(QStringLiteral("No sermons assigned to a series yet.")));
        return;
    }
    m_seriesTree->addTopLevelItems(top);
    m_seriesTree->expandAll();
}

void PreachingCalendarTab::populatePrayerList()
{
    m_prayerList->clear();
    const QList<PrayerRequest> requests = prayerOrder(CareManager::instance()->allRequests());
    for (const PrayerRequest& request : requests)
        m_prayerList->addItem(makePrayerItem(request));
    if (requests.isEmpty())
        m_prayerList->addItem(makePlaceholder(QStringLiteral("No prayer requests logged yet.")));
}

void PreachingCalendarTab::populatePersonHistory(const QList<CalendarEvent>& events)
{
    m_personTree->clear();
    QList<QTreeWidgetItem*> top;
    for (const PersonHistory& person :
         careHistory(events, CareManager::instance()->allRequests())) {
        QTreeWidgetItem* group = groupItem(person.person, person.entries.size());
        for (const CareEntry& entry : person.entries) {
            auto* child = new QTreeWidgetItem(group, QStringList{entry.text});
            child->setData(0, KindRole, entry.kind);
            child->setData(0, ReferenceRole, entry.id);
        }
        top.append(group);
    }
    if (top.isEmpty()) {
        m_personTree->addTopLevelItem(emptyTreeItem(
            QStringLiteral("No visits, meetings, or prayer requests tied to a person yet.")));
        return;
    }
    m_personTree->addTopLevelItems(top);
}

void PreachingCalendarTab::selectStoredPlan()
{
    const QString plan = ReadingPlanManager::instance()->activePlan();
    const int index = plan.isEmpty()
        ? 0
        : m_planCombo->findText(plan, Qt::MatchExactly | Qt::MatchCaseSensitive);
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

    m_populatingPlanDays = true;
    m_planDayList->clear();
    if (plan.isEmpty()) {
        m_planStatusLabel->setText(QStringLiteral("Choose a plan to begin."));
        m_populatingPlanDays = false;
        return;
    }
    const int current = plans->currentDayIndex(plan);
    int completed = 0;
    for (int i = 0; i < days.size(); ++i) {
        const bool done = plans->isDayCompleted(plan, i);
        completed += done ? 1 : 0;
        auto* item = new QListWidgetItem(
            QStringLiteral("Day %1: %2").arg(QString::number(i + 1), formatReadingDay(days.at(i))));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(done ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, i);
        if (i == current) {
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
        }
        m_planDayList->addItem(item);
    }
    m_planStatusLabel->setText(readingStatus(plan, completed, int(days.size()), current));
    m_populatingPlanDays = false;
}

void PreachingCalendarTab::onPlanComboChanged(const QString& text)
{
    ReadingPlanManager::instance()->setActivePlan(text == kNoPlan ? QString() : text);
    populatePlanDays();
}

void PreachingCalendarTab::onPlanDayChanged(QListWidgetItem* item)
{
    ReadingPlanManager* plans = ReadingPlanManager::instance();
    if (m_populatingPlanDays || plans->activePlan().isEmpty())
        return;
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
    if (!item || plan.isEmpty())
        return;
    const int index = item->data(Qt::UserRole).toInt();
    const QList<ReadingDay> days = plans->planDays(plan);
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
    if (current < 0 || current >= m_planDayList->count())
        return;
    m_planDayList->setCurrentRow(current);
    m_planDayList->scrollToItem(m_planDayList->item(current));
}
