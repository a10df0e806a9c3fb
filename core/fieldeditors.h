#pragma once

#include <QString>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class QWidget;

// Editors of stored fields (planning records, notes, a prompt's seed). A
// field longer than its editor takes (kMaxLineChars for a line, kMaxAreaChars
// for a text area) is shown cut and read-only, with the reason as its
// tooltip, and the editor keeps the whole field, so that what is saved is the
// field as it was. A text area whose text holds a run without a break point
// wraps anywhere. The area's limit also bounds what Qt lays out on the GUI
// thread for one paragraph, however narrow the editor.
namespace FieldEditors {

// The most of one field a text area takes.
constexpr int kMaxAreaChars = 1048576;
// The most a one-line editor holds (QLineEdit's own limit).
constexpr int kMaxLineChars = 32767;

// "This text is too long to edit here (%L1 characters); it is kept unchanged."
QString tooLongText(qsizetype characters);

void setText(QLineEdit* edit, const QString& text);
void setText(QComboBox* editableCombo, const QString& text);
void setText(QTextEdit* edit, const QString& text);
void setText(QPlainTextEdit* edit, const QString& text);

// The field as it was when it is shown cut, or when the editor still holds
// it as it was shown (CR LF, CR, U+2028 and U+2029 each one line break), so
// that confirming an untouched field changes nothing; else the editor's raw
// text (line and paragraph breaks as LF, no-break spaces kept). `trimmed`
// trims what is handed back, unless it is the field shown cut.
QString text(const QLineEdit* edit, bool trimmed = false);
QString text(const QComboBox* editableCombo, bool trimmed = false);
QString text(const QTextEdit* edit, bool trimmed = false);
QString text(const QPlainTextEdit* edit, bool trimmed = false);

// Shows the field cut and read-only even when it is short enough: for a line
// editor given a text it cannot hold as it is (one with a line break).
void setTextKept(QLineEdit* edit, const QString& text);

// Whether the editor shows its field cut.
bool isCut(const QWidget* edit);

} // namespace FieldEditors
