#pragma once

#include <QSize>
#include <QString>

class QLabel;
class QListWidget;
class QWidget;

// Sets text from outside the program (a server's message, a provider's
// error, a run's error) on a widget, cut as it is set: a word-wrapped label
// lays out every line it is given, and a megabyte of message held the window
// for minutes. The whole text stays where it is kept.
namespace ViewText {

// The text as plain text, cut to ViewBound::kErrorChars characters and
// ViewBound::kErrorLines lines, long runs broken, "…" where it was cut.
void setLine(QLabel* label, const QString& text);

// A name as a menu entry, tab or button shows it: each "&" doubled, so
// none becomes a mnemonic ("Faith & Works.odt" keeps its "&").
QString literal(const QString& text);

// The tooltip ViewBound::toolTip makes of the text; none for an empty text.
void setToolTip(QWidget* widget, const QString& text);

// The size of a row of `lines` lines in `list` as its delegate lays one
// out, measured on a row added at the end for the purpose and taken away
// again. A list of uniform item sizes takes its last row's height for every
// row; a list that gives each row this hint (QListWidgetItem::setSizeHint)
// has no row measured one by one, and a one-line last row ("… and 80
// more") takes the others' height.
QSize rowHint(QListWidget* list, int lines = 2);

} // namespace ViewText
