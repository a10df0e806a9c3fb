#pragma once

#include <QList>

class QAction;
class QMenu;

// What a tab contributes to the menu bar. Tab widgets inherit it as their
// second base; the main window rebuilds its menu bar from the current tab's
// answers on every tab change. The actions and menus belong to the tab.
class TabMenus
{
public:
    virtual ~TabMenus() = default;
    // Entries put at the top of the File menu.
    virtual QList<QAction*> fileActions() { return {}; }
    // Entries put at the top of the View menu.
    virtual QList<QAction*> viewActions() { return {}; }
    // Whole menus added between View and Help.
    virtual QList<QMenu*> menus() { return {}; }
};
