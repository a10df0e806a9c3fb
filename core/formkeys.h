#pragma once

#include <QString>

class QAbstractButton;
class QAbstractScrollArea;
class QDialog;
class QWidget;

// The keys of forms: only the sermon manuscript keeps Tab as a character;
// every other multi-line field is one field of a form, and in a dialog
// Ctrl+Return does what the dialog's default button does.
namespace FormKeys {

// Tab and Shift+Tab in a multi-line field (a text or plain-text edit) move
// the focus on and back; the text keeps the tabs it holds. Other widgets are
// left as they are.
void formField(QAbstractScrollArea* field);

// Ctrl+Return and Ctrl+Enter anywhere in the dialog click `button` while it
// is enabled and shown; plain Return still makes a new line in a
// multi-line field.
void acceptOnCtrlReturn(QDialog* dialog, QAbstractButton* button);

// Sets the Tab chain of everything under `root` in reading order, as the
// layouts place it: of a vertical layout top to bottom, of a horizontal one
// left to right, of a grid row by row; a tab widget's tabs before its pages,
// a tool bar's widgets in order. A page calls it once built and again when
// it builds stops later; windows (the main window, dialogs) are ordered as
// they are shown once installReadingOrder ran, and again when a page of a
// stack is shown. On the way, Tab is made to pass through: views move
// between cells with the arrow keys only, a widget that hands its focus to a
// part inside it (a tab widget, a calendar) is no stop of its own while its
// parts are, and a link label passes Tab and Shift+Tab on.
void orderByReading(QWidget* root);
void installReadingOrder();

// The name a screen reader speaks for a field without a label as its buddy:
// the words of its hint, without "..." (none for a hint that is only an
// example); for a button without a letter in its text, its tool tip.
QString nameFromHint(const QString& hint);

// Gives every field and symbol button that has no accessible name and no
// label as its buddy the name above as it is polished, for the rest of the
// run (once; later calls do nothing).
void installNames();

} // namespace FormKeys
