#include "core/fieldeditors.h"

#include "core/viewbound.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>

namespace {

// The whole field, kept on an editor that shows it cut.
const char* const kStoredField = "qlyStoredField";

// Marks the editor as showing `text` whole or cut; returns what it shows.
QString prepare(QWidget* edit, const QString& text, int max, bool keep = false)
{
    const bool cut = keep || text.size() > max;
    edit->setProperty(kStoredField, cut ? QVariant(text) : QVariant());
    edit->setToolTip(cut ? FieldEditors::tooLongText(text.size()) : QString());
    if (!cut)
        return text;
    // The "…" takes the last place: a line edit holds no more than max.
    qsizetype end = max - 1;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + QChar(0x2026);
}

template<typename Edit>
void setArea(Edit* edit, const QString& text)
{
    const QString shown = prepare(edit, text, FieldEditors::kMaxAreaChars);
    edit->setReadOnly(FieldEditors::isCut(edit));
    // Set before the text, so the text is laid out once, the way it shows.
    edit->setWordWrapMode(ViewBound::hasLongRun(shown) ? QTextOption::WrapAnywhere
                                                       : QTextOption::WrapAtWordBoundaryOrAnywhere);
    edit->setPlainText(shown);
}

template<typename Edit>
QString stored(const Edit* edit, const QString& shown, bool trimmed)
{
    if (FieldEditors::isCut(edit))
        return edit->property(kStoredField).toString();
    return trimmed ? shown.trimmed() : shown;
}

} // namespace

namespace FieldEditors {

QString tooLongText(qsizetype characters)
{
    return QStringLiteral("This text is too long to edit here (%L1 characters); it is kept "
                          "unchanged.")
        .arg(characters);
}

void setText(QLineEdit* edit, const QString& text)
{
    const QString shown = prepare(edit, text, kMaxLineChars);
    edit->setReadOnly(isCut(edit));
    edit->setText(shown);
    edit->setCursorPosition(0);
}

void setTextKept(QLineEdit* edit, const QString& text)
{
    prepare(edit, text, kMaxLineChars, true);
    edit->setReadOnly(true);
    // Its lines side by side, blanks between: a line editor would run them
    // together with no mark.
    edit->setText(ViewBound::line(text, kMaxLineChars));
    edit->setCursorPosition(0);
}

void setText(QComboBox* editableCombo, const QString& text)
{
    const QString shown = prepare(editableCombo, text, kMaxLineChars);
    if (QLineEdit* line = editableCombo->lineEdit())
        line->setReadOnly(isCut(editableCombo));
    editableCombo->setCurrentText(shown);
}

void setText(QTextEdit* edit, const QString& text) { setArea(edit, text); }

void setText(QPlainTextEdit* edit, const QString& text) { setArea(edit, text); }

QString text(const QLineEdit* edit, bool trimmed) { return stored(edit, edit->text(), trimmed); }

QString text(const QComboBox* editableCombo, bool trimmed)
{
    return stored(editableCombo, editableCombo->currentText(), trimmed);
}

QString text(const QTextEdit* edit, bool trimmed)
{
    return stored(edit, edit->toPlainText(), trimmed);
}

QString text(const QPlainTextEdit* edit, bool trimmed)
{
    return stored(edit, edit->toPlainText(), trimmed);
}

bool isCut(const QWidget* edit) { return edit->property(kStoredField).isValid(); }

} // namespace FieldEditors
