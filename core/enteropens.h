#pragma once

#include <QObject>

#include <functional>

class QAbstractItemView;
class QModelIndex;

// Enter or Return on a view's current entry does what its click or
// double-click does, once. Qt's own answer to the key is the view's
// activated() signal, which a double-click raises as well; views that open
// on a double-click (or a click) take this instead, so each way opens once.
class EnterOpens : public QObject
{
    Q_OBJECT
public:
    using Open = std::function<void(const QModelIndex&)>;

    // Installs the rule on the view; it lives as long as the view.
    static void install(QAbstractItemView* view, Open open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EnterOpens(QAbstractItemView* view, Open open);

    QAbstractItemView* m_view;
    Open m_open;
};
