/*
 * Passes outside text through ViewBound's bounds before a label or tooltip takes it, and measures
 * a list row by adding a throwaway item, reading its hint and removing it.
 */
#include "core/viewtext.h"

#include "core/viewbound.h"

#include <QLabel>
#include <QListWidget>
#include <QStringList>
#include <QWidget>

namespace ViewText {

void setLine(QLabel* label, const QString& text)
{
    // Plain text: a message that looks like markup is shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setText(ViewBound::cut(text, ViewBound::kErrorChars, ViewBound::kErrorLines));
}

QString literal(const QString& text)
{
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void setToolTip(QWidget* widget, const QString& text)
{
    widget->setToolTip(ViewBound::toolTip(text));
}

QSize rowHint(QListWidget* list, int lines)
{
    auto* probe =
        new QListWidgetItem(QStringList(qMax(1, lines), QStringLiteral("Ag")).join(u'\n'));
    list->addItem(probe);
    const QSize hint = list->sizeHintForIndex(list->indexFromItem(probe));
    // takeItem hands the item back to the caller, so it is deleted here and the list keeps only
    // the rows it had.
    delete list->takeItem(list->row(probe));
    return hint;
}

} // namespace ViewText
