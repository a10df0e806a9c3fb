#pragma once

#include "planning/dayplannermanager.h"
#include "planning/plannerpages.h"

#include <QDate>
#include <QPoint>
#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QTableWidget;
class QTableWidgetItem;

// The day planner: one day as a half-hour schedule beside the day's sermons,
// bulletin and events, with a to-do list, a prayer checklist and notes. What
// the user types is stored in the day plan store 800 ms after the last edit.
// It is a page the calendar tab hosts, not a tab of its own.
class DayPlannerView : public QWidget
{
    Q_OBJECT
public:
    enum PrintRange { Day = 0, Week = 1 };

    // Item data roles of the schedule's Calendar cells.
    enum CalendarRole {
        RefsRole = Qt::UserRole,      // QStringList of "kind:rest" references
        LinesRole = Qt::UserRole + 1, // QStringList of the lines, same order
    };

    static constexpr int kSaveDelayMs = 800;

    explicit DayPlannerView(QWidget* parent = nullptr);
    // Styled for `theme` (as applyTheme) before anything is made or shown:
    // a sheet set later restyles every part, the day's notes laid out anew.
    DayPlannerView(int theme, QWidget* parent);
    // Stores what is on screen, an open editor's text included.
    ~DayPlannerView() override;

    // Stores a pending edit, then shows the day (today for an invalid date).
    void setDate(const QDate& date);
    QDate date() const { return m_currentDate; }

    // Takes the text of an open cell or to-do editor, then stores at once
    // when a save is pending.
    void flush();
    // Refills the Calendar column, stores a pending edit and rebuilds the
    // prayer list; the calendar tab calls it after other records changed.
    void refreshCalendarItems();
    // After sync replaced the day plans: keeps and stores the screen when an
    // edit is pending, else shows the stored day.
    void reloadPlan();
    void applyTheme(int theme);

    // The "Print" menu with its "Print" and "Save as PDF" submenus.
    QMenu* printMenu() const { return m_menu; }
    // Prints, or saves as PDF, the shown day or its week, filled or blank.
    void output(PrintRange range, bool blank, bool pdf);
    QString dayHtml(const QDate& date, bool blank) const;
    QString weekHtml(const QDate& date, bool blank) const;

signals:
    void calendarChanged();
    void dateChanged(const QDate& date);
    void openSermonRequested(const QString& filePath);
    void openBulletinRequested(const QString& planId);

private slots:
    void saveNow();
    void addTodo();
    void deleteTodo();
    void moveUnfinishedToTomorrow();
    void onScheduleItemChanged(QTableWidgetItem* item);
    void onScheduleDoubleClicked(int row, int column);
    void onScheduleContextMenu(const QPoint& pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPage();
    QMenu* buildPrintMenu();
    void scheduleSave();
    void loadPlan();
    DayPlan collectPlan() const;
    void fillCalendarColumn();
    void fillPrayerList();
    void editCalendarRef(const QString& ref);
    void showRowMenu(int row, const QPoint& globalPos);
    void addEventAt(int row);
    // Open item editors of the grid and the to-do list.
    void commitOpenEditors();
    void closeOpenEditors();
    PlannerDay plannerDay(const QDate& date) const;
    QString isoDate() const { return m_currentDate.toString(Qt::ISODate); }

    QDate m_currentDate;
    // The day the widgets were last filled with; reloading that day keeps the
    // to-do selection and the notes cursor.
    QDate m_loadedDate;
    bool m_loading = false;
    QTimer m_saveTimer;
    QLabel* m_dateLabel = nullptr;
    QTableWidget* m_schedule = nullptr;
    QListWidget* m_todoList = nullptr;
    QLineEdit* m_todoInput = nullptr;
    QListWidget* m_prayerList = nullptr;
    QPlainTextEdit* m_notesEdit = nullptr;
    // Says why the notes are read-only, when they are.
    QLabel* m_notesNotice = nullptr;
    // To-dos of the loaded day past the shown rows, kept in order.
    QList<PlannerTodo> m_hiddenTodos;
    QMenu* m_menu = nullptr;
};
