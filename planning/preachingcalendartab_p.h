#pragma once

// Items shared by the calendar tab's source files; not part of its interface.
//
// A refresh reads thousands of records. It describes each list line and
// tree line in a plain struct; the items keep that description and answer
// data() from it, instead of a variant per role in every item. A list or
// tree is refilled only when the lines it would get differ from the ones it
// shows (compared as structs, no item made), so a refresh after an unrelated
// change costs the reading of the records alone and keeps the user's place.

#include "planning/caremanager.h"
#include "planning/eventmanager.h"
#include "sermon/sermonrecord.h"

#include <QBrush>
#include <QList>
#include <QListWidgetItem>
#include <QString>
#include <QTreeWidgetItem>

class QListWidget;
class QTreeWidget;

namespace CalendarItems {

// What one list line shows and stands for: a record (kind and reference
// under Qt::UserRole and Qt::UserRole + 1), a bold date header in a colour of
// its own, a reading day with a tick box (its number under Qt::UserRole), or
// a plain line. An empty kind or reference reads as no data.
struct ListLine {
    enum Look { Plain, Bold, Header };

    QString text;
    QString kind;
    QString reference;
    Look look = Plain;
    QBrush foreground; // a Header's
    bool enabled = true;
    bool selectable = true;
    bool tick = false; // a tick box, ticked when `ticked`
    bool ticked = false;
    int day = -1; // a reading day's number; -1 for none
};

// A list item made from a line; it answers data() from the line.
class CalendarListItem : public QListWidgetItem
{
public:
    explicit CalendarListItem(const ListLine& line);
    QVariant data(int role) const override;
    // Shows the line: everything shown and stood for is the same, the tick
    // as the user left it included.
    bool shows(const ListLine& line) const;

private:
    ListLine m_line;
};

// What one tree line shows and stands for, with the lines under it.
struct TreeRow {
    QString text;
    QString first;      // under Qt::UserRole in column 0; empty for none
    QString second;     // under Qt::UserRole + 1 in column 0; empty for none
    bool group = false; // bold, and not selectable
    bool enabled = true;
    // A collapsed line whose children are made only when it is expanded.
    bool lazy = false;
    QList<TreeRow> children;

    bool operator==(const TreeRow& other) const
    {
        return text == other.text && first == other.first && second == other.second
            && group == other.group && enabled == other.enabled && lazy == other.lazy
            && children == other.children;
    }
};

// A tree line made from a row; it answers data() from the row.
class CalendarTreeItem : public QTreeWidgetItem
{
public:
    explicit CalendarTreeItem(const TreeRow& row);
    QVariant data(int column, int role) const override;
    // Shows the row, lines under it included.
    bool shows(const TreeRow& row) const;
    // Makes the lines under a lazy row, once.
    void makeChildren();

private:
    // The rows under a lazy line until it is first expanded.
    QList<TreeRow> m_pending;
    bool m_lazy = false;
    QString m_first;
    QString m_second;
    bool m_group = false;
};

// Lines that stand for a record: kind and reference under the tab's item
// roles.
ListLine recordLine(const QString& text, const QString& kind, const QString& reference);
ListLine sermonLine(const SermonRecord& sermon);
ListLine eventLine(const CalendarEvent& event);
// A line that stands for nothing and cannot be selected.
ListLine placeholderLine(const QString& text);
// The last line of a list cut short: "… and 12 more".
ListLine moreLine(qint64 more);
// The same as a tree line.
TreeRow moreRow(qint64 more);

// The style sheet of a filled button, from palette role names; the colours
// stay the same in both themes.
QString filledButtonStyle(const QString& background, const QString& text, const QString& padding,
                          const QString& hover);

// The list shows these lines from now on: it is refilled with them, or,
// when it shows the same already, left as it is (no item is made).
// Returns whether it was refilled.
bool showLines(QListWidget* list, const QList<ListLine>& lines);
// The tree shows these rows from now on, likewise.
bool showRows(QTreeWidget* tree, const QList<TreeRow>& rows);

} // namespace CalendarItems

Q_DECLARE_TYPEINFO(CalendarItems::ListLine, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(CalendarItems::TreeRow, Q_RELOCATABLE_TYPE);
