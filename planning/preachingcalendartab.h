#pragma once

#include "core/tabmenus.h"
#include "core/tabpage.h"
#include "planning/caremanager.h"
#include "planning/eventmanager.h"
#include "sermon/sermonrecord.h"

#include <QDate>
#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

class DayPlannerView;
class QCalendarWidget;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The planning hub: a month grid that marks the days with a sermon or an
// event, the selected date's sermons, events and bulletins, what lies ahead,
// sermons by series, prayer requests with each person's care history, the
// active Bible reading plan, and, on a second page, the day planner. It keeps
// no records of its own: every view is rebuilt from the stores, and the
// window opens sermons, passages and bulletins when asked by its signals.
//
// The source is split by duty: preachingcalendartab.cpp (layout, pages,
// markers, "This Date", theme), preachingcalendartab_lists.cpp (the other
// four lists) and preachingcalendartab_actions.cpp (what the user's actions
// store).
class PreachingCalendarTab : public QWidget, public TabMenus, public TabPage
{
    Q_OBJECT
public:
    // Item data roles of the record lists, and of column 0 of the care tree.
    enum ItemRole {
        KindRole = Qt::UserRole,          // "sermon", "event", "prayer", "bulletin"
        ReferenceRole = Qt::UserRole + 1, // the sermon's path or the record's id
    };

    explicit PreachingCalendarTab(QWidget* parent = nullptr);

    // Rebuilds every view from the stores.
    void refresh();
    // Stores a pending day-planner edit at once.
    void flushDayPlanner();
    // Shows the planner's day as stored after sync replaced the day plans.
    void reloadDayPlanner();

    void showDayPlanner(const QDate& date);
    void showMonth();

    // TabPage: 2 is light, anything else dark. Not kept with the workspace.
    void applyTheme(int theme) override;
    RailButton railButton() const override { return RailButton::Calendar; }
    void flushPendingChanges() override { flushDayPlanner(); }
    // TabMenus: the "Calendar" menu.
    QList<QMenu*> menus() override;

    // The day planner, built when first asked for: most openings of the
    // calendar never show it.
    DayPlannerView* dayPlanner();

signals:
    void openSermonRequested(const QString& filePath);
    void openBiblePassageRequested(int book, int chapter);
    void openBulletinRequested(const QString& planId);
    // A service plan was deleted here; tabs showing it have nothing left to show.
    void bulletinDeleted(const QString& planId);

public slots:
    void onDateClicked(const QDate& date);
    void onListItemActivated(QListWidgetItem* item);
    void onListContextMenu(const QPoint& pos);
    void onSeriesItemActivated(QTreeWidgetItem* item, int column);
    void onPersonTreeItemActivated(QTreeWidgetItem* item, int column);
    void onAddEventClicked();
    void onAddPrayerClicked();
    void onPlanComboChanged(const QString& text);
    void onPlanDayActivated(QListWidgetItem* item);
    void onPlanDayChanged(QListWidgetItem* item);
    void onJumpToTodayClicked();
    void onBulletinButtonClicked();

protected:
    // A tab that is switched away from or closed keeps what was typed in the
    // planner.
    void hideEvent(QHideEvent* event) override;

private:
    void buildMenu();
    void buildDayPlanner();
    QWidget* buildMonthPage();
    // Each list tab's page, made in `parent`.
    QWidget* buildUpcomingTab(QWidget* parent);
    QWidget* buildSeriesTab(QWidget* parent);
    QWidget* buildCareTab(QWidget* parent);
    QWidget* buildReadingPlanTab(QWidget* parent);
    void styleCalendarGreen();

    void rebuildMarkers(const QList<SermonRecord>& sermons, const QList<CalendarEvent>& events);
    void showSermonsForDate(const QDate& date);
    void showSermonsForDate(const QDate& date, const QList<SermonRecord>& sermons,
                            const QList<CalendarEvent>& events);
    void populateUpcoming(const QList<SermonRecord>& sermons, const QList<CalendarEvent>& events);
    void populateSeriesTree(const QList<SermonRecord>& sermons);
    void populatePrayerList(const QList<PrayerRequest>& requests);
    void populatePersonHistory(const QList<CalendarEvent>& events,
                               const QList<PrayerRequest>& requests);
    void populatePlanDays();
    // The chooser shows the stored plan, without storing anything.
    void selectStoredPlan();

    // What a record item of a list or the care tree stands for, copied out so
    // that a refresh while a dialog or menu is open cannot pull it away.
    void editEvent(const QString& id);
    void editPrayerRequest(const QString& id);
    void markAnswered(const QString& id);
    void deleteEvent(const QString& id);
    void deletePrayerRequest(const QString& id);
    void deleteBulletin(const QString& id);
    bool confirmDelete(const QString& title, const QString& text);

    QCalendarWidget* m_calendar = nullptr;
    QLabel* m_dateLabel = nullptr;
    QListWidget* m_dayList = nullptr;
    QListWidget* m_upcomingList = nullptr;
    QTreeWidget* m_seriesTree = nullptr;
    QListWidget* m_prayerList = nullptr;
    QTreeWidget* m_personTree = nullptr;
    QComboBox* m_planCombo = nullptr;
    QLabel* m_planStatusLabel = nullptr;
    QListWidget* m_planDayList = nullptr;
    QTabWidget* m_listTabs = nullptr;
    QPushButton* m_bulletinButton = nullptr;
    QStackedWidget* m_pages = nullptr;
    DayPlannerView* m_dayPlanner = nullptr;
    // Holds the planner's page until the planner is built.
    QWidget* m_plannerStandIn = nullptr;
    // "Print Day Planner": filled with the planner's print menu when first
    // opened.
    QMenu* m_printMenu = nullptr;
    QPushButton* m_monthButton = nullptr;
    QPushButton* m_dayPlannerButton = nullptr;
    QList<QDate> m_markedDates;
    bool m_populatingPlanDays = false;
    int m_theme = 1;
    QMenu* m_calendarMenu = nullptr;
};
