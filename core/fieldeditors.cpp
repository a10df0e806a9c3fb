#include "core/fieldeditors.h"

#include "core/viewbound.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QVariant>

namespace {

// The whole field, kept on an editor that shows it cut.
const char* const kStoredField = "qlyStoredField";
// The field as it was given, kept on every editor: handed back while the
// editor still holds it as it was shown.
const char* const kGivenField = "qlyGivenField";

// Marks the editor as showing `text` whole or cut; returns what it shows.
QString prepare(QWidget* edit, const QString& text, int max, bool keep = false)
{
    const bool cut = keep || text.size() > max;
    edit->setProperty(kStoredField, cut ? QVariant(text) : QVariant());
    edit->setProperty(kGivenField, text);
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

// The field as an editor shows it: a text editor makes one paragraph break of
// CR LF, CR, LF and U+2029, keeps U+2028 as a line break, and its raw text
// reads both as LF.
bool showsAs(const QString& field, const QString& raw)
{
    qsizetype at = 0;
    const qsizetype size = field.size();
    for (qsizetype i = 0; i < size; ++i, ++at) {
        QChar c = field.at(i);
        switch (c.unicode()) {
        case u'\r':
            if (i + 1 < size && field.at(i + 1) == u'\n')
                ++i;
            c = u'\n';
            break;
        case 0x2028:
        case 0x2029:
        case 0xfdd0: // Qt's frame marks: a paragraph break too
        case 0xfdd1:
            c = u'\n';
            break;
        default:
            break;
        }
        if (at >= raw.size() || raw.at(at) != c)
            return false;
    }
    return at == raw.size();
}

// What an editor's text stands for: the field whole when it is shown cut;
// the field as it was given when the editor still holds it as shown, so a
// field confirmed untouched comes back as it was stored (its CRs, its line
// separators); else the editor's raw text.
template <typename Edit>
QString stored(const Edit* edit, const QString& raw, bool trimmed)
{
    if (FieldEditors::isCut(edit))
        return edit->property(kStoredField).toString();
    const QVariant given = edit->property(kGivenField);
    if (given.isValid()) {
        const QString field = given.toString();
        // Trimming is the caller's rule for the field (a name, a title):
        // it holds for the field as stored too.
        if (showsAs(field, raw))
            return trimmed ? field.trimmed() : field;
    }
    return trimmed ? raw.trimmed() : raw;
}

// A text editor's text as its document holds it, no-break spaces kept
// (toPlainText() makes them blanks); paragraph and line separators as LF.
QString rawText(const QTextDocument* document)
{
    QString text = document->toRawText();
    for (QChar& c : text) {
        switch (c.unicode()) {
        case 0x2028:
        case 0x2029:
        case 0xfdd0:
        case 0xfdd1:
            c = u'\n';
            break;
        default:
            break;
        }
    }
    return text;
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
    return stored(edit, rawText(edit->document()), trimmed);
}

QString text(const QPlainTextEdit* edit, bool trimmed)
{
    return stored(edit, rawText(edit->document()), trimmed);
}

bool isCut(const QWidget* edit) { return edit->property(kStoredField).isValid(); }

} // namespace FieldEditors
