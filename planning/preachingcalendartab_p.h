#pragma once

// Items shared by the calendar tab's source files; not part of its interface.
//
// A refresh reads thousands of records. The items keep what they stand for
// in members and answer data() for it, instead of a variant per role in
// every item; and a list or tree is refilled only when the items it would
// get differ from the ones it shows, so a refresh after an unrelated change
// costs the reading of the records alone and keeps the user's place.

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

// A list line: a record (kind and reference under Qt::UserRole and
// Qt::UserRole + 1), a bold date header in a colour of its own, or a plain
// line. An empty kind or reference reads as no data, leaving what setData()
// stored under those roles.
class CalendarListItem : public QListWidgetItem
{
public:
    enum Look { Plain, Bold, Header };

    explicit CalendarListItem(const QString& text, const QString& kind = QString(),
                              const QString& reference = QString(), Look look = Plain,
                              const QBrush& foreground = QBrush())
        : QListWidgetItem(text, nullptr, QListWidgetItem::UserType)
        , m_kind(kind)
        , m_reference(reference)
        , m_look(look)
        , m_foreground(foreground)
    {
    }
    QVariant data(int role) const override;
    // Everything shown and stood for is the same.
    bool sameAs(const CalendarListItem& other) const;

private:
    QString m_kind;
    QString m_reference;
    Look m_look = Plain;
    QBrush m_foreground;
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

// New, unparented list items that stand for a record: kind and reference
// under the tab's item roles.
CalendarListItem* makeSermonItem(const SermonRecord& sermon);
CalendarListItem* makeEventItem(const CalendarEvent& event);
CalendarListItem* makePrayerItem(const PrayerRequest& request);
// A line that stands for nothing and cannot be selected.
CalendarListItem* makePlaceholder(const QString& text);
// The last line of a list cut short: "… and 12 more".
CalendarListItem* makeMoreItem(qint64 more);
// The same as a tree line.
TreeRow moreRow(qint64 more);

// The style sheet of a filled button, from palette role names; the colours
// stay the same in both themes.
QString filledButtonStyle(const QString& background, const QString& text, const QString& padding,
                          const QString& hover);

// The list shows these items from now on: it is refilled with them, or,
// when it shows the same already, left as it is and they are deleted.
// Returns whether it was refilled.
bool showItems(QListWidget* list, const QList<CalendarListItem*>& items);
// The tree shows these rows from now on, likewise.
bool showRows(QTreeWidget* tree, const QList<TreeRow>& rows);

} // namespace CalendarItems
