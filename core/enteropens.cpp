#include "core/enteropens.h"

#include <QAbstractItemView>
#include <QKeyEvent>

void EnterOpens::install(QAbstractItemView* view, Open open)
{
    view->installEventFilter(new EnterOpens(view, std::move(open)));
}

EnterOpens::EnterOpens(QAbstractItemView* view, Open open)
    : QObject(view), m_view(view), m_open(std::move(open))
{
}

bool EnterOpens::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_view || event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid())
        return false;
    m_open(current);
    // Taken here: the view would report it as activated() and hand it on to a
    // dialog's default button.
    return true;
}
