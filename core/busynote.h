#pragma once

#include <QPointer>
#include <QString>

class QStatusBar;
class QWidget;

// Work on the GUI thread that may take longer than a moment (opening,
// saving or exporting a sermon, waiting for a store read) says so while it
// runs: the wait cursor, and a word in the status bar of the window the work
// belongs to, painted before the work starts. Both go when the note does.
// Notes nest: an inner one shows its word and gives the outer one's back.
class BusyNote
{
public:
    // `inWindow` is any widget of the window the work belongs to (it may be
    // null, or in no main window: then only the cursor changes).
    BusyNote(QWidget* inWindow, const QString& word);
    ~BusyNote();

    BusyNote(const BusyNote&) = delete;
    BusyNote& operator=(const BusyNote&) = delete;

    // "Opening \"%1\"…" and the like take a file's base name or a title:
    // cut to 60 characters with "…".
    static QString shownName(const QString& nameOrTitle);

private:
    QPointer<QStatusBar> m_statusBar;
    QString m_previousMessage;
};
