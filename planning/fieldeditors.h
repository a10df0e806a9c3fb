#pragma once

#include <QString>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class QWidget;

// Editors of stored planning fields. A field longer than its editor takes
// (kMaxLineEditChars for a line, kMaxPlannerFieldChars for a text area) is
// shown cut and read-only, with the reason as its tooltip, and the editor
// keeps the whole field, so that what is saved is the field as it was. A
// text area whose text holds a run without a break point wraps anywhere.
namespace FieldEditors {

// "This text is too long to edit here (%L1 characters); it is kept unchanged."
QString tooLongText(qsizetype characters);

void setText(QLineEdit* edit, const QString& text);
void setText(QComboBox* editableCombo, const QString& text);
void setText(QTextEdit* edit, const QString& text);
void setText(QPlainTextEdit* edit, const QString& text);

// The field as it was when it is shown cut, else the editor's text;
// `trimmed` trims the latter only.
QString text(const QLineEdit* edit, bool trimmed = false);
QString text(const QComboBox* editableCombo, bool trimmed = false);
QString text(const QTextEdit* edit, bool trimmed = false);
QString text(const QPlainTextEdit* edit, bool trimmed = false);

// Whether the editor shows its field cut.
bool isCut(const QWidget* edit);

} // namespace FieldEditors
