#pragma once

// An item delegate that draws as the list's own would and counts how often
// the view asks it for a row's size: a list that gives every row one size
// hint asks a few times a fill, one that measures rows asks once a row.

#include <QStyledItemDelegate>

class CountingDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        ++sizeHints;
        return QStyledItemDelegate::sizeHint(option, index);
    }

    mutable int sizeHints = 0;
};
