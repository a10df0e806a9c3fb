/*
 * Lays out a toolbar split over two rows: itemsWidth sums the buttons of given actions wherever
 * they currently sit, and wrap uses it to count how many groups fit after the lead, then moves
 * actions between the rows only when that count differs from the previous split.
 */
#include "toolbarrows.h"

#include <QAction>
#include <QLayout>
#include <QToolBar>

#include <algorithm>

namespace ToolBarRows {

int itemsWidth(const QList<QAction*>& actions, const QToolBar* first, const QToolBar* second)
{
    int width = 0;
    for (QAction* action : actions) {
        QWidget* item = first->widgetForAction(action);
        if (!item)
            item = second->widgetForAction(action);
        if (item)
            width += std::min(item->sizeHint().width(), item->maximumWidth());
    }
    // A negative spacing from the layout counts as zero.
    const int spacing = std::max(0, first->layout()->spacing());
    return width + spacing * std::max(0, int(actions.size()) - 1);
}

int wrap(QToolBar* first, QToolBar* second, const QList<QAction*>& lead,
         const QList<QList<QAction*>>& groups, int available, int split)
{
    // What the first row spends beside its items: frame, padding, handle.
    const int overhead =
        std::max(0, first->sizeHint().width() - itemsWidth(first->actions(), first, second));
    QList<QAction*> inFirst = lead;
    int fits = 0;
    // Greedy and in order: the first group that overflows ends the row, even if a later one would
    // fit. With overhead 20, lead 100, groups 80 and 90, available 300: 200 fits, 310 does not, so
    // fits is 1.
    for (; fits < groups.size(); ++fits) {
        const QList<QAction*> candidate = inFirst + groups.at(fits);
        if (itemsWidth(candidate, first, second) + overhead > available)
            break;
        inFirst = candidate;
    }
    if (fits == split)
        return split;
    // Every group leaves both rows before re-adding, so the groups come back in their given order;
    // lead's actions are never touched.
    for (const QList<QAction*>& group : groups) {
        for (QAction* action : group) {
            first->removeAction(action);
            second->removeAction(action);
        }
    }
    for (int i = 0; i < groups.size(); ++i) {
        if (i < fits)
            first->addActions(groups.at(i));
        else // The second row starts without a separator.
            second->addActions(i == fits ? groups.at(i).mid(1) : groups.at(i));
    }
    second->setVisible(fits < groups.size());
    return fits;
}

} // namespace ToolBarRows
