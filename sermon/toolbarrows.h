#pragma once

#include <QList>

class QAction;
class QToolBar;

// A toolbar that wraps into a second row instead of hiding its last actions
// behind an overflow button: its actions come in groups, and the groups the
// first row cannot hold move, whole and in order, to the second row.
namespace ToolBarRows {

// The width the actions' buttons take side by side, each found in either
// row, with the first row's spacing between them.
int itemsWidth(const QList<QAction*>& actions, const QToolBar* first, const QToolBar* second);

// Lays the rows out for `available` pixels: `lead` always stays first in the
// first row, followed by as many of `groups` as fit; the rest go to the
// second row, which shows only when it holds something. Each group starts
// with its separator, which the second row leaves out at its start. Returns how many groups the first row holds; nothing moves when
// that is `split`, the count of the last layout.
int wrap(QToolBar* first, QToolBar* second, const QList<QAction*>& lead,
         const QList<QList<QAction*>>& groups, int available, int split);

} // namespace ToolBarRows
