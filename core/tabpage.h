#pragma once

#include <QString>

// The buttons of the window's rail, top to bottom; each value is the
// button's id in the rail. None: the page has no button of its own.
enum class RailButton {
    None = -1,
    Bible = 0,
    Library = 1,
    Search = 2,
    Sermon = 3,
    Ai = 4,
    Settings = 5,
    Notes = 6,
    Calendar = 7,
};

// What every page of the main window's tab widget answers for itself, beside
// TabMenus: its theme, whether it may be left (asking its own question), its
// entry in the saved workspace, its rail button and what it still has to
// write. The window loops over pages and never needs to know their types for
// these.
class TabPage
{
public:
    // Why the page is being left.
    enum class Leave {
        Switch, // another tab becomes current
        Close,  // the tab is closed
        Quit,   // the window closes
    };

    virtual ~TabPage() = default;

    // Theme code as stored: 0 System Default, 1 Dark, 2 Light; each page reads
    // other numbers by its own rule.
    virtual void applyTheme(int theme) = 0;

    // True while leaving would lose something unless the user is asked.
    virtual bool hasUnsavedChanges() const { return false; }

    // Asks the page's own question (through Prompts) when it has unsaved
    // changes, and saves when told to. Returns false to stay on the page;
    // a failed save counts as Cancel. tabNumber counts from 1.
    virtual bool confirmLeave(Leave leave, int tabNumber)
    {
        (void)leave;
        (void)tabNumber;
        return true;
    }

    // On quit, pages are asked in ascending order of this value (sermons
    // before settings), each group in tab order.
    virtual int quitQuestionOrder() const { return 0; }

    // The page's entry in the saved tab list; empty when the page is not saved.
    virtual QString workspaceEntry() const { return QString(); }

    // The rail button marked while the page is shown.
    virtual RailButton railButton() const { return RailButton::None; }

    // Writes what waits for a delay (typing not yet stored) before the page
    // is closed or the window quits.
    virtual void flushPendingChanges() {}
};
