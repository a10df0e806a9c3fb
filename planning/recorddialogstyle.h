#pragma once

#include <QString>

class QDialog;
class QTextEdit;
class QVBoxLayout;

// The fixed dark look that the event and prayer-request dialogs keep in every
// theme, and the part of their form they share.
namespace RecordDialogStyle {

// The dialog's own style sheet: the dark ground for everything, then the rule
// for the given field selectors ("QLineEdit, QComboBox, ...").
QString dialog(const QString& fieldSelectors);

// The date edits' drop-down calendar in the dialog's colours (append to a
// sheet filled for `theme`).
QString datePopup(int theme);

// The style sheet of the OK/Cancel button box.
QString buttons();

// The plain-text notes field under its caption, then the OK/Cancel row that
// accepts or rejects the dialog; returns the notes field ("notesEdit").
QTextEdit* addNotesAndButtons(QDialog* dialog, QVBoxLayout* layout, const QString& caption,
                              const QString& notes);

} // namespace RecordDialogStyle
