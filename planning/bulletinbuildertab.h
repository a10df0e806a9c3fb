#pragma once

#include "core/tabmenus.h"
#include "core/tabpage.h"
#include "planning/serviceplanmanager.h"

#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QSpinBox;
class QTextEdit;

// The tab in which the order of service of one service plan is built: title,
// date and an ordered list of items with their estimated minutes. Typing (the
// plan's title, an item's type, title, details and minutes) is stored
// kSaveDelayMs after the last keystroke; every other edit at once. There is
// nothing to save by hand and nothing is kept with the workspace. Adds the
// "Bulletin" menu.
class BulletinBuilderTab : public QWidget, public TabPage, public TabMenus
{
    Q_OBJECT
public:
    static constexpr int kSaveDelayMs = 800;

    explicit BulletinBuilderTab(QWidget* parent = nullptr);
    // Stores a pending edit.
    ~BulletinBuilderTab() override;

    // Shows the plan with that id; an id the store does not know shows a new
    // "Sunday Morning Worship" for today, stored under that id at the first
    // edit. Loading the plan already shown keeps the selected item and the
    // cursor of the focused field. A pending edit is stored first (over
    // whatever the store now holds for the plan), so the screen stays as
    // typed.
    void loadPlan(const QString& planId);
    QString currentPlanId() const { return m_planId; }

    // Stores typing still waiting for its delay now.
    void flushPendingSave();
    bool hasPendingSave() const { return m_saveTimer.isActive(); }

    // TabPage: 2 is light, anything else dark.
    void applyTheme(int theme) override;
    void flushPendingChanges() override { flushPendingSave(); }
    // TabMenus: the "Bulletin" menu.
    QList<QMenu*> menus() override;

public slots:
    void addItem();
    void deleteItem();
    void duplicateItem();
    void moveItemUp();
    void moveItemDown();
    void importSermonInfo();
    void exportToPdf();
    void onItemSelected(int row);
    void onFieldChanged();
    void onTitleChanged();
    void onDateChanged();

private:
    void rebuildList();
    void selectItem(int index);
    void updateTotal();
    // Empties the item editor and disables it: with no item selected there
    // is nothing for an edit to change.
    void showNoItem();
    // Makes the item at index the one edited and fills the editor with it.
    void showItem(int index);
    // Writes the plan at once; a pending delayed save is part of it.
    void savePlan();
    void scheduleSave();

    QString m_planId;
    QList<ServiceItem> m_items;
    int m_currentIndex = -1;
    bool m_loading = false;
    QLineEdit* m_titleEdit = nullptr;
    QDateEdit* m_dateEdit = nullptr;
    QListWidget* m_itemList = nullptr;
    QComboBox* m_typeCombo = nullptr;
    QLineEdit* m_itemTitleEdit = nullptr;
    QTextEdit* m_detailsEdit = nullptr;
    QWidget* m_itemEditor = nullptr;
    QSpinBox* m_minutesSpin = nullptr;
    QLabel* m_totalLabel = nullptr;
    QMenu* m_menu = nullptr;
    // The plan shown has been in the store (loaded from it or written by this
    // tab); once it has left the store it is never written again from here.
    bool m_planStored = false;
    bool m_deletedNoticeShown = false;
    QTimer m_saveTimer;
};
